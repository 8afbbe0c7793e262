#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/sheets/SheetsService.h"

// Writes the two feed documents of the wire format (README.md): for tests, benchmarks and tools
// that publish design data from memory.
namespace flycar::sheets {

// A worksheet feed listing (title, cell feed address) pairs in order.
std::string WriteWorksheetFeed(const std::vector<std::pair<std::string, std::string>>& worksheets);
// A cell feed listing the cells in order (an absent value writes no <content>).
std::string WriteCellFeed(const std::vector<CellEntry>& cells);
// A cell entry at (row, column) with its A1 title.
CellEntry Cell(std::uint32_t row, std::uint32_t column, std::optional<std::string> value);
// Escapes text for XML.
std::string EscapeXml(std::string_view text);

}  // namespace flycar::sheets
