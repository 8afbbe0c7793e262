#include "plugins/sheets/SheetsService.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "engine/Http.h"

namespace flycar::sheets {

namespace {

constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kCellNamespace = "urn:flycar:sheets:1";

// The scheme, host and port of an address ("https://host:port"), lower-cased; "" if none.
std::string Origin(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const auto hostEnd = url.find_first_of("/?#", schemeEnd + 3);
  std::string origin(url.substr(0, hostEnd));
  for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

// The text of an element: its character data and CDATA children joined.
std::string TextOf(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

// The deepest element nesting of a document, read from its bytes before any parsing: '<' opens
// a tag except in comments, CDATA sections and processing instructions (each skipped to its own
// end mark); a tag's end is the first '>' outside quotes. Stops early (returning more than `cap`)
// once the cap is passed. Bytes that are not well-formed XML may be misread; the parser refuses
// those afterwards.
int NestingDepth(std::string_view b, int cap) {
  int depth = 0, deepest = 0;
  for (std::size_t at = b.find('<'); at != std::string_view::npos; at = b.find('<', at)) {
    const std::string_view rest = b.substr(at);
    std::size_t end;
    if (rest.starts_with("<!--")) {
      end = b.find("-->", at + 4);
      at = end == std::string_view::npos ? b.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      end = b.find("]]>", at + 9);
      at = end == std::string_view::npos ? b.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<?")) {
      // A processing instruction runs to "?>": a '>' inside it ends nothing.
      end = b.find("?>", at + 2);
      at = end == std::string_view::npos ? b.size() : end + 2;
      continue;
    }
    if (rest.starts_with("<!")) {
      end = b.find('>', at + 2);
      at = end == std::string_view::npos ? b.size() : end + 1;
      continue;
    }
    const bool closing = rest.starts_with("</");
    // The tag's end: the first '>' outside an attribute value.
    char quote = 0;
    std::size_t i = at + 1;
    for (; i < b.size(); ++i) {
      const char c = b[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (closing) {
      --depth;
    } else if (i > at + 1 && b[i - 1] != '/') {
      if (++depth > deepest && (deepest = depth) > cap) return deepest;
    }
    at = i;
  }
  return deepest;
}

// Parses an Atom feed document and checks its shape: no DOCTYPE (feeds have no DTD, so no
// entity can be declared or expanded), nesting within the cap, root <feed> in the Atom
// namespace. Returns the prefix bound to the cell namespace ("" when the feed binds none).
// Parses in place: the document's bytes are consumed.
std::string Load(pugi::xml_document& document, std::string& bytes, std::string_view what) {
  if (NestingDepth(bytes, SpreadsheetsService::kMaxDepth) > SpreadsheetsService::kMaxDepth)
    throw SheetsError(fmt::format("the {} is nested deeper than {} levels", what,
                                  SpreadsheetsService::kMaxDepth));
  // White space alone inside an element is a value (a blank cell text); between elements it is
  // layout and not kept.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
  const pugi::xml_parse_result result =
      document.load_buffer_inplace(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!result)
    throw SheetsError(fmt::format("malformed XML in the {}: {} at offset {}", what,
                                  result.description(), result.offset));

  for (pugi::xml_node node : document.children())
    if (node.type() == pugi::node_doctype)
      throw SheetsError(fmt::format("the {} declares a DOCTYPE, which feeds never do", what));

  const pugi::xml_node feed = document.document_element();
  if (std::string_view(feed.name()) != "feed" ||
      std::string_view(feed.attribute("xmlns").value()) != kAtomNamespace)
    throw SheetsError(fmt::format("the {} is not an Atom feed (root <feed xmlns=\"{}\">)", what,
                                  kAtomNamespace));
  for (pugi::xml_attribute attribute : feed.attributes()) {
    std::string_view name = attribute.name();
    if (name.starts_with("xmlns:") && std::string_view(attribute.value()) == kCellNamespace)
      return std::string(name.substr(6));
  }
  return {};
}

// A 1-based row or column number attribute.
std::uint32_t Number(pugi::xml_node cell, const char* name, std::string_view title) {
  const pugi::xml_attribute attribute = cell.attribute(name);
  if (!attribute)
    throw SheetsError(fmt::format("the cell entry \"{}\" lacks its {} attribute", title, name));
  const std::string_view text = attribute.value();
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && end == text.data() + text.size() &&
                                               (value == 0 || value > std::numeric_limits<std::uint32_t>::max())))
    throw SheetsError(fmt::format("the cell entry \"{}\" has the {} number {}, outside 1 to {}",
                                  title, name, text, std::numeric_limits<std::uint32_t>::max()));
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw SheetsError(
        fmt::format("the cell entry \"{}\" has the {} \"{}\", not a number", title, name, text));
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<CellEntry> WorksheetEntry::QueryCells() const {
  if (!service_) throw SheetsError("the worksheet entry \"" + title_ + "\" has no service");
  return service_->QueryCellFeed(cellFeedUrl_);
}

std::shared_ptr<SpreadsheetsService> SpreadsheetsService::Create(std::string applicationName,
                                                                 Transport transport) {
  return std::shared_ptr<SpreadsheetsService>(
      new SpreadsheetsService(std::move(applicationName), std::move(transport)));
}

SpreadsheetsService::SpreadsheetsService(std::string applicationName, Transport transport)
    : applicationName_(std::move(applicationName)), transport_(std::move(transport)) {}

std::string SpreadsheetsService::HttpsGet(const std::string& url, const std::string& userAgent,
                                          std::chrono::milliseconds limit) {
  HttpOptions options;
  options.userAgent = userAgent;
  if (limit > std::chrono::milliseconds::zero()) {
    options.totalTimeoutMs = std::min<long>(options.totalTimeoutMs, static_cast<long>(limit.count()));
    options.connectTimeoutMs = std::min(options.connectTimeoutMs, options.totalTimeoutMs);
  }
  const HttpResponse response = Http::GetBlocking(url, options);
  if (response.isHttpError)
    throw SheetsError(fmt::format("the feed {} answered with HTTP status {}", url, response.status));
  if (!response.error.empty()) {
    const std::string message = fmt::format("cannot download the feed {}: {}", url, response.error);
    if (response.noConnection) throw SheetsUnreachable(message);
    throw SheetsError(message);
  }
  return response.body;
}

std::string SpreadsheetsService::Fetch(const std::string& url) const {
  using Clock = std::chrono::steady_clock;
  auto late = [&] {
    return SheetsUnreachable(fmt::format("the time allowed for the feeds ran out at {}", url));
  };
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ == Clock::time_point::max() ? std::chrono::milliseconds::zero() : deadline_ - Clock::now());
  if (deadline_ != Clock::time_point::max() && left <= std::chrono::milliseconds::zero()) throw late();
  std::string body = transport_ ? transport_(url, applicationName_) : HttpsGet(url, applicationName_, left);
  if (Clock::now() > deadline_) throw late();
  return body;
}

WorksheetFeed SpreadsheetsService::QueryWorksheetFeed(const std::string& url) const {
  WorksheetFeed feed = ReadWorksheetFeed(Fetch(url));
  // Cell feeds live beside the worksheet feed: a feed cannot send the client elsewhere.
  const std::string origin = Origin(url);
  for (const WorksheetEntry& entry : feed.entries)
    if (Origin(entry.CellFeedUrl()) != origin)
      throw SheetsError(fmt::format("the cell feed of \"{}\" ({}) is not on {}", entry.Title(),
                                    entry.CellFeedUrl(), origin));
  return feed;
}

std::vector<CellEntry> SpreadsheetsService::QueryCellFeed(const std::string& url) const {
  return ReadCellFeed(Fetch(url));
}

WorksheetFeed SpreadsheetsService::ReadWorksheetFeed(std::string document) const {
  pugi::xml_document xml;
  Load(xml, document, "worksheet feed");
  WorksheetFeed feed;
  auto self = shared_from_this();
  for (pugi::xml_node entry : xml.document_element().children("entry")) {
    WorksheetEntry worksheet;
    const pugi::xml_node title = entry.child("title");
    if (!title) throw SheetsError("a worksheet entry of the worksheet feed has no <title>");
    worksheet.title_ = TextOf(title);
    for (pugi::xml_node link : entry.children("link"))
      if (std::string_view(link.attribute("rel").value()) == "cells")
        worksheet.cellFeedUrl_ = link.attribute("href").value();
    if (worksheet.cellFeedUrl_.empty())
      throw SheetsError(fmt::format("the worksheet entry \"{}\" has no <link rel=\"cells\" href=…>",
                                    worksheet.title_));
    worksheet.service_ = self;
    feed.entries.push_back(std::move(worksheet));
  }
  return feed;
}

std::vector<CellEntry> SpreadsheetsService::ReadCellFeed(std::string document) {
  pugi::xml_document xml;
  const std::string prefix = Load(xml, document, "cell feed");
  const std::string cellName = prefix.empty() ? std::string("cell") : prefix + ":cell";
  std::vector<CellEntry> cells;
  cells.reserve(document.size() / 64);  // an entry takes more than 64 bytes
  for (pugi::xml_node entry : xml.document_element().children("entry")) {
    CellEntry cell;
    pugi::xml_node position, content;
    // One pass over the entry's children (a feed has many entries).
    for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling()) {
      const char* name = child.name();
      if (std::strcmp(name, "title") == 0) cell.title = TextOf(child);
      else if (std::strcmp(name, "content") == 0) content = child;
      else if (cellName == name) position = child;
    }
    if (!position)
      throw SheetsError(fmt::format("the cell entry \"{}\" has no <{}>", cell.title, cellName));
    cell.row = Number(position, "row", cell.title);
    cell.column = Number(position, "col", cell.title);
    if (content) cell.value = TextOf(content);
    cells.push_back(std::move(cell));
  }
  return cells;
}

}  // namespace flycar::sheets
