/*
 * Splits CSV text into records in one pass, byte by byte, and names cells by column letters and
 * row. Both work without shared state.
 */
#include "tools/sheet-server/Csv.h"

namespace flycar::tools {

bool ReadCsv(std::string_view text, std::vector<CsvRecord>& records, std::string& error) {
  records.clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CsvRecord record;
  std::string field;
  std::size_t line = 1;
  std::size_t i = 0;
  // Tells a record in progress from the end of the text: "a,b\n" gives one record and no empty one
  // after it, while "a," gives the fields "a" and "".
  bool recordStarted = false;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at the start; in a"b it is plain text.
    if (c == '"' && field.empty()) {
      // A quoted field: up to the closing quote; "" stands for one quote.
      const std::size_t openedOn = line;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (!closed) {
        error = "a quote opened on line " + std::to_string(openedOn) + " is never closed";
        return false;
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
        error = "text after a closing quote on line " + std::to_string(line);
        return false;
      }
      recordStarted = true;
      continue;
    }
    if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      recordStarted = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
      // A blank line becomes a record with one empty field, so later records keep their row
      // numbers.
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      recordStarted = false;
    } else {
      field += c;
      recordStarted = true;
      ++i;
    }
  }
  if (recordStarted || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return true;
}

std::string CellLabel(unsigned row, unsigned column) {
  std::string letters;
  // Letters have no zero digit, hence the n - 1. Column 28: 27 % 26 = 1 gives B, then n = 27 / 26
  // = 1 gives A, so "AB".
  for (unsigned n = column; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

}  // namespace flycar::tools
