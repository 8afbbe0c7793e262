/*
 * Turns the text of a sheet cell into strings, numbers, flags and lists. Each reader asks the
 * sheet for the cell by column name and falls back to its default, or to an empty result, when
 * there is none. Trimming and splitting share one UTF-8 decoder, so they work on whole characters
 * rather than bytes.
 */
#include "game/designdata/Row.h"

#include <algorithm>

#include "engine/Culture.h"
#include "game/designdata/Sheet.h"

namespace flycar {

namespace {

// Decodes the UTF-8 character at `at` and moves past it (a malformed byte reads as itself).
char32_t NextCodePoint(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  // The lead byte tells how many bytes follow, and the mask below keeps its payload bits. For C3
  // A9, extra is 1, C3 & 1F gives 3, and 3 << 6 | 29 gives E9, the code point of é.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra > 0 && at + extra >= s.size()) extra = 0;  // cut short at the end
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) {
      extra = 0;
      cp = lead;
      break;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  at += 1 + extra;
  return cp;
}

// The white space characters trimming removes at both ends.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!IsWhiteSpace(NextCodePoint(s, next))) break;
    begin = next;
  }
  // Scans forward because characters are decoded from their lead byte; end moves past each
  // non-blank character, so inner blanks stay and trailing ones fall off.
  std::size_t end = begin;
  for (std::size_t at = begin; at < s.size();) {
    if (!IsWhiteSpace(NextCodePoint(s, at))) end = at;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string Row::ParseString(std::string_view column) const {
  const auto cell = sheet->GetCell(row, column);
  return cell ? std::string(*cell) : std::string();
}

std::int32_t Row::ParseInt(std::string_view column, std::int32_t defaultValue) const {
  const auto cell = sheet->GetCell(row, column);
  if (!cell) return defaultValue;
  return Culture::ParseInt(*cell).value_or(defaultValue);
}

float Row::ParseFloat(std::string_view column, float defaultValue) const {
  const auto cell = sheet->GetCell(row, column);
  if (!cell) return defaultValue;
  return Culture::ParseFloat(*cell).value_or(defaultValue);
}

bool Row::ParseBool(std::string_view column) const {
  const auto cell = sheet->GetCell(row, column);
  if (!cell) return false;
  // The trimmed text is a view into this string, so it must stay alive until the comparisons are
  // done.
  const std::string lower = Culture::ToLower(*cell);
  const std::string_view text = TrimWhiteSpace(lower);
  return text == "true" || text == "yes" || text == "y" || text == "1";
}

std::vector<std::string> Row::SequencePieces(std::string_view column, std::string_view separators) const {
  std::vector<std::string> pieces;
  const auto cell = sheet->GetCell(row, column);
  if (!cell) return pieces;
  std::string text(*cell);
  // Removes spaces only; tabs and other white space stay in the pieces.
  std::erase(text, ' ');
  if (separators.empty()) {
    pieces.push_back(std::move(text));
    return pieces;
  }
  std::vector<char32_t> splitAt;
  for (std::size_t at = 0; at < separators.size();) splitAt.push_back(NextCodePoint(separators, at));
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    const char32_t cp = NextCodePoint(text, at);
    // With "," as separator, the cell "1, 2,,3" gives "1", "2", "" and "3"; a present but empty
    // cell gives one empty piece.
    if (std::find(splitAt.begin(), splitAt.end(), cp) != splitAt.end()) {
      pieces.push_back(text.substr(start, here - start));
      start = at;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace flycar
