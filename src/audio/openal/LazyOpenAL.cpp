// OpenAL Soft and the sound-server clients behind it are loaded when the audio engine starts (the
// first sound), not with the program: the functions the engine calls resolve OpenAL's own on first
// use. Without the library the device does not open and the engine stays off.
#include <AL/al.h>
#include <AL/alc.h>

#include "base/SharedModule.h"

namespace {
constexpr const char *OPENAL_LIBRARY = "libopenal.so.1";
}

#define OX_AL_FUNCTION(result, name, failed, params, args) \
    OX_LAZY_LIBRARY_FUNCTION(OPENAL_LIBRARY, result, name, failed, params, args)

OX_AL_FUNCTION(ALCdevice *, alcOpenDevice, nullptr, (const ALCchar *name), (name))
OX_AL_FUNCTION(ALCboolean, alcCloseDevice, ALC_FALSE, (ALCdevice * device), (device))
OX_AL_FUNCTION(ALCcontext *, alcCreateContext, nullptr, (ALCdevice * device, const ALCint *attributes),
               (device, attributes))
OX_AL_FUNCTION(void, alcDestroyContext, , (ALCcontext * context), (context))
OX_AL_FUNCTION(ALCboolean, alcMakeContextCurrent, ALC_FALSE, (ALCcontext * context), (context))
OX_AL_FUNCTION(ALenum, alGetError, AL_INVALID_OPERATION, (void), ())
OX_AL_FUNCTION(void, alGenBuffers, , (ALsizei n, ALuint *buffers), (n, buffers))
OX_AL_FUNCTION(void, alDeleteBuffers, , (ALsizei n, const ALuint *buffers), (n, buffers))
OX_AL_FUNCTION(ALboolean, alIsBuffer, AL_FALSE, (ALuint buffer), (buffer))
OX_AL_FUNCTION(void, alBufferData, , (ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, ALsizei rate),
               (buffer, format, data, size, rate))
OX_AL_FUNCTION(void, alGenSources, , (ALsizei n, ALuint *sources), (n, sources))
OX_AL_FUNCTION(void, alDeleteSources, , (ALsizei n, const ALuint *sources), (n, sources))
OX_AL_FUNCTION(void, alSourcePlay, , (ALuint source), (source))
OX_AL_FUNCTION(void, alSourceStop, , (ALuint source), (source))
OX_AL_FUNCTION(void, alSourcePause, , (ALuint source), (source))
OX_AL_FUNCTION(void, alSourcef, , (ALuint source, ALenum param, ALfloat value), (source, param, value))
OX_AL_FUNCTION(void, alSourcei, , (ALuint source, ALenum param, ALint value), (source, param, value))
OX_AL_FUNCTION(void, alGetSourcef, , (ALuint source, ALenum param, ALfloat *value), (source, param, value))
OX_AL_FUNCTION(void, alGetSourcei, , (ALuint source, ALenum param, ALint *value), (source, param, value))
OX_AL_FUNCTION(void, alSourceQueueBuffers, , (ALuint source, ALsizei n, const ALuint *buffers), (source, n, buffers))
OX_AL_FUNCTION(void, alSourceUnqueueBuffers, , (ALuint source, ALsizei n, ALuint *buffers), (source, n, buffers))
