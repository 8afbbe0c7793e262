// The sheet server's CSV reader on arbitrary bytes; what it reads goes out through the feed
// writer and back in through the cell feed reader, and must come back the same.
#include "Fuzz.h"
#include "plugins/sheets/FeedWriter.h"
#include "plugins/sheets/SheetsService.h"
#include "tools/sheet-server/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  std::vector<tools::CsvRecord> records;
  std::string error;
  if (!tools::ReadCsv(fuzz::Text(data, size), records, error)) {
    fuzz::Require(!error.empty(), "a refused CSV says why");
    return 0;
  }
  std::vector<sheets::CellEntry> cells;
  for (std::size_t r = 0; r < records.size(); ++r)
    for (std::size_t c = 0; c < records[r].size(); ++c) {
      const std::string& value = records[r][c];
      // XML cannot carry a NUL byte; the server's files are text.
      if (value.empty() || value.find('\0') != std::string::npos) continue;
      cells.push_back(sheets::Cell(static_cast<std::uint32_t>(r + 1), static_cast<std::uint32_t>(c + 1), value));
    }
  std::vector<sheets::CellEntry> back;
  try {
    back = sheets::SpreadsheetsService::ReadCellFeed(sheets::WriteCellFeed(cells));
  } catch (const sheets::SheetsError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzz::Require(false, "a written feed reads back");
  }
  fuzz::Require(back.size() == cells.size(), "every cell comes back");
  for (std::size_t i = 0; i < cells.size(); ++i) {
    fuzz::Require(back[i].row == cells[i].row && back[i].column == cells[i].column, "cells keep their place");
    fuzz::Require(back[i].title == cells[i].title, "cells keep their label");
    fuzz::Require(back[i].value == cells[i].value, "cells keep their text");
  }
  return 0;
}
