/*
 * Defines the OpenAL entry points itself and passes each call through a table of pointers looked
 * up in the real library at run time. The first use, from whichever thread, opens the library and
 * fills the table; this happens once, and a failure is kept just as a success is. The forwarders
 * check the table's `ok` before they follow a pointer. A function added to the list also needs a
 * forwarder below, and a forwarder needs its entry in the list.
 */
#include "engine/audio/OpenAlLibrary.h"

#include <dlfcn.h>

#include <string>

#include <AL/al.h>
#include <AL/alc.h>

namespace flycar {
namespace {

constexpr const char* kLibrary = "libopenal.so.1";

// Every OpenAL function the game calls.
#define FLYCAR_OPENAL_FUNCTIONS(X)                                                                                  \
  X(alcOpenDevice) X(alcCloseDevice) X(alcCreateContext) X(alcMakeContextCurrent) X(alcDestroyContext)            \
  X(alcGetString) X(alGetError) X(alDistanceModel) X(alDopplerFactor) X(alSpeedOfSound) X(alGenBuffers)            \
  X(alDeleteBuffers) X(alBufferData) X(alGenSources) X(alDeleteSources) X(alSourcef) X(alSourcei) X(alSource3f)    \
  X(alSourcePlay) X(alSourcePause) X(alSourceStop) X(alGetSourcei) X(alGetSourcef) X(alGetSource3f) X(alListenerf) \
  X(alListener3f) X(alListenerfv) X(alGetListenerf) X(alGetListener3f)

// The library's functions; all set, or `ok` false and `why` says what went wrong.
struct Api {
  // Must be checked before a pointer is used: after a failed lookup the pointers found earlier are
  // set and the rest are null.
  bool ok = false;
  std::string why;
// The `::` takes the type from the global OpenAL declaration; a plain `name` would mean the member
// being declared.
#define FLYCAR_OPENAL_POINTER(name) decltype(&::name) name = nullptr;
  FLYCAR_OPENAL_FUNCTIONS(FLYCAR_OPENAL_POINTER)
#undef FLYCAR_OPENAL_POINTER
};

Api Open() {
  Api api;
  // RTLD_NOW binds the library's symbols here, so an unresolved one fails the load rather than a
  // later call. RTLD_LOCAL keeps its names, which the forwarders below share, out of the global
  // lookup.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    api.why = std::string(kLibrary) + " cannot be loaded: " + (why ? why : "unknown error");
    return api;
  }
  api.ok = true;
// Looks each function up through the library's own handle; a global lookup could find the
// forwarder of the same name, which would then call itself. After the first missing function the
// other lookups are skipped, so `why` names that one.
#define FLYCAR_OPENAL_FIND(name)                                                   \
  if (api.ok) {                                                                    \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));        \
    if (!api.name) {                                                               \
      api.ok = false;                                                              \
      api.why = std::string(kLibrary) + " has no function " #name;                 \
    }                                                                              \
  }
  FLYCAR_OPENAL_FUNCTIONS(FLYCAR_OPENAL_FIND)
#undef FLYCAR_OPENAL_FIND
  return api;
}

// Loaded by the first caller; callers meanwhile wait for it.
const Api& TheApi() {
  // The language runs a local static's initialiser once, even with several threads arriving. A
  // failed load is therefore not tried again in this process.
  static const Api api = Open();
  return api;
}

}  // namespace

bool OpenAlLibrary::Load(const char** why) {
  const Api& api = TheApi();
  // Points into the static table, so the caller must not free it; after a successful load it is an
  // empty string, not null.
  if (why) *why = api.why.c_str();
  return api.ok;
}

}  // namespace flycar

// The OpenAL functions the game calls, forwarding to the library once it is loaded. Without it no
// device opens (alcOpenDevice gives null), so the calls that need one are not reached; the rest
// do nothing.
using flycar::TheApi;

extern "C" {

ALCdevice* alcOpenDevice(const ALCchar* name) { return TheApi().ok ? TheApi().alcOpenDevice(name) : nullptr; }
ALCboolean alcCloseDevice(ALCdevice* device) { return TheApi().ok ? TheApi().alcCloseDevice(device) : ALC_FALSE; }
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes) {
  return TheApi().ok ? TheApi().alcCreateContext(device, attributes) : nullptr;
}
ALCboolean alcMakeContextCurrent(ALCcontext* context) {
  return TheApi().ok ? TheApi().alcMakeContextCurrent(context) : ALC_FALSE;
}
void alcDestroyContext(ALCcontext* context) {
  if (TheApi().ok) TheApi().alcDestroyContext(context);
}
const ALCchar* alcGetString(ALCdevice* device, ALCenum param) {
  return TheApi().ok ? TheApi().alcGetString(device, param) : nullptr;
}
// Without the library this reports an error, so a check after a call that did nothing does not
// read as success.
ALenum alGetError(void) { return TheApi().ok ? TheApi().alGetError() : AL_INVALID_OPERATION; }
void alDistanceModel(ALenum model) {
  if (TheApi().ok) TheApi().alDistanceModel(model);
}
void alDopplerFactor(ALfloat value) {
  if (TheApi().ok) TheApi().alDopplerFactor(value);
}
void alSpeedOfSound(ALfloat value) {
  if (TheApi().ok) TheApi().alSpeedOfSound(value);
}
// Without the library `buffers` is left unwritten, so ids the caller did not initialise stay
// indeterminate; the same goes for alGenSources.
void alGenBuffers(ALsizei n, ALuint* buffers) {
  if (TheApi().ok) TheApi().alGenBuffers(n, buffers);
}
void alDeleteBuffers(ALsizei n, const ALuint* buffers) {
  if (TheApi().ok) TheApi().alDeleteBuffers(n, buffers);
}
void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency) {
  if (TheApi().ok) TheApi().alBufferData(buffer, format, data, size, frequency);
}
void alGenSources(ALsizei n, ALuint* sources) {
  if (TheApi().ok) TheApi().alGenSources(n, sources);
}
void alDeleteSources(ALsizei n, const ALuint* sources) {
  if (TheApi().ok) TheApi().alDeleteSources(n, sources);
}
void alSourcef(ALuint source, ALenum param, ALfloat value) {
  if (TheApi().ok) TheApi().alSourcef(source, param, value);
}
void alSourcei(ALuint source, ALenum param, ALint value) {
  if (TheApi().ok) TheApi().alSourcei(source, param, value);
}
void alSource3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  if (TheApi().ok) TheApi().alSource3f(source, param, x, y, z);
}
void alSourcePlay(ALuint source) {
  if (TheApi().ok) TheApi().alSourcePlay(source);
}
void alSourcePause(ALuint source) {
  if (TheApi().ok) TheApi().alSourcePause(source);
}
void alSourceStop(ALuint source) {
  if (TheApi().ok) TheApi().alSourceStop(source);
}
// The getters write nothing without the library: the caller's variable keeps the value it had, so
// it should be initialised first.
void alGetSourcei(ALuint source, ALenum param, ALint* value) {
  if (TheApi().ok) TheApi().alGetSourcei(source, param, value);
}
void alGetSourcef(ALuint source, ALenum param, ALfloat* value) {
  if (TheApi().ok) TheApi().alGetSourcef(source, param, value);
}
void alGetSource3f(ALuint source, ALenum param, ALfloat* x, ALfloat* y, ALfloat* z) {
  if (TheApi().ok) TheApi().alGetSource3f(source, param, x, y, z);
}
void alListenerf(ALenum param, ALfloat value) {
  if (TheApi().ok) TheApi().alListenerf(param, value);
}
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  if (TheApi().ok) TheApi().alListener3f(param, x, y, z);
}
void alListenerfv(ALenum param, const ALfloat* values) {
  if (TheApi().ok) TheApi().alListenerfv(param, values);
}
void alGetListenerf(ALenum param, ALfloat* value) {
  if (TheApi().ok) TheApi().alGetListenerf(param, value);
}
void alGetListener3f(ALenum param, ALfloat* x, ALfloat* y, ALfloat* z) {
  if (TheApi().ok) TheApi().alGetListener3f(param, x, y, z);
}

}  // extern "C"
