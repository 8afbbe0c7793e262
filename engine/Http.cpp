/*
 * Fetches http and https addresses through curl, either side by side on one shared multi handle or
 * one at a time in a blocking call. Get sets up a transfer and lists it as running; Poll moves the
 * transfers on, fills in the responses of finished ones and hands pictures to worker threads,
 * whose results a later pass collects. A routine awaiting a request drives this itself, since its
 * wait condition polls once a frame. The lists have no lock, so requests are made, polled and
 * released on one thread; workers get only a copy of the body.
 */
#include "engine/Http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "engine/CurlLibrary.h"
#include "engine/Log.h"

namespace flycar {

// One request's transfer and outcome. Shared by the HttpRequest handle, the transfers list and
// the predicate of a routine awaiting it.
struct HttpRequest::State {
  std::string url;                  // the address asked for
  HttpOptions options;              // what was asked
  HttpResponse response;            // the outcome
  bool done = false;                // transfer and decoding have finished
  // Set by WriteBody so that Finish can tell its own cut-off from any other write error.
  bool bodyTooLong = false;         // the body passed the cap
  // Dispose reads this to learn whether curl still holds pointers into this state.
  CURL* easy = nullptr;             // the running transfer; null once finished
  char errorBuffer[CURL_ERROR_SIZE] = {};  // curl's detailed error text
  // Destroying this future would wait for the decoder, so the `decoding` list keeps the state
  // alive until the result is ready.
  std::future<std::pair<PicturePtr, std::string>> decoding;  // picture decoding off the thread
};

namespace {

std::filesystem::path gCaFile;  // extra trusted certificates

// The curl multi handle and the transfers running on it.
struct Transfers {
  CURLM* multi = nullptr;
  bool started = false;  // curl was set up (with the first transfer: polling needs no curl)
  std::vector<std::shared_ptr<HttpRequest::State>> running;  // in the multi handle
  std::vector<std::shared_ptr<HttpRequest::State>> decoding;  // waiting for their picture
  // Starts at the largest value, which no early frame number equals, so a first poll in frame 0 is
  // not skipped.
  std::uint64_t lastPollFrame = ~std::uint64_t{0};

  // curl's global set-up and the multi handle, made before the first transfer.
  void Start() {
    // The exchange gives the old value and sets the new one, so the set-up below runs only on the
    // first call.
    if (std::exchange(started, true)) return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }
  // Each easy handle leaves the multi handle before it is freed, then the multi handle goes, and
  // curl's global state last.
  ~Transfers() {
    for (auto& state : running) {
      curl_multi_remove_handle(multi, state->easy);
      curl_easy_cleanup(state->easy);
      state->easy = nullptr;
    }
    // No decoder may still be running while the rest of the program is torn down.
    for (auto& state : decoding)
      if (state->decoding.valid()) state->decoding.wait();
    // Without this, a run that fetched nothing would load libcurl at exit just to clean it up.
    if (!started) return;
    if (multi) curl_multi_cleanup(multi);
    curl_global_cleanup();
  }
};

Transfers& Global() {
  static Transfers transfers;
  return transfers;
}

bool HasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() <= scheme.size() + 3) return false;
  // Only the address is lowered, so `scheme` must be given in lower case.
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return url.substr(scheme.size(), 3) == "://";
}

bool AllowedScheme(std::string_view url) { return HasScheme(url, "http") || HasScheme(url, "https"); }

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HttpRequest::State*>(user);
  const size_t bytes = size * count;
  // A body of exactly the cap passes. With a cap of 100 and 90 bytes held, a block of 20 would
  // make 110, so none of it is kept and the transfer ends.
  if (state->response.body.size() + bytes > state->options.maxBodyBytes) {
    state->bodyTooLong = true;
    return 0;  // ends the transfer with a write error
  }
  state->response.body.append(data, bytes);
  return bytes;
}

// Adds the extra certificates to the ones curl already trusts for this connection, through the
// TLS library libcurl was loaded with.
CURLcode AddCaFile(CURL*, void* sslContext, void* user) {
  // Looked up once, on the first secure connection that needs it, and typed from the OpenSSL
  // headers; a failed lookup is remembered too.
  static const auto certStore = reinterpret_cast<decltype(&SSL_CTX_get_cert_store)>(
      CurlLibrary::TlsFunction("libssl.so.3", "SSL_CTX_get_cert_store"));
  static const auto loadLocations = reinterpret_cast<decltype(&X509_STORE_load_locations)>(
      CurlLibrary::TlsFunction("libcrypto.so.3", "X509_STORE_load_locations"));
  // Any result but CURLE_OK ends the connection, so a missing function or unreadable file fails
  // the request instead of going on without the extra certificates.
  if (!certStore || !loadLocations) return CURLE_SSL_CACERT_BADFILE;
  const auto* file = static_cast<const std::string*>(user);
  // The store still belongs to the TLS context and must not be freed here.
  X509_STORE* store = certStore(static_cast<SSL_CTX*>(sslContext));
  if (!store || loadLocations(store, file->c_str(), nullptr) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// curl keeps only the address of this string and reads it when a connection is made, after
// Configure has returned, so it has to outlive the call.
std::string& CaFileString() {
  static std::string path;
  return path;
}

void Configure(CURL* easy, HttpRequest::State& state) {
  curl_easy_setopt(easy, CURLOPT_URL, state.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves https for plain http (no downgrade of a secure request).
  const bool secure = state.url.size() >= 8 && std::equal(state.url.begin(), state.url.begin() + 8, "https://",
                                                           [](char a, char b) { return std::tolower(a) == b; });
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A sixth redirect fails the transfer, which Finish reports as a network error.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host asked for; the option above checks only
  // who signed it.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its timeouts, which do not mix with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, state.options.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, state.options.totalTimeoutMs);
  // Refuses a body by its announced length before it is fetched; WriteBody catches one that
  // announces none.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(state.options.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, state.options.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
  // curl holds raw pointers to the state and its error buffer, so the state may not move or die
  // before the easy handle is cleaned up.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &state);
  if (!gCaFile.empty()) {
    CaFileString() = gCaFile.string();
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // the extra file is added per connection
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &CaFileString());
  }
}

// Fills the response from a finished transfer (the picture, if asked for, comes later).
void Finish(HttpRequest::State& state, CURLcode result) {
  // Needs the easy handle still alive, as the status is read from it; the status stays 0 if no
  // answer came.
  HttpResponse& r = state.response;
  long status = 0;
  curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &status);
  r.status = status;
  // Tested first because the cut-off in WriteBody reaches here as a plain write error, whose text
  // would hide the real reason.
  if (state.bodyTooLong || result == CURLE_FILESIZE_EXCEEDED) {
    r.isNetworkError = true;
    r.error = fmt::format("the body is larger than {} bytes", state.options.maxBodyBytes);
  } else if (result != CURLE_OK) {
    r.isNetworkError = true;
    // A timeout counts as no connection even if part of the body had arrived.
    r.noConnection = result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
                     result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT;
    r.error = state.errorBuffer[0] ? fmt::format("{} ({})", curl_easy_strerror(result), state.errorBuffer)
                                   : std::string(curl_easy_strerror(result));
  } else if (status >= 400) {
    r.isHttpError = true;
    r.error = fmt::format("HTTP {}", status);
  }
  // A failed request gives no partial body and no server error page. From here on an empty `error`
  // means success, which is what callers test before decoding.
  if (!r.error.empty()) r.body.clear();
}

void FinishPicture(HttpResponse& r, PicturePtr picture, std::string error) {
  r.picture = std::move(picture);
  if (!r.picture) r.error = error.empty() ? "not a picture" : std::move(error);
}

// Only the first bytes are compared, so a damaged picture passes here and is left to the decoder
// to refuse.
bool IsPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n"; }
bool IsJpeg(std::string_view b) { return b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF"; }

// Turns a failure before any transfer into a finished state.
void Refuse(HttpRequest::State& state, std::string error) {
  state.response.isNetworkError = true;
  state.response.error = std::move(error);
  state.done = true;
}

}  // namespace

// Defined in HttpPicture.cpp (the one translation unit with the picture decoder).

// ---------------------------------------------------------------------------------------------
// HttpRequest

HttpRequest::HttpRequest(HttpRequest&&) noexcept = default;
HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
  if (this != &other) {
    // Ends the transfer this handle already had; otherwise it would run on with no handle to stop
    // it. The self check above keeps this from releasing the state about to be moved.
    Dispose();
    state_ = std::move(other.state_);
  }
  return *this;
}
// Dropping the handle stops a running transfer, so a caller must keep the request for as long as
// it wants the answer.
HttpRequest::~HttpRequest() { Dispose(); }

const std::string& HttpRequest::url() const {
  static const std::string none;
  return state_ ? state_->url : none;
}

// A released or moved-from request counts as done, so nobody waits on it for ever.
bool HttpRequest::isDone() const { return !state_ || state_->done; }

const HttpResponse& HttpRequest::response() const {
  static const HttpResponse disposed{true, false, false, 0, "the request was released", {}, {}};
  return state_ ? state_->response : disposed;
}

void HttpRequest::Dispose() {
  if (!state_) return;
  auto& transfers = Global();
  if (state_->easy) {
    curl_multi_remove_handle(transfers.multi, state_->easy);
    curl_easy_cleanup(state_->easy);
    state_->easy = nullptr;
    std::erase(transfers.running, state_);
  }
  // A picture being decoded finishes on its own; the list keeps its state until then.
  state_.reset();
}

void HttpRequest::await_suspend(Routine::Handle h) const {
  h.promise().WaitFor(Routine::Wait::Until);
  // The condition holds the state itself and not this handle, so the request may be moved while a
  // routine waits on it.
  h.promise().until = [state = state_] {
    Http::PollThisFrame();
    return !state || state->done;
  };
}

// ---------------------------------------------------------------------------------------------
// Http

HttpRequest Http::Get(std::string url, HttpOptions options) {
  // Failures come back as finished requests with the error filled in, so callers have one place to
  // look. Nothing is sent yet: the transfer advances only in Poll.
  HttpRequest request;
  request.state_ = std::make_shared<HttpRequest::State>();
  auto& state = *request.state_;
  state.url = std::move(url);
  state.options = std::move(options);
  if (!AllowedScheme(state.url)) {
    Refuse(state, "only http and https addresses are fetched: " + state.url);
    return request;
  }
  auto& transfers = Global();
  transfers.Start();
  state.easy = curl_easy_init();
  if (!state.easy) {
    Refuse(state, "cannot start a transfer");
    return request;
  }
  Configure(state.easy, state);
  if (curl_multi_add_handle(transfers.multi, state.easy) != CURLM_OK) {
    // The multi handle did not take the easy one, so it is only freed, not removed.
    curl_easy_cleanup(state.easy);
    state.easy = nullptr;
    Refuse(state, "cannot start a transfer");
    return request;
  }
  transfers.running.push_back(request.state_);
  return request;
}

HttpRequest Http::GetTexture(std::string url, HttpOptions options) {
  options.decodePicture = true;
  return Get(std::move(url), std::move(options));
}

HttpResponse Http::GetBlocking(std::string_view url, const HttpOptions& options) {
  // The state can live on the stack because the easy handle pointing at it is cleaned up before
  // the function returns.
  HttpRequest::State state;
  state.url = std::string(url);
  state.options = options;
  if (!AllowedScheme(state.url)) {
    Refuse(state, "only http and https addresses are fetched: " + state.url);
    return state.response;
  }
  Global().Start();  // curl's global set-up
  state.easy = curl_easy_init();
  if (!state.easy) {
    Refuse(state, "cannot start a transfer");
    return state.response;
  }
  Configure(state.easy, state);
  const CURLcode result = curl_easy_perform(state.easy);
  Finish(state, result);
  curl_easy_cleanup(state.easy);
  state.easy = nullptr;
  if (options.decodePicture && state.response.error.empty()) {
    std::string error;
    PicturePtr picture = DecodePicture(state.response.body, error);
    FinishPicture(state.response, std::move(picture), std::move(error));
  }
  return state.response;
}

void Http::SetCaFile(std::filesystem::path file) { gCaFile = std::move(file); }
const std::filesystem::path& Http::CaFile() { return gCaFile; }

void Http::Poll() {
  auto& transfers = Global();
  // With nothing running curl is not touched, so polling alone does not load the library.
  if (!transfers.running.empty()) {
    int stillRunning = 0;
    curl_multi_perform(transfers.multi, &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfers.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      // Handle and result are copied out first, as the message is no longer valid once its handle
      // is removed below.
      const CURLcode result = message->data.result;
      auto it = std::find_if(transfers.running.begin(), transfers.running.end(),
                             [easy](const auto& s) { return s->easy == easy; });
      if (it == transfers.running.end()) continue;
      // Takes a share of the state before the erase, which destroys the list's own.
      std::shared_ptr<HttpRequest::State> state = *it;
      transfers.running.erase(it);
      Finish(*state, result);
      curl_multi_remove_handle(transfers.multi, easy);
      curl_easy_cleanup(easy);
      state->easy = nullptr;
      if (state->options.decodePicture && state->response.error.empty()) {
        // The worker gets its own copy of the body, so the request can be read or released
        // meanwhile. `done` stays false until the picture is collected.
        state->decoding = std::async(std::launch::async, [body = state->response.body] {
          std::string error;
          PicturePtr picture = Http::DecodePicture(body, error);
          return std::make_pair(std::move(picture), std::move(error));
        });
        transfers.decoding.push_back(state);
      } else {
        state->done = true;
      }
    }
  }
  for (auto it = transfers.decoding.begin(); it != transfers.decoding.end();) {
    auto& state = **it;
    // A wait of zero only asks whether the worker has finished, so the frame is not held up.
    if (state.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    auto [picture, error] = state.decoding.get();
    FinishPicture(state.response, std::move(picture), std::move(error));
    state.done = true;
    it = transfers.decoding.erase(it);
  }
}

void Http::PollThisFrame() {
  auto& transfers = Global();
  // If three routines await requests in frame 12, the first one's check polls and the other two
  // return here.
  if (transfers.lastPollFrame == Time::frame) return;
  transfers.lastPollFrame = Time::frame;
  Poll();
}

std::size_t Http::Pending() {
  auto& transfers = Global();
  // Pictures still being decoded count too, even those whose request has been released.
  return transfers.running.size() + transfers.decoding.size();
}

void Http::CancelAll() {
  auto& transfers = Global();
  for (auto& state : transfers.running) {
    curl_multi_remove_handle(transfers.multi, state->easy);
    curl_easy_cleanup(state->easy);
    state->easy = nullptr;
    // Marks the request done, so routines awaiting it go on and see the error. Pictures being
    // decoded are not cancelled and still finish through Poll.
    Refuse(*state, "the request was cancelled");
  }
  transfers.running.clear();
}

PicturePtr Http::DecodePicture(std::string_view bytes, std::string& error) {
  // May run on a worker thread, so it works only on its arguments. Other formats are refused
  // before the decoder sees them.
  if (!IsPng(bytes) && !IsJpeg(bytes)) {
    error = "not a PNG or JPEG picture";
    return nullptr;
  }
  return DecodePngOrJpeg(bytes, error);
}

}  // namespace flycar
