# The frame and handshake parsers alone: the client itself would pull in the platform.
ox_add_fuzzer(socketio_frame SOURCES socketio_frame.cpp "${PROJECT_SOURCE_DIR}/src/network/SocketIOParse.cpp" DEPS ox_base)
