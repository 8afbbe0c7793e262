/*
 * Turns a feed into sheets keyed by title and passes them on in a single hook call. The map stays
 * local until every entry has gone through the checks, so a throw midway discards the sheets built
 * so far.
 */
#include "game/designdata/Worksheet.h"

#include <stdexcept>
#include <string>

namespace flycar {

void Worksheet::Parse(const sheets::WorksheetFeed& feed, const SyncLimits& limits) {
  if (feed.Count() > limits.maxWorksheets)
    throw std::length_error("the spreadsheet lists " + std::to_string(feed.Count()) +
                            " worksheets, more than the " + std::to_string(limits.maxWorksheets) +
                            " a sync reads");
  SheetMap sheets;
  std::size_t cells = 0;
  for (const sheets::WorksheetEntry& entry : feed.entries) {
    const std::string& title = entry.Title();
    // The sheet is built (its cell feed read) before its title is checked against the others.
    auto sheet = std::make_unique<Sheet>(entry);
    // Counted after the build, so the sheet that crosses the limit has already been read; a total
    // of exactly maxCells passes.
    cells += sheet->ListedCells();
    if (cells > limits.maxCells)
      throw std::length_error("the worksheets up to \"" + title + "\" list " + std::to_string(cells) +
                              " cells, more than the " + std::to_string(limits.maxCells) +
                              " a sync reads");
    if (sheets.contains(title))
      throw std::invalid_argument("two worksheets are titled \"" + title + "\"");
    sheets.emplace(title, std::move(sheet));
  }
  Parse(sheets);
}

// The caller's map dies after this call, so an override must move out any sheet it keeps.
void Worksheet::Parse(SheetMap& /*sheets*/) {}

}  // namespace flycar
