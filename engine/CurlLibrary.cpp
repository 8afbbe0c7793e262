/*
 * Opens libcurl at run time and defines the curl functions under their own names, each passing its
 * call on through one table of function pointers. The first call to reach the table fills it,
 * whether from a forwarder, from Load or from the worker LoadSoon starts, and callers on other
 * threads wait until it is filled. After that the table is only read, so the forwarders take no
 * lock. A failed load is kept like a successful one: it is not tried again, and the forwarders
 * then answer with an error, null or nothing.
 */
#include "engine/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdarg>
#include <future>
#include <mutex>

#include <curl/curl.h>

#include "engine/Log.h"

namespace flycar {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// The library's functions the game calls; all set, or `ok` false.
struct Api {
  // When this is false some pointers may still be set, since the search stops at the first missing
  // function. Test this flag, not a pointer.
  bool ok = false;
  // The types come from the curl header through decltype, so a pointer cannot drift from the
  // declaration its caller was compiled against.
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_global_cleanup) globalCleanup = nullptr;
  decltype(&::curl_multi_init) multiInit = nullptr;
  decltype(&::curl_multi_add_handle) multiAdd = nullptr;
  decltype(&::curl_multi_remove_handle) multiRemove = nullptr;
  decltype(&::curl_multi_perform) multiPerform = nullptr;
  decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_perform) easyPerform = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

template <class F>
bool Find(void* library, const char* name, F& to) {
  // A search through the library's own handle covers it and its dependencies, not the program, so
  // it does not find the forwarders of the same names below.
  to = reinterpret_cast<F>(dlsym(library, name));
  if (!to) Log::Error("network: {} has no function {}; no transfer can start, the game goes on offline", kLibrary, name);
  return to != nullptr;
}

Api Open() {
  Api api;
  // RTLD_NOW binds every function here, so an unresolved one fails the load instead of a later
  // call. RTLD_LOCAL keeps the library's names from serving other libraries' lookups.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message when read, so it is called once and its result kept.
    const char* why = dlerror();
    Log::Error("network: cannot load {} ({}); no transfer can start, the game goes on offline", kLibrary,
               why ? why : "unknown error");
    return api;
  }
  // The chain stops at the first function not found, so at most one such line is logged.
  api.ok = Find(library, "curl_global_init", api.globalInit) &&
           Find(library, "curl_global_cleanup", api.globalCleanup) &&
           Find(library, "curl_multi_init", api.multiInit) && Find(library, "curl_multi_add_handle", api.multiAdd) &&
           Find(library, "curl_multi_remove_handle", api.multiRemove) &&
           Find(library, "curl_multi_perform", api.multiPerform) &&
           Find(library, "curl_multi_info_read", api.multiInfoRead) &&
           Find(library, "curl_multi_cleanup", api.multiCleanup) && Find(library, "curl_easy_init", api.easyInit) &&
           Find(library, "curl_easy_setopt", api.easySetopt) && Find(library, "curl_easy_perform", api.easyPerform) &&
           Find(library, "curl_easy_cleanup", api.easyCleanup) && Find(library, "curl_easy_getinfo", api.easyGetinfo) &&
           Find(library, "curl_easy_strerror", api.easyStrerror) &&
           Find(library, "curl_slist_append", api.slistAppend) &&
           Find(library, "curl_slist_free_all", api.slistFreeAll);
  return api;
}

// Loaded by the first caller; callers meanwhile wait for it.
const Api& TheApi() {
  static const Api api = Open();
  return api;
}

// The future of std::async waits for its task when destroyed. Kept here, it lets LoadSoon return
// at once; as a temporary it would hold the frame up for the whole load.
std::future<void>& Loading() {
  static std::future<void> loading;
  return loading;
}

}  // namespace

void CurlLibrary::LoadSoon() {
  static std::once_flag once;
  std::call_once(once, [] { Loading() = std::async(std::launch::async, [] { TheApi(); }); });
}

bool CurlLibrary::Load() { return TheApi().ok; }

void* CurlLibrary::TlsFunction(const char* library, const char* name) {
  if (!Load()) return nullptr;
  // Loaded with libcurl already: this only finds it.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  // The handle is left open, so the library stays mapped and the returned pointer stays valid.
  return handle ? dlsym(handle, name) : nullptr;
}

}  // namespace flycar

// The curl functions the game calls, forwarding to the library once it is loaded. Without it,
// nothing starts: no handle is made, so the calls that take one are not reached.
using flycar::TheApi;

extern "C" {

CURLcode curl_global_init(long flags) { return TheApi().ok ? TheApi().globalInit(flags) : CURLE_FAILED_INIT; }

void curl_global_cleanup(void) {
  if (TheApi().ok) TheApi().globalCleanup();
}

CURLM* curl_multi_init(void) { return TheApi().ok ? TheApi().multiInit() : nullptr; }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return TheApi().ok ? TheApi().multiAdd(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return TheApi().ok ? TheApi().multiRemove(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return TheApi().ok ? TheApi().multiPerform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  return TheApi().ok ? TheApi().multiInfoRead(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return TheApi().ok ? TheApi().multiCleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURL* curl_easy_init(void) { return TheApi().ok ? TheApi().easyInit() : nullptr; }

// The option's number says the type of its value: a long, a pointer, a function or a 64-bit offset.
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  // Variable arguments cannot be passed on as they are: each must be read with the type the caller
  // gave it, then handed over again.
  if (!TheApi().ok) return CURLE_FAILED_INIT;
  const auto set = TheApi().easySetopt;
  va_list args;
  va_start(args, option);
  CURLcode result = CURLE_BAD_FUNCTION_ARGUMENT;
  // Type ranges start 10000 apart, so the tests must run in ascending order. CURLOPT_TIMEOUT_MS
  // (155) is read as a long, CURLOPT_URL (10002) as a pointer, CURLOPT_WRITEFUNCTION (20011) as a
  // function and CURLOPT_MAXFILESIZE_LARGE (30117) as a curl_off_t.
  if (option < CURLOPTTYPE_OBJECTPOINT) result = set(easy, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = set(easy, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_OFF_T) result = set(easy, option, va_arg(args, void (*)()));
  else if (option < CURLOPTTYPE_BLOB) result = set(easy, option, va_arg(args, curl_off_t));
  else result = set(easy, option, va_arg(args, void*));
  va_end(args);
  return result;
}

CURLcode curl_easy_perform(CURL* easy) { return TheApi().ok ? TheApi().easyPerform(easy) : CURLE_FAILED_INIT; }

void curl_easy_cleanup(CURL* easy) {
  if (TheApi().ok) TheApi().easyCleanup(easy);
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  if (!TheApi().ok) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  const CURLcode result = TheApi().easyGetinfo(easy, info, va_arg(args, void*));
  va_end(args);
  return result;
}

// Still gives a text without the library, so error messages can be built either way.
const char* curl_easy_strerror(CURLcode code) {
  return TheApi().ok ? TheApi().easyStrerror(code) : "the network library could not be loaded";
}

// Null means failure, as with curl itself: the given list is unchanged and still the caller's to
// free.
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return TheApi().ok ? TheApi().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (TheApi().ok) TheApi().slistFreeAll(list);
}

}  // extern "C"
