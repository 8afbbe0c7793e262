#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The spreadsheet feed client: reads a published spreadsheet's worksheet feed and cell feeds
// (Atom documents, see plugins/sheets/README.md). Every failure is raised as SheetsError.
namespace flycar::sheets {

// A failure of the feed client: network, HTTP status, malformed or oversized document.
class SheetsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure to reach the feed host at all (offline, host down, out of time): the same failure,
// for callers that treat a missing network more gently than a broken feed.
class SheetsUnreachable : public SheetsError {
 public:
  using SheetsError::SheetsError;
};

// Fetches the document at an address and returns its body; raises SheetsError on any failure.
// The default transport is a blocking HTTPS GET through the engine's Http.
using Transport = std::function<std::string(const std::string& url, const std::string& userAgent)>;

// One listed cell of a cell feed.
struct CellEntry {
  std::uint32_t row = 0;              // 1-based spreadsheet row
  std::uint32_t column = 0;           // 1-based spreadsheet column
  std::optional<std::string> value;   // the value text; absent when the entry has no <content>
  std::string title;                  // the cell's label, its address (for example "B3")
};

class SpreadsheetsService;

// One worksheet of a worksheet feed.
class WorksheetEntry {
 public:
  // The worksheet's title.
  const std::string& Title() const { return title_; }
  // The address of its cell feed.
  const std::string& CellFeedUrl() const { return cellFeedUrl_; }
  // Downloads and reads the cell feed: every listed cell, in feed order.
  std::vector<CellEntry> QueryCells() const;

 private:
  friend class SpreadsheetsService;
  std::string title_;
  std::string cellFeedUrl_;
  std::shared_ptr<const SpreadsheetsService> service_;
};

// The worksheets of one spreadsheet, in feed order.
struct WorksheetFeed {
  std::vector<WorksheetEntry> entries;  // one per worksheet
  std::size_t Count() const { return entries.size(); }
};

// The service object. Made shared (Create) so the entries it hands out can query their cells.
class SpreadsheetsService : public std::enable_shared_from_this<SpreadsheetsService> {
 public:
  // Deepest element nesting a feed may have.
  static constexpr int kMaxDepth = 64;

  // A service that names itself `applicationName` (the User-Agent) and fetches with `transport`
  // (the HTTPS default when empty).
  static std::shared_ptr<SpreadsheetsService> Create(std::string applicationName,
                                                     Transport transport = {});
  const std::string& ApplicationName() const { return applicationName_; }

  // Downloads and reads a worksheet feed.
  WorksheetFeed QueryWorksheetFeed(const std::string& url) const;
  // Downloads and reads a cell feed.
  std::vector<CellEntry> QueryCellFeed(const std::string& url) const;

  // Readers of the two documents, for bodies already at hand (parsed in place).
  WorksheetFeed ReadWorksheetFeed(std::string document) const;
  static std::vector<CellEntry> ReadCellFeed(std::string document);

  // Every request after this moment fails, and the default transport gives each request only
  // the time left until it: one bound for a whole series of requests.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  // The blocking HTTPS GET the default transport makes (no longer than `limit`, when given).
  static std::string HttpsGet(const std::string& url, const std::string& userAgent,
                              std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

 private:
  SpreadsheetsService(std::string applicationName, Transport transport);
  std::string Fetch(const std::string& url) const;

  std::string applicationName_;
  Transport transport_;        // empty: the HTTPS default
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace flycar::sheets
