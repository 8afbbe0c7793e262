// The worksheet feed reader on arbitrary bytes: entries or a feed error, nothing else.
#include "Fuzz.h"
#include "plugins/sheets/SheetsService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  fuzz::QuietLog();
  // Static, so one service lasts for all inputs; its callback throws SheetsError, so an attempted
  // download is refused without touching the network.
  static const auto service = sheets::SpreadsheetsService::Create("GameDesignData", [](const std::string&, const std::string&) -> std::string {
    throw sheets::SheetsError("no network while fuzzing");
  });
  // Only SheetsError counts as a refusal; another exception escapes and ends the run.
  try {
    const sheets::WorksheetFeed feed = service->ReadWorksheetFeed(std::string(fuzz::Text(data, size)));
    for (const sheets::WorksheetEntry& entry : feed.entries)
      fuzz::Require(!entry.CellFeedUrl().empty(), "every worksheet entry has its cell feed");
  } catch (const sheets::SheetsError&) {
  }
  return 0;
}
