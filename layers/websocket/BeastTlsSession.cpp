// The TLS session's instantiation of Boost.Beast.
#include "layers/websocket/internal/BeastSession.h"

namespace ox::layers::websocket::detail {

std::shared_ptr<SessionBase> makeTlsSession(Options options, Events events, std::shared_ptr<ssl::context> tls,
                                            std::string setupError) {
    return std::make_shared<Session<TlsStream>>(std::move(options), std::move(events), std::move(tls),
                                                std::move(setupError));
}

} // namespace ox::layers::websocket::detail
