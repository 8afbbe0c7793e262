/*
 * Works out where the program keeps its data and state and where it finds its content. A folder
 * given to SetDataDir overrides both the data and state locations; otherwise the XDG variables,
 * then HOME, decide. The folders are only named here, not created.
 */
#include "engine/Paths.h"

#include <cstdlib>
#include <system_error>

namespace flycar {
namespace {
std::filesystem::path g_dataDir;
}

std::filesystem::path Paths::DefaultDataDir() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "flycar";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "flycar";
  return std::filesystem::current_path() / "flycar-data";
}

std::filesystem::path Paths::StateDir() {
  if (!g_dataDir.empty()) return g_dataDir;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "flycar";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "state" / "flycar";
  return DefaultDataDir();
}

std::filesystem::path Paths::DataDir() { return g_dataDir.empty() ? DefaultDataDir() : g_dataDir; }

std::filesystem::path Paths::ContentDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Two levels up from the executable: a program in /usr/bin looks in /usr/share/flycar. If the
    // link cannot be read, this step is skipped.
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "flycar";
    if (std::filesystem::is_directory(installed, error)) return installed;
  }
#ifdef FLYCAR_SOURCE_CONTENT_DIR
  const std::filesystem::path source(FLYCAR_SOURCE_CONTENT_DIR);
  if (std::filesystem::is_directory(source, error)) return source;
#endif
  return {};
}

std::filesystem::path Paths::FindContent(const std::filesystem::path& relative) {
  std::error_code error;
  // A path that exists from the working directory wins over the content folder.
  if (relative.empty() || relative.is_absolute() || std::filesystem::exists(relative, error)) return relative;
  const std::filesystem::path dir = ContentDir();
  if (dir.empty()) return relative;
  const std::filesystem::path inside = dir / relative;
  // If nothing is found, the caller gets its own path back, not an empty one.
  return std::filesystem::exists(inside, error) ? inside : relative;
}

void Paths::SetDataDir(std::filesystem::path dir) { g_dataDir = std::move(dir); }

}  // namespace flycar
