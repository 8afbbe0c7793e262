#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Picture.h"
#include "engine/Routine.h"
#include "game/designdata/Worksheet.h"

namespace flycar {

// The cross-promotion catalogue: the maker's other games read from the worksheet "PlayStore"
// (columns "Game Name", "Game URL", "Poster URL"), minus this game itself. The menu picks one at
// random each time it starts and downloads its poster.
class GameURL : public Worksheet {
 public:
  // The title of the worksheet read.
  static constexpr std::string_view sheetName = "PlayStore";

  // An empty catalogue (spreadsheetId "").
  GameURL() = default;
  // The catalogue asset of the game: the embedded initial lists, so an offline game still has
  // something to promote, and the spreadsheet id of the deployment.
  static GameURL& Asset();
  // Replaces the three lists with the embedded initial ones.
  void LoadInitialLists();

  using Worksheet::Parse;

  // Picks a game uniformly at random. On an empty catalogue sets randomNumber to 0, changes
  // nothing else and raises std::out_of_range.
  void GetRandomGame();
  // Downloads the poster of game randomNumber into randomTexture (a warning "error:…" on
  // failure). Raises std::out_of_range before any request when randomNumber is outside the lists.
  Routine getTexture();

  // This game's own store-page address, removed from the catalogue by Parse (empty: the
  // deployment's applink is used).
  std::string ownStoreUrl;

  std::vector<std::string> gameName;      // name of each listed game
  std::vector<std::string> gameURL;       // store-page address of each listed game
  std::vector<std::string> gameImageURL;  // poster address of each listed game
  std::int32_t randomNumber = 0;          // index of the chosen game
  PicturePtr randomTexture;               // the chosen game's poster once downloaded; else null
  std::string randomGameUrl;              // store-page address of the chosen game
  std::string randomGameName;             // name of the chosen game

 protected:
  // Fills the lists from the "PlayStore" sheet (raises std::out_of_range when it is missing,
  // after clearing them), then removes the first listing of this game's own store address.
  void Parse(SheetMap& sheets) override;
};

}  // namespace flycar
