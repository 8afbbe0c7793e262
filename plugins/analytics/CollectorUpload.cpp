#include "plugins/analytics/CollectorUpload.h"

#include <cctype>
#include <fstream>
#include <memory>
#include <system_error>

#include <curl/curl.h>

#include "engine/Log.h"
#include "plugins/analytics/AnalyticsWorker.h"
#include "plugins/analytics/EventStore.h"

namespace flycar {
namespace {

// Reads the bytes of the file from `offset` on, up to the end of its last complete line.
std::string ReadCompleteLines(const std::filesystem::path& file, std::size_t offset) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = data.rfind('\n');
  data.resize(end == std::string::npos ? 0 : end + 1);
  return data;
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

// Posts one batch; empty on success, else why it failed.
std::string Post(const std::string& url, const std::filesystem::path& caFile, const std::string& body) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return "cannot start a transfer";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-ndjson");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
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
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopping);
  const CURLcode result = curl_easy_perform(e);
  if (result != CURLE_OK) return errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return "the collector answered " + std::to_string(status);
  return {};
}

}  // namespace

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
                                             const std::filesystem::path& caFile) {
  Result result;
  if (!IsCollectorAddress(url)) {
    result.error = "the collector address is not an https address";
    return result;
  }
  std::size_t offset = StoredOffset(folder);
  const std::string pending = ReadCompleteLines(folder / EventStore::kFileName, offset);
  std::size_t pos = 0;
  while (pos < pending.size()) {
    // Take whole lines up to the batch limits (a single longer line goes alone).
    std::size_t end = pos, lines = 0;
    while (end < pending.size() && lines < kMaxBatchLines) {
      const std::size_t next = pending.find('\n', end) + 1;
      if (lines > 0 && next - pos > kMaxBatchBytes) break;
      end = next;
      ++lines;
    }
    const std::string error = Post(url, caFile, pending.substr(pos, end - pos));
    if (!error.empty()) {
      result.error = error;
      return result;
    }
    offset += end - pos;
    pos = end;
    result.linesSent += lines;
    ++result.batches;
    if (!StoreOffset(folder, offset)) {
      result.error = "cannot store the upload progress";
      return result;
    }
  }
  result.complete = true;
  return result;
}

}  // namespace flycar
