#pragma once
#include <string>
#include <string_view>

#include "game/designdata/Worksheet.h"
#include "plugins/sheets/SheetsService.h"

namespace flycar {

// The design-data sync: downloads every worksheet of the spreadsheet a Worksheet asset names
// and hands the sheets to it. Blocks the caller while it downloads; never raises.
class API {
 public:
  // Syncs over HTTPS from the deployment's feed host. Any failure (network, status, feed
  // format, no worksheets, a sheet, the hook) ends in one log line and a normal return; the
  // failure's text is returned ("" when the sync went through).
  static std::string Sync(Worksheet& worksheet);
  // The same with another way of fetching the feeds (tests and benchmarks serve from memory)
  // and other bounds. The whole sync, every request included, ends by `limits.deadline`.
  static std::string Sync(Worksheet& worksheet, sheets::Transport transport, const SyncLimits& limits = {});

  // The start of the failure line, followed by the failure's text.
  static constexpr std::string_view kFailure = "the sync with the spreadsheet service failed: ";
  // The failure of a feed that lists no worksheet.
  static constexpr std::string_view kNotPublished =
      "Please check if spreadsheet is published to web and its ID is OK";

 private:
  // The application name the feed client sends.
  static constexpr std::string_view ServiceName = "GameDesignData";
  // The worksheet feed address, "{0}" where the spreadsheet id goes (from the deployment).
  static std::string WorksheetQuery();
};

}  // namespace flycar
