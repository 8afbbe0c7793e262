/*
 * Keeps the cross-promotion list as three parallel vectors, so one index means the same game in
 * each. The lists start with the built-in games, and Parse replaces them from a synced sheet.
 * GetRandomGame then chooses an index and getTexture downloads the poster at that index, so the
 * choice has to come first.
 */
#include "game/designdata/GameURL.h"

#include <stdexcept>

#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/deployment/Deployment.h"

namespace flycar {

namespace {

// The catalogue the game ships with, shown until a sync replaces it (and when it never does).
struct InitialGame {
  const char* name;
  const char* storeId;
  const char* poster;
};
constexpr InitialGame kInitialGames[] = {
    {"Monster Truck Canyon", "city.flycar.monstertruck", "posters/monster-truck-canyon.png"},
    {"Harbour Bus Parking", "city.flycar.busparking", "posters/harbour-bus-parking.png"},
    {"Sky Taxi Rush", "city.flycar.skytaxi", "posters/sky-taxi-rush.png"},
};

}  // namespace

GameURL& GameURL::Asset() {
  // The lambda runs once, on the first call, so the deployment must be set before then; a later
  // change does not by itself reach the asset's id or lists.
  static GameURL& asset = [] () -> GameURL& {
    static GameURL instance;
    instance.spreadsheetId = Deployment::Current().catalogueSpreadsheetId;
    instance.LoadInitialLists();
    return instance;
  }();
  return asset;
}

void GameURL::LoadInitialLists() {
  const Deployment& deployment = Deployment::Current();
  gameName.clear();
  gameURL.clear();
  gameImageURL.clear();
  for (const InitialGame& game : kInitialGames) {
    gameName.emplace_back(game.name);
    gameURL.push_back("https://" + deployment.storeHost + "/store/apps/details?id=" + game.storeId);
    gameImageURL.push_back(deployment.FeedOrigin() + "/files/" + game.poster);
  }
}

void GameURL::Parse(SheetMap& sheets) {
  gameName.clear();
  gameURL.clear();
  gameImageURL.clear();
  const auto it = sheets.find(sheetName);
  if (it == sheets.end())
    throw std::out_of_range("the key \"" + std::string(sheetName) + "\" was not present in the worksheets");
  // Only a row with a game name starts an entry; rows below it with a blank name join its
  // category, and their addresses are not read.
  for (const Category& game : it->second->GetCategories("Game Name")) {
    gameName.push_back(game.ParseString("Game Name"));
    gameURL.push_back(game.ParseString("Game URL"));
    gameImageURL.push_back(game.ParseString("Poster URL"));
  }
  const std::string own = ownStoreUrl.empty() ? Deployment::Current().applink() : ownStoreUrl;
  // The address is compared as exact text. Erasing the same index from all three lists keeps them
  // aligned, and the loop ends at the first match, so a second listing stays.
  for (std::size_t i = 0; i < gameURL.size(); ++i) {
    if (gameURL[i] != own) continue;
    gameName.erase(gameName.begin() + static_cast<std::ptrdiff_t>(i));
    gameURL.erase(gameURL.begin() + static_cast<std::ptrdiff_t>(i));
    gameImageURL.erase(gameImageURL.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
}

void GameURL::GetRandomGame() {
  const int count = static_cast<int>(gameURL.size());
  if (count == 0) {
    randomNumber = 0;
    throw std::out_of_range("the catalogue lists no game to choose from");
  }
  randomNumber = Random::Range(0, count);
  randomGameUrl = gameURL[static_cast<std::size_t>(randomNumber)];
  // Drops the previous game's poster so it cannot appear with the new name before getTexture has
  // run.
  randomTexture = nullptr;
  randomGameName = gameName[static_cast<std::size_t>(randomNumber)];
}

Routine GameURL::getTexture() {
  if (randomNumber < 0 || static_cast<std::size_t>(randomNumber) >= gameImageURL.size())
    throw std::out_of_range("the catalogue has no game " + std::to_string(randomNumber));
  // Released when the routine ends, however it ends.
  HttpRequest request = Http::GetTexture(gameImageURL[static_cast<std::size_t>(randomNumber)]);
  co_await request;
  if (request.error().empty())
    randomTexture = request.texture();
  else
    Log::Warning("error:{}", request.error());
  request.Dispose();
}

}  // namespace flycar
