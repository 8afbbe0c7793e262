#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "game/designdata/Sheet.h"
#include "plugins/sheets/SheetsService.h"

namespace flycar {

// The parsed worksheets of one spreadsheet, keyed by exact title.
using SheetMap = std::map<std::string, std::unique_ptr<Sheet>, std::less<>>;

// A data asset that names a published spreadsheet and receives its worksheets after a sync.
// Subclasses turn the sheets into game data in the Parse hook.
class Worksheet : public Object {
 public:
  ~Worksheet() override = default;

  // Builds a Sheet per worksheet entry (one cell-feed request each, in feed order), then calls
  // the hook once. A repeated title or a failing sheet raises, and the hook is not called.
  void Parse(const sheets::WorksheetFeed& feed);

  std::string spreadsheetId;  // id of the published spreadsheet

 protected:
  // The hook: receives every parsed sheet by title and keeps what it needs. Does nothing here.
  virtual void Parse(SheetMap& sheets);
};

}  // namespace flycar
