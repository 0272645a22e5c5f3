// The TLS session's instantiation of Boost.Beast.
#include "layers/websocket/internal/BeastSession.h"

namespace ox::layers::websocket::detail {

namespace {

// The trust anchors: the CA file alone when one is given, else the system store.
std::shared_ptr<ssl::context> makeTlsContext(const std::string &caFile, std::string *error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_verify_mode(ssl::verify_peer);
    ErrorCode ec;
    if (caFile.empty()) {
        context->set_default_verify_paths(ec);
    } else {
        context->load_verify_file(caFile, ec);
    }
    if (ec) *error = "could not load the trusted certificates: " + ec.message();
    return context;
}

} // namespace

std::shared_ptr<SessionBase> makeTlsSession(Options options, Events events, std::string setupError) {
    std::string tlsError;
    auto tls = makeTlsContext(options.caFile, &tlsError);
    if (setupError.empty()) setupError = std::move(tlsError);
    return std::make_shared<Session<TlsStream>>(std::move(options), std::move(events), std::move(tls),
                                                std::move(setupError));
}

} // namespace ox::layers::websocket::detail
