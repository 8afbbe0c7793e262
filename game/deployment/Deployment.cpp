#include "game/deployment/Deployment.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "engine/GameLoop.h"
#include "engine/Http.h"
#include "engine/Log.h"

namespace flycar {

namespace {

// A deployment file is a handful of lines: anything larger is not one.
constexpr std::size_t kMaxFileBytes = 64u << 10;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string TooLarge(const std::filesystem::path& file) {
  return "the deployment file " + file.string() + " is larger than " + std::to_string(kMaxFileBytes >> 10) + " KiB";
}

// Reads the whole file into `text` when it is a regular file of at most kMaxFileBytes. A FIFO, a
// device or a folder named by mistake is refused without reading from it: a FIFO would block the
// start until something writes to it, and /dev/zero never ends.
bool ReadSmallRegularFile(const std::filesystem::path& file, std::string& text, std::string& error) {
  // Not blocking, so that opening a FIFO with no writer returns at once.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the deployment file " + file.string() + ": " + std::generic_category().message(errno);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "the deployment file " + file.string() + " is not a regular file";
  if (ok && static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    error = TooLarge(file);
    ok = false;
  }
  // One byte past the cap tells a file that grew since fstat.
  text.resize(ok ? kMaxFileBytes + 1 : 0);
  std::size_t got = 0;
  while (ok && got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the deployment file " + file.string() + ": " + std::generic_category().message(errno);
      ok = false;
    }
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return ok;
}

bool IsBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Skips spaces and tabs.
void SkipBlanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// A bare or dotted bare key ("feedHost", "ads.fill"); false when there is none.
bool ReadKey(std::string_view line, std::size_t& at) {
  for (;;) {
    SkipBlanks(line, at);
    const std::size_t start = at;
    while (at < line.size() && IsBareKeyChar(line[at])) ++at;
    if (at == start) return false;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '.') return true;
    ++at;
  }
}

// One scalar: a one-line basic or literal string, or a word of number, boolean or date
// characters (which the parser then judges).
bool ReadScalar(std::string_view line, std::size_t& at) {
  if (at >= line.size()) return false;
  const std::string_view rest = line.substr(at);
  if (rest.starts_with(R"(""")") || rest.starts_with("'''")) return false;  // multi-line strings
  if (line[at] == '"') {
    for (++at; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '"') return ++at, true;
      if (c != '\\') continue;
      if (++at >= line.size()) return false;
      const char e = line[at];
      const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (digits == 0 && std::string_view("btnfr\"\\").find(e) == std::string_view::npos) return false;
      for (std::size_t i = 0; i < digits; ++i)
        if (++at >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[at]))) return false;
    }
    return false;
  }
  if (line[at] == '\'') {
    const std::size_t end = line.find('\'', at + 1);
    if (end == std::string_view::npos) return false;
    at = end + 1;
    return true;
  }
  const std::size_t start = at;
  while (at < line.size() && (IsBareKeyChar(line[at]) || line[at] == '+' || line[at] == '.' || line[at] == ':'))
    ++at;
  return at > start;
}

// Why the bytes are not UTF-8 without control characters (tabs and line ends aside); "" if fine.
std::string TextProblem(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return "a control character";
      if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return "a carriage return alone";
      ++i;
      continue;
    }
    const int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return "text that is not UTF-8";
    std::uint32_t cp = c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) return "text that is not UTF-8";
      cp = (cp << 6) | (n & 0x3Fu);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return "text that is not UTF-8";
    i += static_cast<std::size_t>(extra) + 1;
  }
  return {};
}

// Checks that the text keeps to the plain shape a deployment file has, before the TOML parser
// sees it: UTF-8 without control characters; each line blank, a comment, a [table] header of
// bare keys, or `key = value` with a one-line string, a word, or a one-line array of those.
// Text outside ASCII is thus only ever inside strings and comments. The parser has faults on
// text outside this shape (it asserts or reaches unreachable code), so that text never gets to
// it. Returns why the text is refused, "" when it is fine.
std::string PlainShapeProblem(std::string_view text) {
  if (std::string problem = TextProblem(text); !problem.empty()) return problem;
  std::size_t number = 0;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    begin = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number);
    std::size_t at = 0;
    SkipBlanks(line, at);
    if (at < line.size() && line[at] == '[') {
      ++at;
      if (at < line.size() && line[at] == '[') return where + ": arrays of tables are not used here";
      if (!ReadKey(line, at) || at >= line.size() || line[at] != ']') return where + ": a malformed [table] header";
      ++at;
    } else if (at < line.size() && line[at] != '#') {
      if (!ReadKey(line, at) || at >= line.size() || line[at] != '=') return where + ": expected key = value";
      ++at;
      SkipBlanks(line, at);
      if (at < line.size() && line[at] == '[') {
        ++at;
        for (bool first = true;; first = false) {
          SkipBlanks(line, at);
          if (at < line.size() && line[at] == ']') break;
          if (!first) {
            if (at >= line.size() || line[at] != ',') return where + ": a malformed array";
            ++at;
            SkipBlanks(line, at);
            if (at < line.size() && line[at] == ']') break;
          }
          if (!ReadScalar(line, at)) return where + ": an array may hold only strings and words";
        }
        ++at;
      } else if (!ReadScalar(line, at)) {
        return where + ": the value must be a one-line string, number or boolean";
      }
    }
    SkipBlanks(line, at);
    if (at < line.size() && line[at] != '#') return where + ": unexpected text after the value";
    if (end == text.size()) break;
  }
  return {};
}

// The settings of the run: the defaults, then --deployment FILE, then --ca-file; the CA file is
// handed to Http at once.
Deployment FromRunOptions() {
  Deployment deployment;
  const RunOptions& options = CurrentRunOptions();
  if (!options.deploymentFile.empty()) {
    if (deployment.LoadToml(options.deploymentFile))
      Log::Info("deployment from {}: {}", options.deploymentFile.string(), deployment.Describe());
    else
      Log::Error("the deployment file {} was not used; the built-in deployment applies",
                 options.deploymentFile.string());
  }
  if (!options.caFile.empty()) deployment.caFile = options.caFile;
  return deployment;
}

void Apply(const Deployment& deployment) {
  if (!deployment.caFile.empty()) Http::SetCaFile(deployment.caFile);
}

Deployment& Live() {
  static Deployment deployment = [] {
    Deployment fromOptions = FromRunOptions();
    Apply(fromOptions);
    return fromOptions;
  }();
  return deployment;
}

std::string Origin(const std::string& host) {
  if (host.starts_with("http://") || host.starts_with("https://")) {
    std::string origin = host;
    while (origin.ends_with('/')) origin.pop_back();
    return origin;
  }
  return "https://" + host;
}

}  // namespace

std::string Deployment::applink() const {
  return "https://" + storeHost + "/store/apps/details?id=" + applicationId;
}

std::string Deployment::developerLink() const {
  return "https://" + storeHost + "/store/apps/developer?id=" + developerId;
}

AdsConfig Deployment::AdsSettings() const {
  AdsConfig config;
  config.source = adServer;
  config.loadDelay = adLoadDelay;
  config.fill = adFill;
  auto formats = [](const std::string& list, std::array<bool, kAdFormatCount>& out) {
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
      out[static_cast<std::size_t>(f)] = list.find(AdFormatName(f)) != std::string::npos;
  };
  formats(adLoadFailures, config.failLoads);
  formats(adShowFailures, config.failShows);
  return config;
}

std::string Deployment::FeedOrigin() const { return Origin(feedHost); }

std::string Deployment::WorksheetQuery() const {
  return FeedOrigin() + "/feeds/worksheets/{0}/public/full";
}

std::string Deployment::PromotionUrl() const {
  return Origin(promotionHost) + "/spreadsheets/d/e/" + promotionSpreadsheetId + "/pub?output=tsv";
}

std::string Deployment::Mask(std::string_view secret) {
  if (secret.empty()) return "(none)";
  const std::size_t shown = secret.size() >= 8 ? 2 : 0;
  return std::string(secret.size() - shown, '*') + std::string(secret.substr(secret.size() - shown));
}

std::string Deployment::Describe() const {
  return "feed " + FeedOrigin() + ", catalogue " + catalogueSpreadsheetId + ", promotion " +
         PromotionUrl() + ", store " + applink() + ", collector " +
         (analyticsCollector.empty() ? std::string("(none)") : analyticsCollector) + ", token " +
         Mask(analyticsToken) +
         ", CA file " + (caFile.empty() ? std::string("(system)") : caFile.string()) +
         ", ad key " + Mask(adAppKey) + ", ads from " + (adServer.empty() ? std::string("the built-in creatives") : adServer);
}

bool Deployment::LoadToml(const std::filesystem::path& file) {
  std::string error;
  if (!LoadToml(file, error)) {
    Log::Error("{}", error);
    return false;
  }
  return true;
}

bool Deployment::LoadToml(const std::filesystem::path& file, std::string& error) {
  std::string text;
  return ReadSmallRegularFile(file, text, error) && LoadTomlText(text, file, error);
}

bool Deployment::LoadTomlText(std::string_view text, const std::filesystem::path& file, std::string& error) {
  if (text.size() > kMaxFileBytes) {
    error = TooLarge(file);
    return false;
  }
  // Editors on some systems begin UTF-8 text with a byte-order mark; it is no part of the TOML.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (const std::string problem = PlainShapeProblem(text); !problem.empty()) {
    error = "cannot read the deployment file " + file.string() + ": " + problem;
    return false;
  }
  toml::table table;
  try {
    table = toml::parse(text, file.string());
  } catch (const toml::parse_error& e) {
    error = "cannot read the deployment file " + file.string() + ": " + std::string(e.description());
    return false;
  }
  Deployment next = *this;
  struct Field {
    const char* key;
    std::string* value;
  };
  std::string caFileText = caFile.string();
  const Field fields[] = {
      {"feedHost", &next.feedHost},
      {"catalogueSpreadsheetId", &next.catalogueSpreadsheetId},
      {"promotionHost", &next.promotionHost},
      {"promotionSpreadsheetId", &next.promotionSpreadsheetId},
      {"caFile", &caFileText},
      {"storeHost", &next.storeHost},
      {"applicationId", &next.applicationId},
      {"developerId", &next.developerId},
      {"analyticsCollector", &next.analyticsCollector},
      {"analyticsToken", &next.analyticsToken},
      {"adAppKey", &next.adAppKey},
      {"adServer", &next.adServer},
      {"adLoadFailures", &next.adLoadFailures},
      {"adShowFailures", &next.adShowFailures},
  };
  struct Number {
    const char* key;
    double* value;
    double min, max;
  };
  const Number numbers[] = {{"adLoadDelay", &next.adLoadDelay, 0.0, 60.0}, {"adFill", &next.adFill, 0.0, 1.0}};
  for (const auto& [key, node] : table) {
    const Number* number = nullptr;
    for (const Number& n : numbers)
      if (key.str() == n.key) number = &n;
    if (number) {
      const std::optional<double> v = node.value<double>();
      if (!v || !(*v >= number->min && *v <= number->max)) {
        error = fmt::format("the deployment file {}: {} must be a number from {} to {}", file.string(), key.str(),
                            number->min, number->max);
        return false;
      }
      *number->value = *v;
      continue;
    }
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (key.str() == f.key) field = &f;
    if (!field) {
      Log::Warning("the deployment file {} has an unknown key {}", file.string(), key.str());
      continue;
    }
    if (!node.is_string()) {
      error = "the deployment file " + file.string() + ": " + std::string(key.str()) + " must be a string";
      return false;
    }
    *field->value = node.as_string()->get();
  }
  next.caFile = caFileText;
  // A relative CA file is found beside the deployment file.
  if (!next.caFile.empty() && next.caFile.is_relative() && !caFileText.empty() && table.contains("caFile"))
    next.caFile = file.parent_path() / next.caFile;
  *this = std::move(next);
  return true;
}

bool Deployment::LoadForRun(const std::filesystem::path& file, const std::filesystem::path& caFile,
                            std::string& error) {
  Deployment deployment;
  if (!file.empty()) {
    if (!deployment.LoadToml(file, error)) return false;
    Log::Info("deployment from {}: {}", file.string(), deployment.Describe());
  }
  if (!caFile.empty()) deployment.caFile = caFile;
  SetCurrent(std::move(deployment));
  return true;
}

const Deployment& Deployment::Current() { return Live(); }
void Deployment::SetCurrent(Deployment deployment) {
  Live() = std::move(deployment);
  Apply(Live());
}
void Deployment::Reset() { Live() = Deployment(); }

}  // namespace flycar
