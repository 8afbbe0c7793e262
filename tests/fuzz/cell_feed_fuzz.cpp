// The cell feed reader on arbitrary bytes, on through a sheet and every typed row reader.
#include <stdexcept>

#include "Fuzz.h"
#include "game/designdata/Sheet.h"
#include "plugins/sheets/SheetsService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  fuzz::QuietLog();
  std::vector<sheets::CellEntry> cells;
  try {
    cells = sheets::SpreadsheetsService::ReadCellFeed(std::string(fuzz::Text(data, size)));
  } catch (const sheets::SheetsError&) {
    return 0;
  }
  try {
    const Sheet sheet("Fuzz", std::move(cells));
    for (const Row& row : sheet) {
      for (const auto& [name, column] : sheet.Header()) {
        (void)column;
        (void)row.ParseString(name);
        (void)row.ParseInt(name, -1);
        (void)row.ParseFloat(name, -1.0f);
        (void)row.ParseBool(name);
        (void)row.SequencePieces(name, ",;\xc3\xa9");
        (void)row.ParseSequence(name, [](const std::string& piece) { return piece.size(); });
      }
      (void)row.ParseString("no such column");
    }
    if (!sheet.Header().empty()) (void)sheet.GetCategories(sheet.Header().begin()->first);
  } catch (const std::out_of_range&) {
    // a row or column number past what a sheet can index: refused by the sheet
  }
  return 0;
}
