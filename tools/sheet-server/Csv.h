#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace flycar::tools {

// One CSV record: its fields in order.
using CsvRecord = std::vector<std::string>;

// Reads UTF-8 CSV text with RFC 4180 quoting: fields separated by commas, records by CRLF or LF,
// a quoted field may hold commas, line breaks and doubled quotes. A leading byte-order mark is
// skipped. Returns false with a message for a quote left open or text after a closing quote.
bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, std::string& error);

// The A1 label of a cell: column letters, then the 1-based row ("B3", "AA10").
std::string CellLabel(unsigned row, unsigned column);

}  // namespace flycar::tools
