#pragma once

namespace se {
class Object;
}

// Installs jsb.SocketIO, the script face of the Socket.IO client.
bool register_all_socketio(se::Object *obj); // NOLINT(readability-identifier-naming)
