#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace flycar {

// The debug log: standard error, a rotating file in the data directory, and a capture for tests.
class Log {
 public:
  enum class Level { Debug, Info, Warning, Error };

  struct Line {
    Level level;
    std::string text;
  };

  static void Write(Level level, std::string_view text);

  template <class... Args>
  static void Debug(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
  }

  // Lowest level written to the sinks ("debug", "info", "warning", "error"); false if unknown.
  static bool SetLevel(std::string_view name);
  static void SetLevel(Level level);
  // Adds the rotating file sink "flycar.log" in the folder.
  static void OpenFile(const std::filesystem::path& folder);
  // Switches the standard error sink on or off (tests keep stderr quiet).
  static void SetStderr(bool on);
  // Writes out every line still buffered in the sinks (before a quick process exit).
  static void Flush();

  // Capture for tests: every line written since the last Clear, whatever the level.
  static void StartCapture();
  static void StopCapture();
  static std::vector<Line> Captured();
  static bool Contains(std::string_view fragment);  // some captured line contains the fragment
  static int Count(std::string_view fragment);      // captured lines containing the fragment
  static void ClearCapture();
};

}  // namespace flycar
