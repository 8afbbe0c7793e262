#include "game/designdata/API.h"

#include <chrono>
#include <exception>

#include "engine/Log.h"
#include "game/deployment/Deployment.h"

namespace flycar {

std::string API::WorksheetQuery() { return Deployment::Current().WorksheetQuery(); }

std::string API::Sync(Worksheet& worksheet) { return Sync(worksheet, {}); }

std::string API::Sync(Worksheet& worksheet, sheets::Transport transport, const SyncLimits& limits) {
  try {
    auto service = sheets::SpreadsheetsService::Create(std::string(ServiceName), std::move(transport));
    service->SetDeadline(std::chrono::steady_clock::now() + limits.deadline);
    // The id goes in as it is: it names a spreadsheet of our own deployment.
    std::string query = WorksheetQuery();
    if (const auto at = query.find("{0}"); at != std::string::npos)
      query.replace(at, 3, worksheet.spreadsheetId);
    const sheets::WorksheetFeed feed = service->QueryWorksheetFeed(query);
    if (feed.Count() == 0) throw sheets::SheetsError(std::string(kNotPublished));
    worksheet.Parse(feed, limits);
  } catch (const sheets::SheetsUnreachable& e) {
    // Offline, or the host is: the game goes on with the catalogue it has.
    Log::Warning("{}{}", kFailure, e.what());
  } catch (const std::exception& e) {
    Log::Error("{}{}", kFailure, e.what());
    return e.what();
  }
  return {};
}

}  // namespace flycar
