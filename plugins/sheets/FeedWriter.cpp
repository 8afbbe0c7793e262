/*
 * Builds the feed documents as strings: both writers append entries to a shared head and close the
 * root, passing the caller's text through EscapeXml. Cell prepares entries for WriteCellFeed and
 * derives their titles from the row and column.
 */
#include "plugins/sheets/FeedWriter.h"

namespace flycar::sheets {

namespace {
// Load in SheetsService.cpp requires this default namespace and finds the cell prefix through the
// second one, so the fc: names written below must match it.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:fc=\"urn:flycar:sheets:1\">\n";
}  // namespace

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Written as references so that a reader's line-end and attribute white-space
      // normalisation gives them back unchanged.
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WriteWorksheetFeed(const std::vector<std::pair<std::string, std::string>>& worksheets) {
  std::string doc(kHead);
  for (const auto& [title, href] : worksheets)
    doc += "  <entry><title>" + EscapeXml(title) + "</title><link rel=\"cells\" href=\"" +
           EscapeXml(href) + "\"/></entry>\n";
  return doc + "</feed>\n";
}

std::string WriteCellFeed(const std::vector<CellEntry>& cells) {
  std::string doc(kHead);
  doc.reserve(cells.size() * 96);
  for (const CellEntry& cell : cells) {
    doc += "  <entry><title>" + EscapeXml(cell.title) + "</title><fc:cell row=\"" +
           std::to_string(cell.row) + "\" col=\"" + std::to_string(cell.column) + "\"/>";
    // An empty string still writes a content element, so ReadCellFeed can tell an empty value from
    // an absent one.
    if (cell.value) doc += "<content>" + EscapeXml(*cell.value) + "</content>";
    doc += "</entry>\n";
  }
  return doc + "</feed>\n";
}

CellEntry Cell(std::uint32_t row, std::uint32_t column, std::optional<std::string> value) {
  std::string letters;
  // Letters have no zero digit, hence n - 1. Column 28 gives B (27 % 26 = 1), then n = 27 / 26 = 1
  // puts A before it: "AB". Column 0 gives no letters.
  for (std::uint32_t n = column; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return {row, column, std::move(value), letters + std::to_string(row)};
}

}  // namespace flycar::sheets
