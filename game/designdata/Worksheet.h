#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "game/designdata/Sheet.h"
#include "plugins/sheets/SheetsService.h"

namespace flycar {

// The parsed worksheets of one spreadsheet, keyed by exact title.
using SheetMap = std::map<std::string, std::unique_ptr<Sheet>, std::less<>>;

// Bounds on one sync as a whole: a feed may not make the game fetch or keep without end.
struct SyncLimits {
  std::size_t maxWorksheets = 64;                      // worksheets one spreadsheet may list
  std::size_t maxCells = std::size_t{1} << 20;         // cells all its cell feeds may list together
  std::chrono::milliseconds deadline{20'000};          // the whole sync, every request included
};

// A data asset that names a published spreadsheet and receives its worksheets after a sync.
// Subclasses turn the sheets into game data in the Parse hook.
class Worksheet : public Object {
 public:
  ~Worksheet() override = default;

  // Builds a Sheet per worksheet entry (one cell-feed request each, in feed order), then calls
  // the hook once. A repeated title, a failing sheet or a feed beyond the limits raises, and the
  // hook is not called.
  void Parse(const sheets::WorksheetFeed& feed, const SyncLimits& limits = {});

  std::string spreadsheetId;  // id of the published spreadsheet

 protected:
  // The hook: receives every parsed sheet by title and keeps what it needs. Does nothing here.
  virtual void Parse(SheetMap& sheets);
};

}  // namespace flycar
