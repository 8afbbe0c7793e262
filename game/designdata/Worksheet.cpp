#include "game/designdata/Worksheet.h"

#include <stdexcept>

namespace flycar {

void Worksheet::Parse(const sheets::WorksheetFeed& feed) {
  SheetMap sheets;
  for (const sheets::WorksheetEntry& entry : feed.entries) {
    const std::string& title = entry.Title();
    // The sheet is built (its cell feed read) before its title is checked against the others.
    auto sheet = std::make_unique<Sheet>(entry);
    if (sheets.contains(title))
      throw std::invalid_argument("two worksheets are titled \"" + title + "\"");
    sheets.emplace(title, std::move(sheet));
  }
  Parse(sheets);
}

void Worksheet::Parse(SheetMap& /*sheets*/) {}

}  // namespace flycar
