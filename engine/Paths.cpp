#include "engine/Paths.h"

#include <cstdlib>

namespace flycar {
namespace {
std::filesystem::path g_dataDir;
}

std::filesystem::path Paths::DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "flycar";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "flycar";
  return std::filesystem::current_path() / "flycar-data";
}

std::filesystem::path Paths::DataDir() { return g_dataDir.empty() ? DefaultDataDir() : g_dataDir; }

void Paths::SetDataDir(std::filesystem::path dir) { g_dataDir = std::move(dir); }

}  // namespace flycar
