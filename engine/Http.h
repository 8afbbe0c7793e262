#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Picture.h"
#include "engine/Routine.h"

namespace flycar {

// What a GET asks for.
struct HttpOptions {
  std::string userAgent = "FlycarCity";        // sent as User-Agent
  bool decodePicture = false;                  // decode the body as a PNG or JPEG picture
  std::size_t maxBodyBytes = 8u << 20;         // a longer body fails the request
  long connectTimeoutMs = 10'000;              // connection set-up limit
  long totalTimeoutMs = 30'000;                // whole request limit
};

// The outcome of a GET. Every failure is a flag and a text, never an exception.
struct HttpResponse {
  bool isNetworkError = false;  // no HTTP answer: refused, unreachable, TLS, timeout, cap, scheme
  bool noConnection = false;    // of those, no connection at all: name not resolved, refused,
                                // unreachable or timed out (the machine is offline, or the host is)
  bool isHttpError = false;     // an answer with a status of 400 or more
  long status = 0;              // HTTP status, 0 without an answer
  std::string error;            // empty exactly when the request succeeded
  std::string body;             // the body text (also kept for pictures)
  PicturePtr picture;           // the decoded picture when asked for and the body is one
};

// An HTTP(S) GET in flight. Made by Http::Get; `co_await request` inside a Routine resumes the
// routine in the frame's routine pass once the request has completed. Destroying the request
// (or Dispose) releases it and cancels the transfer if it is still running.
class HttpRequest {
 public:
  HttpRequest() = default;
  HttpRequest(HttpRequest&&) noexcept;
  HttpRequest& operator=(HttpRequest&&) noexcept;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest();

  // The address asked for.
  const std::string& url() const;
  // The transfer (and picture decoding, if asked for) has finished, successfully or not.
  bool isDone() const;
  // The outcome; meaningful once isDone.
  const HttpResponse& response() const;
  // Shortcuts into the response.
  bool isNetworkError() const { return response().isNetworkError; }
  bool isHttpError() const { return response().isHttpError; }
  long responseCode() const { return response().status; }
  const std::string& error() const { return response().error; }
  const std::string& text() const { return response().body; }
  const PicturePtr& texture() const { return response().picture; }
  // Releases the request now (cancels a running transfer); safe to call twice.
  void Dispose();

  // co_await request: waits until the request is done (tested once a frame).
  bool await_ready() const { return isDone(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

  // The transfer's private state (defined with the curl backend).
  struct State;

 private:
  friend class Http;
  std::shared_ptr<State> state_;
};

// HTTP(S) downloads: certificate checks are always on; only http and https (also on redirects,
// at most 5); body cap, picture cap (Picture::kMaxSide), connect and whole-request timeouts.
class Http {
 public:
  // Starts an asynchronous GET; transfers progress once a frame (HttpSystem) and while awaited.
  static HttpRequest Get(std::string url, HttpOptions options = {});
  // Starts an asynchronous GET of a picture (the body decoded off the main thread).
  static HttpRequest GetTexture(std::string url, HttpOptions options = {});
  // A GET that blocks the caller until it has completed.
  static HttpResponse GetBlocking(std::string_view url, const HttpOptions& options = {});

  // Extra trusted certificates (PEM) added to the system's for every https request;
  // an empty path uses the system's alone.
  static void SetCaFile(std::filesystem::path file);
  static const std::filesystem::path& CaFile();

  // Moves every running transfer on without blocking.
  static void Poll();
  // Poll, at most once per frame (HttpSystem and awaiting routines call this).
  static void PollThisFrame();
  // Number of transfers not yet done.
  static std::size_t Pending();
  // Cancels every running transfer (the world ends).
  static void CancelAll();

  // Decodes PNG or JPEG bytes; fails (with a text in `error`) for anything else and for
  // pictures wider or taller than Picture::kMaxSide.
  static PicturePtr DecodePicture(std::string_view bytes, std::string& error);
};

}  // namespace flycar
