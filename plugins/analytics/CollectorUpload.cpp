#include "plugins/analytics/CollectorUpload.h"

#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine/Log.h"
#include "plugins/analytics/AnalyticsWorker.h"
#include "plugins/analytics/EventStore.h"

namespace flycar {
namespace {

std::atomic<long long> gRetryDelayMs{1000};

// The next lines to send, read from the event file at an offset.
struct Batch {
  std::string body;         // whole lines, each ending in a newline
  std::size_t lines = 0;    // lines in the body
  std::size_t bytes = 0;    // bytes of the file the batch covers (0: nothing complete is left)
  bool tooLong = false;     // one line longer than kMaxLineBytes: set aside, not sent
};

// Reads whole lines from `offset` on, within the batch limits (a single longer line goes alone,
// up to kMaxLineBytes). Memory stays within the larger of the two limits.
Batch ReadBatch(int fd, std::size_t offset) {
  Batch batch;
  std::string chunk(CollectorUpload::kMaxBatchBytes, '\0');
  const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
  if (n <= 0) return batch;
  chunk.resize(static_cast<std::size_t>(n));
  std::size_t end = 0;
  for (std::size_t at = 0; batch.lines < CollectorUpload::kMaxBatchLines;) {
    const std::size_t newline = chunk.find('\n', at);
    if (newline == std::string::npos) break;
    end = at = newline + 1;
    ++batch.lines;
  }
  if (batch.lines > 0) {
    chunk.resize(end);
    batch.body = std::move(chunk);
    batch.bytes = end;
    return batch;
  }
  // The first line is longer than a batch: read on to its end.
  std::size_t length = chunk.size();
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + length));
    if (got <= 0) return {};  // the line is not finished yet
    const std::string_view part(buffer, static_cast<std::size_t>(got));
    const std::size_t newline = part.find('\n');
    const std::size_t take = newline == std::string_view::npos ? part.size() : newline + 1;
    if (!batch.tooLong && length + take > CollectorUpload::kMaxLineBytes) {
      batch.tooLong = true;
      chunk.clear();
      chunk.shrink_to_fit();
    }
    if (!batch.tooLong) chunk.append(part.substr(0, take));
    length += take;
    if (newline != std::string_view::npos) break;
  }
  batch.lines = 1;
  batch.bytes = length;
  if (!batch.tooLong) batch.body = std::move(chunk);
  return batch;
}

// Appends bytes to the file of set-aside lines.
bool SetAside(const std::filesystem::path& folder, std::string_view bytes) {
  const auto path = folder / CollectorUpload::kRejectedFileName;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Copies a stretch of the event file to the file of set-aside lines, a piece at a time.
bool SetAsideRange(const std::filesystem::path& folder, int fd, std::size_t offset, std::size_t length) {
  char buffer[64 * 1024];
  while (length > 0) {
    const ssize_t n = ::pread(fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
    if (n <= 0 || !SetAside(folder, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    offset += static_cast<std::size_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Stores the offset through a temporary file, so a crash never leaves half a number.
bool StoreOffset(const std::filesystem::path& folder, std::size_t offset) {
  const auto target = folder / CollectorUpload::kOffsetFileName;
  const auto temp = folder / (std::string(CollectorUpload::kOffsetFileName) + ".tmp");
  {
    std::ofstream out(temp, std::ios::trunc);
    out << offset << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return !ec;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Aborts a transfer when the program is ending, so exit never waits for a slow collector.
int AbortWhenStopping(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return AnalyticsWorker::Stopping() ? 1 : 0;
}

// What became of one request.
enum class Outcome {
  Delivered,  // 2xx
  Refused,    // the collector refused the content: trying it again cannot help
  Retry,      // may pass later: network, 408, 429, 5xx
  Stop,       // no try can mend it in this pass: certificate, address, other statuses, exit
};

// One HTTPS connection to the collector, kept open from one batch to the next.
class Connection {
 public:
  Connection(const std::string& url, const std::filesystem::path& caFile, const std::string& token)
      : easy_(curl_easy_init(), &curl_easy_cleanup),
        headers_(curl_slist_append(nullptr, "Content-Type: application/x-ndjson"), &curl_slist_free_all) {
    // Appending to a list that has a head keeps the head, so headers_ owns the whole list.
    if (!token.empty() && headers_) curl_slist_append(headers_.get(), ("Authorization: Bearer " + token).c_str());
    CURL* e = easy_.get();
    if (!e) return;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 30'000L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "FlycarCity-Analytics");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopping);
  }

  // Posts one batch; `error` says why when it was not delivered.
  Outcome Post(const std::string& body, std::string& error) {
    CURL* e = easy_.get();
    if (!e) {
      error = "cannot start a transfer";
      return Outcome::Stop;
    }
    error_[0] = '\0';
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    const CURLcode result = curl_easy_perform(e);
    if (result != CURLE_OK) {
      error = error_[0] ? error_ : curl_easy_strerror(result);
      switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
          return Outcome::Retry;
        default:
          return Outcome::Stop;  // certificates, the address, or the program ending
      }
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return Outcome::Delivered;
    error = "the collector answered " + std::to_string(status);
    if (status == 400 || status == 413 || status == 415 || status == 422) return Outcome::Refused;
    if (status == 408 || status == 429 || status >= 500) return Outcome::Retry;
    return Outcome::Stop;
  }

  // Total connections made so far (1 when every batch went over the same one).
  long Connections() const {
    long count = 0;
    if (easy_) curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &count);
    return count;
  }

 private:
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_;
  char error_[CURL_ERROR_SIZE] = {};
};

// Waits, a little at a time so that the end of the program is not held up; false when ending.
bool Pause(std::chrono::milliseconds total) {
  const auto until = std::chrono::steady_clock::now() + total;
  while (std::chrono::steady_clock::now() < until) {
    if (AnalyticsWorker::Stopping()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(total, std::chrono::milliseconds(20)));
  }
  return !AnalyticsWorker::Stopping();
}

}  // namespace

void CollectorUpload::SetRetryDelay(std::chrono::milliseconds delay) { gRetryDelayMs = delay.count(); }

bool CollectorUpload::IsCollectorAddress(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  const char first = url[scheme.size()];
  if (first == '/' || first == '?' || first == '#') return false;  // no host
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;  // spaces, control bytes
  return true;
}

std::size_t CollectorUpload::StoredOffset(const std::filesystem::path& folder) {
  std::ifstream in(folder / kOffsetFileName);
  unsigned long long offset = 0;
  if (!(in >> offset)) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(folder / EventStore::kFileName, ec);
  if (ec || offset > size) return 0;  // the event file was replaced: send it from the start
  return static_cast<std::size_t>(offset);
}

CollectorUpload::Result CollectorUpload::Run(const std::filesystem::path& folder, const std::string& url,
                                             const std::filesystem::path& caFile, const std::string& token) {
  Result result;
  if (!IsCollectorAddress(url)) {
    result.error = "the collector address is not an https address";
    return result;
  }
  const auto path = folder / EventStore::kFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.complete = true;  // no events yet
    return result;
  }
  struct CloseFile {
    int fd;
    ~CloseFile() { ::close(fd); }
  } closeFile{fd};

  Connection connection(url, caFile, token);
  std::size_t offset = StoredOffset(folder);
  for (;;) {
    const Batch batch = ReadBatch(fd, offset);
    if (batch.bytes == 0) break;
    if (batch.tooLong) {
      if (!SetAsideRange(folder, fd, offset, batch.bytes)) {
        result.error = "cannot set aside an event line too long to send";
        return result;
      }
      Log::Warning("analytics: an event line of {} bytes is too long to send; kept in {}", batch.bytes,
                   kRejectedFileName);
      ++result.linesRejected;
    } else {
      std::string error;
      Outcome outcome = connection.Post(batch.body, error);
      auto delay = std::chrono::milliseconds(gRetryDelayMs.load());
      for (int attempt = 1; outcome == Outcome::Retry && attempt < kAttempts; ++attempt, delay *= 2) {
        if (!Pause(delay)) break;
        ++result.retries;
        outcome = connection.Post(batch.body, error);
      }
      if (outcome == Outcome::Refused) {
        if (!SetAside(folder, batch.body)) {
          result.error = error + ", and the refused events cannot be set aside";
          return result;
        }
        Log::Warning("analytics: {} for {} events; they are kept in {} and the upload goes on", error,
                     batch.lines, kRejectedFileName);
        result.linesRejected += batch.lines;
      } else if (outcome != Outcome::Delivered) {
        result.error = error;
        return result;
      } else {
        result.linesSent += batch.lines;
        ++result.batches;
      }
    }
    offset += batch.bytes;
    if (!StoreOffset(folder, offset)) {
      result.error = "cannot store the upload progress";
      return result;
    }
  }
  result.complete = true;
  if (connection.Connections() > 1)
    Log::Debug("analytics: the upload needed {} connections", connection.Connections());
  // Everything handled: the event file keeps only what came after it.
  if (offset > 0)
    EventStore::Shared().TrimDelivered(folder, offset, [&](std::uint64_t o) { return StoreOffset(folder, o); });
  return result;
}

}  // namespace flycar
