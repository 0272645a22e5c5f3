// The plain-TCP session's instantiation of Boost.Beast.
#include "layers/websocket/internal/BeastSession.h"

namespace ox::layers::websocket::detail {

std::shared_ptr<SessionBase> makePlainSession(Options options, Events events, std::string setupError) {
    return std::make_shared<Session<PlainStream>>(std::move(options), std::move(events), nullptr, std::move(setupError));
}

} // namespace ox::layers::websocket::detail
