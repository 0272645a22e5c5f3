#pragma once

namespace se {
class Object;
}

// Installs jsb.WebSocket, the browser-shaped WebSocket class over ox::network::WebSocket.
bool register_all_websocket(se::Object *obj); // NOLINT(readability-identifier-naming)
