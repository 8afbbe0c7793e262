#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace flycar::tools {

// What the sheet server publishes and where.
struct SheetServerOptions {
  std::filesystem::path dir;       // folder of CSV worksheets, promotion.tsv and files/
  std::string id = "demo";         // the spreadsheet id the feeds answer to
  std::string host = "127.0.0.1";  // address to listen on
  int port = 0;                    // 0: any free port
  std::filesystem::path cert;      // PEM certificate for https (with key)
  std::filesystem::path key;       // PEM private key
};

// One worksheet: its title and the CSV file it comes from.
struct PublishedWorksheet {
  std::string title;
  std::filesystem::path file;
};

// Publishes a folder of CSV files as a spreadsheet feed (plugins/sheets/README.md): the
// worksheet feed, one cell feed per worksheet, the promotion record and the files under files/.
// The folder is read again on every request, so edits show on the next sync. "{origin}" in a
// cell or in the promotion record stands for the server's own address ("{origin}/files/a.png").
class SheetServer {
 public:
  explicit SheetServer(SheetServerOptions options);
  ~SheetServer();
  SheetServer(const SheetServer&) = delete;
  SheetServer& operator=(const SheetServer&) = delete;

  // Checks the options and binds the address; false with a message on failure.
  bool Bind(std::string& error);
  // Serves until Stop (blocking).
  void Run();
  // Ends Run; safe from another thread.
  void Stop();

  // The bound port and the address makers point the game at ("https://127.0.0.1:8443").
  int port() const { return port_; }
  std::string origin() const;

  // The worksheets of the folder, in publishing order.
  std::vector<PublishedWorksheet> Worksheets() const;
  // The documents, for the given origin of the feed addresses.
  std::string WorksheetFeedDocument(const std::string& origin) const;
  // The cell feed of worksheet `index` (0-based); false when the CSV cannot be read.
  bool CellFeedDocument(std::size_t index, std::string& document, std::string& error) const;

  // Escapes text for XML character data and attributes (and drops characters XML cannot hold).
  static std::string EscapeXml(std::string_view text);

 private:
  struct Impl;
  SheetServerOptions options_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace flycar::tools
