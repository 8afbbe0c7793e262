/*
 * Log lines pass through Write, which may copy a line into an in-memory capture and hands it to an
 * spdlog logger when its level is high enough. The settings, the sinks and the captured lines live
 * in one shared state, and the Log methods that touch it hold its mutex. Changing the set of sinks
 * replaces the logger with a new one built from the sinks now wanted.
 */
#include "engine/Log.h"

#include <memory>
#include <mutex>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace flycar {
namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<spdlog::sinks::sink> stderrSink;
  std::shared_ptr<spdlog::sinks::sink> fileSink;
  bool stderrOn = true;
  bool capturing = false;
  std::vector<Log::Line> captured;
  Log::Level level = Log::Level::Info;

  LogState() {
    stderrSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    logger = std::make_shared<spdlog::logger>("flycar", stderrSink);
    logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    // Lets spdlog pass everything, so the level kept in this state is the only filter.
    logger->set_level(spdlog::level::trace);
  }
  // The caller must hold the mutex, since this swaps the logger that Write uses. With stderr off
  // and no file open the sink list is empty, and lines then reach only the capture.
  void Rebuild() {
    std::vector<spdlog::sink_ptr> sinks;
    if (stderrOn) sinks.push_back(stderrSink);
    if (fileSink) sinks.push_back(fileSink);
    logger = std::make_shared<spdlog::logger>("flycar", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
  }
};

LogState& State() {
  // Built on the first call, so logging already works while other static objects are being
  // constructed.
  static LogState state;
  return state;
}

spdlog::level::level_enum ToSpd(Log::Level level) {
  switch (level) {
    case Log::Level::Debug: return spdlog::level::debug;
    case Log::Level::Info: return spdlog::level::info;
    case Log::Level::Warning: return spdlog::level::warn;
    case Log::Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void Log::Write(Level level, std::string_view text) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Captured before the level test: at level Info a Debug line still lands in the capture but
  // reaches no sink.
  if (s.capturing) s.captured.push_back({level, std::string(text)});
  // The text goes in as an argument, not as the format, so braces inside it are printed as they
  // are.
  if (level >= s.level) s.logger->log(ToSpd(level), "{}", text);
}

bool Log::SetLevel(std::string_view name) {
  if (name == "debug") SetLevel(Level::Debug);
  else if (name == "info") SetLevel(Level::Info);
  else if (name == "warning" || name == "warn") SetLevel(Level::Warning);
  else if (name == "error") SetLevel(Level::Error);
  else return false;
  return true;
}

void Log::SetLevel(Level level) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.level = level;
}

void Log::OpenFile(const std::filesystem::path& folder) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  try {
    std::filesystem::create_directories(folder);
    s.fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (folder / "flycar.log").string(), 4 * 1024 * 1024, 3);
    s.Rebuild();
  } catch (const std::exception& e) {
    // Goes straight to the logger: Log::Error would lock the same non-recursive mutex again. The
    // earlier sinks are still in place, because the file sink is assigned only once it has been
    // constructed.
    s.logger->error("cannot open the log file in {}: {}", folder.string(), e.what());
  }
}

void Log::SetStderr(bool on) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrOn = on;
  s.Rebuild();
}

void Log::Flush() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.logger->flush();
}

void Log::StartCapture() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.capturing = true;
  s.captured.clear();
}

void Log::StopCapture() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // The lines stay, so they can still be read and counted until they are cleared or a new capture
  // starts.
  s.capturing = false;
}

std::vector<Log::Line> Log::Captured() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.captured;
}

bool Log::Contains(std::string_view fragment) { return Count(fragment) > 0; }

// Counts lines, not occurrences: a line holding the fragment twice adds one. An empty fragment
// matches every captured line.
int Log::Count(std::string_view fragment) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int n = 0;
  for (const auto& line : s.captured)
    if (line.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void Log::ClearCapture() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.captured.clear();
}

}  // namespace flycar
