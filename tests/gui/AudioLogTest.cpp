// A windowed start on this machine's sound setup: the sound libraries' own complaints stay off
// the player's terminal and the game says at most once that it is silent.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TestWorld.h"

namespace flycar::test {
namespace {

int CountLines(const std::string& text, const std::string& fragment) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(fragment) != std::string::npos;
  return n;
}

TEST(AudioLogTest, TheSoundLibrariesStayQuietAndSilenceIsSaidOnce) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  const auto log = dir.path() / "run.log";
  const std::string command = std::string("env -u ALSOFT_LOGLEVEL ASAN_OPTIONS=detect_leaks=0 ") +
                              "xvfb-run -a -s '-screen 0 1032x600x24' " + FLYCAR_EXE + " --frames 20 --data-dir '" +
                              (dir.path() / "data").string() + "' > '" + log.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  const std::string output = s.str();
  EXPECT_EQ(CountLines(output, "ALSA lib"), 0) << output;
  EXPECT_EQ(CountLines(output, "AL lib:"), 0) << output;
  const int silent = CountLines(output, "no audio device: the game is silent");
  const int open = CountLines(output, "sound device open");
  EXPECT_EQ(silent + open, 1) << output;  // one outcome, said once
}

}  // namespace
}  // namespace flycar::test
