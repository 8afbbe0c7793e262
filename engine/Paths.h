#pragma once
#include <filesystem>

namespace flycar {

// Where the game keeps its files: the player's data (settings, saves, analytics) in --data-dir,
// else $XDG_DATA_HOME/flycar, else ~/.local/share/flycar; its log in the state folder,
// $XDG_STATE_HOME/flycar, else ~/.local/state/flycar (with --data-dir the log goes there too, so a
// test or a bug report keeps everything of a run in one folder).
class Paths {
 public:
  static std::filesystem::path DataDir();
  static void SetDataDir(std::filesystem::path dir);
  // The player's data folder when no --data-dir is given.
  static std::filesystem::path DefaultDataDir();
  // The folder of the log.
  static std::filesystem::path StateDir();
  // The game's own content (the demo design data and the like): <prefix>/share/flycar beside an
  // installed executable (<prefix>/bin/flycar), else the source tree's content/ folder of a
  // build-tree executable; empty when neither exists.
  static std::filesystem::path ContentDir();
  // A file in the content folder if it exists there, else the path as given.
  static std::filesystem::path FindContent(const std::filesystem::path& relative);
};

}  // namespace flycar
