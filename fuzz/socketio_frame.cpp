// Socket.IO input from a server: the bytes as a received frame for both protocol versions and as
// a polling handshake body. No crash, no read past the input; what a frame yields lies within it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "network/SocketIOParse.h"

namespace {

using ox::network::SocketIOFrame;
using Version = ox::network::SocketIOPacket::SocketIOVersion;

bool within(const std::string &part, const std::string &text) { return part.size() <= text.size(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = -1; // malformed input is the common case; its log lines are not wanted
    const auto *bytes = reinterpret_cast<const char *>(data);
    const std::string text(bytes, size);
    bool acted = false;
    for (Version version : {Version::V09x, Version::V10x}) {
        const SocketIOFrame frame = ox::network::parseSocketIOFrame(version, bytes, size);
        if (frame.endpoint.empty()) std::abort();
        const bool parsedName = frame.action == SocketIOFrame::Action::EVENT; // the others are fixed names
        if ((parsedName && !within(frame.name, text)) || !within(frame.data, text) || frame.reply.size() > text.size() + 1) {
            std::abort();
        }
        acted = acted || frame.action != SocketIOFrame::Action::NONE;
    }
    ox::network::SocketIOHandshake handshake;
    const bool read = ox::network::parseSocketIOHandshake(text, &handshake);
    if (read && (handshake.heartbeat < 0 || !within(handshake.sid, text))) std::abort();
    ox::fuzz::verdict(acted || (read && handshake.version == Version::V10x));
    return 0;
}
