#include "gfx/base/GFXCommandCapture.h"

namespace ox::gfx {

// Each command to the target, and a copy kept while a stream is given.
#define OX_GFX_CAPTURE_COMMAND(name, label, queueing, ...)                                                             \
    void CommandCapture::name(OX_GFX_PARAMS(__VA_ARGS__)) {                                                            \
        if (_stream) _stream->name(OX_GFX_EACH(OX_GFX_STREAM_ARG, OX_GFX_COMMA, __VA_ARGS__));                         \
        if (_target) _target->name(OX_GFX_THEN_FORWARDS_FIRST(__VA_ARGS__));                                           \
    }
#define OX_GFX_STREAM_ARG(kind, type, name, ...) stream::valueFor<type>(name)
#define OX_GFX_FORWARD_ARG(kind, type, name, ...) static_cast<type>(name)
#define OX_GFX_THEN_FORWARDS_FIRST(...) OX_GFX_EACH(OX_GFX_FORWARD_ARG, OX_GFX_COMMA, __VA_ARGS__)
OX_GFX_COMMANDS(OX_GFX_CAPTURE_COMMAND)
#undef OX_GFX_CAPTURE_COMMAND

} // namespace ox::gfx
