#pragma once
#include <filesystem>

namespace flycar {

// Where the game keeps its files: --data-dir, else $XDG_DATA_HOME/flycar, else ~/.local/share/flycar.
class Paths {
 public:
  static std::filesystem::path DataDir();
  static void SetDataDir(std::filesystem::path dir);
  // The folder of the running executable's installed content (fonts and the like).
  static std::filesystem::path DefaultDataDir();
};

}  // namespace flycar
