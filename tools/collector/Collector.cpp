/*
 * Runs an HTTP or HTTPS server that takes batches of JSON lines, screens them and passes them to a
 * sink. Bind has to succeed before Run serves: it builds the server, registers the handlers and
 * opens the port. A POST to /events passes the token, type, size and rate checks in turn, then its
 * lines are split into fitting events and set-aside ones, stored together and answered with
 * counts. Handlers run on the server's worker threads, so the counters are atomic and the rate
 * limiter locks itself. The dashboard shares the same server behind its own login.
 */
#include "tools/collector/Collector.h"

#include <cctype>
#include <cstdio>
#include <vector>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "tools/collector/Dashboard.h"
#include "tools/collector/DashboardLogin.h"

namespace flycar::tools {
namespace {

// Longest part of a set-aside line that is kept.
constexpr std::size_t kKeptLineBytes = 2048;

// CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first. Its
// running time does not depend on where the contents differ.
bool SameToken(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// Works on its own copy of the header. "Application/X-NDJSON ; charset=utf-8" is cut at the
// semicolon, loses the trailing space, is lowered and then matches.
bool IsJsonLines(std::string type) {
  if (const auto semicolon = type.find(';'); semicolon != std::string::npos) type.resize(semicolon);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  // tolower is undefined for negative values, which a plain char can hold, hence the step through
  // unsigned char.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/x-ndjson" || type == "application/jsonl" || type == "application/json-lines";
}

// Going through the JSON library escapes quotes and control characters in the text, so the error
// body stays well-formed.
std::string Message(std::string_view text) { return nlohmann::json{{"error", text}}.dump(); }

}  // namespace

// Keeps httplib out of the header. The pointer is null until Bind fills it with a plain or a TLS
// server.
struct Collector::Impl {
  std::unique_ptr<httplib::Server> server;
};

// rate_ reads options_, not the moved-from argument. That works because the header declares
// options_ before rate_, and members are initialised in declaration order.
Collector::Collector(CollectorOptions options, EventSink& sink, Dashboard* dashboard)
    : options_(std::move(options)),
      sink_(sink),
      dashboard_(dashboard),
      rate_(options_.ratePerSecond, options_.rateBurst),
      impl_(std::make_unique<Impl>()) {}

// Defined here because the header merely forward-declares Impl and DashboardLogin, and unique_ptr
// needs the complete types to delete them.
Collector::~Collector() = default;

// Meaningful after a successful Bind: port_ is 0 before that, and afterwards holds the real port
// even when the options asked for any free one.
std::string Collector::eventsUrl() const {
  return std::string(https_ ? "https://" : "http://") + options_.host + ":" + std::to_string(port_) + "/events";
}

// The checks run from cheap to costly, and nothing reaches the sink until they have all passed.
// Several requests may be in here at once, and no lock is held around Store, so the sink has to
// cope with parallel calls.
Collector::Reply Collector::Ingest(const std::string& sender, const std::string& authorization,
                                   const std::string& contentType, const std::string& body) {
  constexpr std::string_view bearer = "Bearer ";
  // compare also reports a difference for a header shorter than the prefix, so substr is reached
  // only when the prefix is there and cannot throw.
  if (authorization.compare(0, bearer.size(), bearer) != 0 ||
      !SameToken(authorization.substr(bearer.size()), options_.token)) {
    ++counters_.refused;
    return {401, Message("a valid ingestion token is required")};
  }
  if (!IsJsonLines(contentType)) {
    ++counters_.refused;
    return {415, Message("the body must be JSON lines (application/x-ndjson)")};
  }
  // Still needed beside the server's own limit, which Bind sets one byte higher.
  if (body.size() > options_.maxBatchBytes) {
    ++counters_.refused;
    return {413, Message("a batch may hold " + std::to_string(options_.maxBatchBytes) + " bytes at most")};
  }
  // The views point into body, which outlives them in this call. "a\r\n\nb" gives "a" and "b": the
  // carriage return is trimmed, the empty line skipped, and the last line needs no newline.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    std::string_view line(body.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty()) {
    ++counters_.refused;
    return {400, Message("the batch holds no line")};
  }
  if (lines.size() > options_.maxBatchLines) {
    ++counters_.refused;
    return {413, Message("a batch may hold " + std::to_string(options_.maxBatchLines) + " lines at most")};
  }
  int retryAfter = 1;
  // Lines are charged before they are checked, so malformed ones use up the rate too. With the
  // default options a sender can deliver 20 batches of 1000 lines at once, then about two a
  // second.
  if (!rate_.Take(sender, lines.size(), RateLimiter::Clock::now(), retryAfter)) {
    ++counters_.refused;
    return {429, Message("too many events from this sender; try again later"), retryAfter};
  }

  std::vector<CheckedEvent> events;
  std::vector<RejectedLine> rejected;
  events.reserve(lines.size());
  // CheckLine gives a reason exactly when it returns false, so a line ends up in one of the two
  // lists and never in both. An overlong line is not parsed at all.
  for (std::string_view line : lines) {
    CheckedEvent event;
    std::string reason;
    if (line.size() > options_.maxLineBytes)
      reason = "a line may hold " + std::to_string(options_.maxLineBytes) + " bytes at most";
    else if (CheckLine(line, event, reason))
      events.push_back(std::move(event));
    if (!reason.empty())
      rejected.push_back({sender, std::move(reason), std::string(line.substr(0, kKeptLineBytes))});
  }
  const StoreOutcome outcome = sink_.Store(events, rejected);
  // The counters stay untouched here. As the sink stores a batch whole or not at all, the sender
  // can send the same batch again.
  if (!outcome.ok) {
    std::fprintf(stderr, "collector: storing a batch of %zu lines failed: %s\n", lines.size(),
                 outcome.error.c_str());
    return {503, Message("the store is not available; try again later"), 1};
  }
  counters_.stored += outcome.stored;
  counters_.duplicates += outcome.duplicates;
  counters_.rejected += rejected.size();
  nlohmann::json answer{{"stored", outcome.stored}, {"duplicates", outcome.duplicates},
                        {"rejected", rejected.size()}};
  if (!rejected.empty()) answer["first_rejection"] = rejected.front().reason;
  // Comes after Store on purpose: the set-aside lines of a batch with no fitting event are kept
  // and counted, though the answer is 422 and the batch is not counted.
  if (events.empty()) return {422, answer.dump()};
  ++counters_.batches;
  return {200, answer.dump()};
}

// Called from Bind once the server exists, and only with a dashboard_ that is not null, which the
// handler below relies on.
void Collector::ServeDashboard() {
  // With a password equal to the token, whoever holds the ingestion token could also read the
  // figures.
  if (options_.dashboardPassword.empty() || options_.dashboardPassword == options_.token) {
    std::fprintf(stderr, "collector: %s: the dashboard is off; ingestion runs\n",
                 options_.dashboardPassword.empty()
                     ? "no dashboard password (--dashboard-password-file or COLLECTOR_DASHBOARD_PASSWORD)"
                     : "the dashboard password must differ from the ingestion token");
    return;
  }
  httplib::Server& server = *impl_->server;
  // The login takes its digest in the constructor, so the plain password can be wiped right after.
  login_ = std::make_unique<DashboardLogin>(options_.dashboardPassword);
  OPENSSL_cleanse(options_.dashboardPassword.data(), options_.dashboardPassword.size());
  options_.dashboardPassword.clear();
  // Everything but the game's ingestion and the health figures is the dashboard's: its page,
  // scripts and figures need the login.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The two open paths are tested first, so the login never looks at the Bearer header of an
    // ingestion request. Unhandled lets normal routing go on.
    if (req.path == "/events" || req.path == "/health" || login_->Allows(req.get_header_value("Authorization")))
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_header("WWW-Authenticate", DashboardLogin::Challenge());
    res.set_content(Message("the dashboard needs its password"), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  if (!server.set_mount_point("/", options_.webDir.string()))
    std::fprintf(stderr, "collector: the dashboard folder %s is missing; only its figures are served\n",
                 options_.webDir.string().c_str());
  server.Get("/api/dashboard", [this](const httplib::Request& req, httplib::Response& res) {
    DashboardFilter filter;
    filter.from = req.get_param_value("from");
    filter.to = req.get_param_value("to");
    if (req.has_param("mode")) filter.mode = std::atoi(req.get_param_value("mode").c_str());
    std::string problem, document;
    if (!dashboard_->Figures(filter, document, problem)) {
      // Relies on the wording of Figures: "bad day: ..." is the caller's mistake and gives 400,
      // while a query error such as "daily: ..." gives 500.
      res.status = problem.rfind("bad ", 0) == 0 ? 400 : 500;
      res.set_content(Message(problem), "application/json");
      return;
    }
    res.set_content(document, "application/json");
  });
}

bool Collector::Bind(std::string& error) {
  if (options_.token.empty()) {
    error = "an ingestion token is required (--token or COLLECTOR_TOKEN)";
    return false;
  }
  // True when just one of the two is given; both or neither pass.
  if (options_.cert.empty() != options_.key.empty()) {
    error = "--cert and --key go together";
    return false;
  }
  if (!options_.cert.empty()) {
    auto ssl = std::make_unique<httplib::SSLServer>(options_.cert.c_str(), options_.key.c_str());
    if (!ssl->is_valid()) {
      error = "cannot use the certificate " + options_.cert.string() + " with the key " + options_.key.string();
      return false;
    }
    impl_->server = std::move(ssl);
    https_ = true;
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *impl_->server;
  // A body beyond the batch cap is refused by the server before it is read whole.
  server.set_payload_max_length(options_.maxBatchBytes + 1);
  server.set_tcp_nodelay(true);
  server.Post("/events", [this](const httplib::Request& req, httplib::Response& res) {
    const Reply reply = Ingest(req.remote_addr, req.get_header_value("Authorization"),
                               req.get_header_value("Content-Type"), req.body);
    res.status = reply.status;
    if (reply.status == 401) res.set_header("WWW-Authenticate", "Bearer");
    if (reply.retryAfter > 0) res.set_header("Retry-After", std::to_string(reply.retryAfter));
    res.set_content(reply.body, "application/json");
  });
  server.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    const nlohmann::json status{{"batches", counters_.batches.load()},
                                {"stored", counters_.stored.load()},
                                {"duplicates", counters_.duplicates.load()},
                                {"rejected", counters_.rejected.load()},
                                {"refused", counters_.refused.load()}};
    res.set_content(status.dump(), "application/json");
  });
  if (dashboard_ && !options_.webDir.empty()) ServeDashboard();
  // Both ways of binding end in one number: the port in use, or -1 on failure.
  port_ = options_.port == 0 ? server.bind_to_any_port(options_.host)
                             : (server.bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  return true;
}

// Returns at once when Bind has not created a server.
void Collector::Run() {
  if (impl_->server) impl_->server->listen_after_bind();
}

void Collector::Stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace flycar::tools
