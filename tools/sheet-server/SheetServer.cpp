/*
 * Serves a folder of CSV files over HTTP or HTTPS as XML feeds. Bind checks the options, creates
 * the server, registers the handlers and takes the port; Run then answers requests until Stop.
 * Each feed request lists the folder anew through Worksheets, and a cell feed also reads and
 * parses its CSV file. The worksheet feed links to cell feeds by position in that list, so both
 * sides must use the same order. Handlers only read the members that Bind has set.
 */
#include "tools/sheet-server/SheetServer.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "link PkgConfig::HTTPLIB (its flags name the TLS build of cpp-httplib)"
#endif
#include <httplib.h>

#include "tools/sheet-server/Csv.h"

namespace flycar::tools {

namespace {

constexpr const char* kAtom = "http://www.w3.org/2005/Atom";
constexpr const char* kCells = "urn:flycar:sheets:1";

// Binary mode keeps line endings as they are in the file. An empty file counts as read and gives
// an empty string.
bool ReadFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

// Replaces every "{origin}" with the server's own address, so a folder can name its files
// without knowing the port it will be served on.
std::string WithOrigin(std::string text, const std::string& origin) {
  // The step past the inserted address keeps the search from scanning it again; 8 is the length of
  // "{origin}".
  for (std::size_t at = 0; (at = text.find("{origin}", at)) != std::string::npos; at += origin.size())
    text.replace(at, 8, origin);
  return text;
}

// The id is put into feed addresses as it stands, and these characters need no URL escaping. The
// cast is needed because isalnum is undefined for negative char values.
bool ValidId(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

}  // namespace

// Keeps httplib out of the header. The pointer holds either a plain server or an SSLServer, which
// derives from it.
struct SheetServer::Impl {
  std::unique_ptr<httplib::Server> server;
  bool https = false;
};

SheetServer::SheetServer(SheetServerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

SheetServer::~SheetServer() { Stop(); }

// Meaningful only after a successful Bind, which sets both the scheme and the port; before that
// the port reads 0.
std::string SheetServer::origin() const {
  return std::string(impl_->https ? "https://" : "http://") + options_.host + ":" +
         std::to_string(port_);
}

std::string SheetServer::EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Compared as unsigned so that UTF-8 bytes from 0x80 up, negative where char is signed, are
    // not dropped as control characters.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;  // kept as written, not folded by the reader
      default:
        if (u < 0x20 && c != '\t' && c != '\n') break;  // not allowed in XML 1.0
        out += c;
    }
  }
  return out;
}

// A folder that cannot be opened gives an empty list. Sorting comes first because directory order
// is unspecified, and the position of a worksheet is its number in the feed addresses.
std::vector<PublishedWorksheet> SheetServer::Worksheets() const {
  std::vector<PublishedWorksheet> all;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(options_.dir, ec))
    if (item.is_regular_file() && item.path().extension() == ".csv")
      all.push_back({item.path().stem().string(), item.path()});
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.title < b.title; });

  std::string order;
  if (!ReadFile(options_.dir / "worksheets.txt", order)) return all;
  std::vector<PublishedWorksheet> ordered;
  std::istringstream lines(order);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Each match moves from `all` to `ordered`, so a title listed twice is published once, and a
    // title without a file is skipped. With files a, b and c and a list holding only c, the order
    // is c, a, b.
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& w) { return w.title == line; });
    if (it == all.end()) continue;
    ordered.push_back(*it);
    all.erase(it);
  }
  ordered.insert(ordered.end(), all.begin(), all.end());  // files the list leaves out, by name
  return ordered;
}

std::string SheetServer::WorksheetFeedDocument(const std::string& origin) const {
  std::string doc = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"") + kAtom +
                    "\" xmlns:fc=\"" + kCells + "\">\n  <title>" + EscapeXml(options_.id) + "</title>\n";
  const auto worksheets = Worksheets();
  for (std::size_t i = 0; i < worksheets.size(); ++i) {
    doc += "  <entry>\n    <title>" + EscapeXml(worksheets[i].title) + "</title>\n";
    // The number is the 1-based position and not a lasting id: adding, renaming or reordering
    // files can make the same address mean another worksheet.
    doc += "    <link rel=\"cells\" href=\"" +
           EscapeXml(origin + "/feeds/cells/" + options_.id + "/" + std::to_string(i + 1) +
                     "/public/full") +
           "\"/>\n  </entry>\n";
  }
  return doc + "</feed>\n";
}

bool SheetServer::CellFeedDocument(std::size_t index, std::string& document, std::string& error) const {
  const auto worksheets = Worksheets();
  // Also catches number 0 in an address: the handler's 0 - 1 wraps to the largest unsigned value,
  // and index + 1 wraps back, giving "no worksheet 0".
  if (index >= worksheets.size()) {
    error = "no worksheet " + std::to_string(index + 1);
    return false;
  }
  std::string text;
  if (!ReadFile(worksheets[index].file, text)) {
    error = "cannot read " + worksheets[index].file.string();
    return false;
  }
  std::vector<CsvRecord> records;
  if (!ReadCsv(text, records, error)) {
    error = worksheets[index].file.string() + ": " + error;
    return false;
  }
  document = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"") + kAtom +
             "\" xmlns:fc=\"" + kCells + "\">\n  <title>" + EscapeXml(worksheets[index].title) +
             "</title>\n";
  for (std::size_t r = 0; r < records.size(); ++r)
    for (std::size_t c = 0; c < records[r].size(); ++c) {
      const std::string& value = records[r][c];
      if (value.empty()) continue;  // an empty field is a cell the sheet does not list
      // Feed rows and columns count from 1. The second record's 27th field has r = 1 and c = 26,
      // and becomes row 2, column 27, label AA2.
      const auto row = static_cast<unsigned>(r + 1), col = static_cast<unsigned>(c + 1);
      // The address is filled in before escaping, so the finished text is escaped as a whole and
      // exactly once.
      document += "  <entry><title>" + CellLabel(row, col) + "</title><fc:cell row=\"" +
                  std::to_string(row) + "\" col=\"" + std::to_string(col) + "\"/><content>" +
                  EscapeXml(WithOrigin(value, origin())) + "</content></entry>\n";
    }
  document += "</feed>\n";
  return true;
}

bool SheetServer::Bind(std::string& error) {
  if (!ValidId(options_.id)) {
    error = "the id may hold letters, digits, '-' and '_' only";
    return false;
  }
  if (!std::filesystem::is_directory(options_.dir)) {
    error = options_.dir.string() + " is not a folder";
    return false;
  }
  // True when just one of the two is given; both or neither pass.
  if (options_.cert.empty() != options_.key.empty()) {
    error = "--cert and --key go together";
    return false;
  }
  if (!options_.cert.empty()) {
    // The constructor reports a bad certificate or key only through is_valid, so this check has to
    // come before the server is used.
    auto ssl = std::make_unique<httplib::SSLServer>(options_.cert.c_str(), options_.key.c_str());
    if (!ssl->is_valid()) {
      error = "cannot use the certificate " + options_.cert.string() + " with the key " +
              options_.key.string();
      return false;
    }
    impl_->server = std::move(ssl);
    impl_->https = true;
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *impl_->server;
  const std::string id = options_.id;

  server.Get("/feeds/worksheets/([^/]+)/public/full",
             [this, id](const httplib::Request& req, httplib::Response& res) {
               if (req.matches[1] != id) {
                 res.status = 404;
                 res.set_content("no published spreadsheet " + std::string(req.matches[1]), "text/plain");
                 return;
               }
               res.set_content(WorksheetFeedDocument(origin()), "application/atom+xml; charset=UTF-8");
             });
  // At most six digits are matched, so stoul below can neither fail nor overflow.
  server.Get(R"(/feeds/cells/([^/]+)/(\d{1,6})/public/full)",
             [this, id](const httplib::Request& req, httplib::Response& res) {
               std::string document, problem;
               // A wrong id skips the document altogether and leaves `problem` empty, which gives
               // a plain 404. With the right id, a failure is a 500 whose reason goes both to
               // stderr and to the client.
               if (req.matches[1] != id || !CellFeedDocument(std::stoul(req.matches[2]) - 1, document, problem)) {
                 res.status = req.matches[1] != id ? 404 : 500;
                 if (!problem.empty()) std::fprintf(stderr, "sheet-server: %s\n", problem.c_str());
                 res.set_content(problem.empty() ? "not found" : problem, "text/plain");
                 return;
               }
               res.set_content(document, "application/atom+xml; charset=UTF-8");
             });
  server.Get("/spreadsheets/d/e/([^/]+)/pub", [this, id](const httplib::Request& req, httplib::Response& res) {
    std::string record;
    // Needs the right id, output=tsv and a readable promotion.tsv. The file is read last, and each
    // failure gives the same 404.
    if (req.matches[1] != id || req.get_param_value("output") != "tsv" ||
        !ReadFile(options_.dir / "promotion.tsv", record)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(WithOrigin(record, origin()), "text/tab-separated-values; charset=UTF-8");
  });
  // Checked once, here: a files folder created after Bind is not served until the next start,
  // unlike new CSV files.
  if (std::filesystem::is_directory(options_.dir / "files"))
    server.set_mount_point("/files", (options_.dir / "files").string());

  // Both ways of binding end in a positive port or a failure value, so one test below covers them.
  // No request is answered before Run.
  port_ = options_.port == 0 ? server.bind_to_any_port(options_.host)
                             : (server.bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  return true;
}

// Returns at once if Bind never created a server.
void SheetServer::Run() {
  if (impl_->server) impl_->server->listen_after_bind();
}

// Also called by the destructor, so it has to cope with a server that was never created or has
// already ended.
void SheetServer::Stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace flycar::tools
