// Crash safety of the settings store: a child process opens the store and writes two keys in a
// loop, saying on a pipe after each pair of writes returned; the parent kills it with SIGKILL at
// a random moment (during the open and its last-good copy, a write, or the step that puts the
// write in the main file), reopens the store and checks that every acknowledged write is there.
// Prints the rounds, the acknowledged writes lost (goal 0) and the damage the opens reported.
//   settings_crash_bench [ROUNDS]   (default 1000)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"

using namespace flycar;
namespace fs = std::filesystem;

namespace {

// The child: open, then write forever; each acknowledgement is the pair's number.
[[noreturn]] void WriteUntilKilled(const fs::path& folder, int ackFd, std::int32_t start) {
  SettingsStore store;
  store.Open(folder);
  for (std::int32_t i = start + 1;; ++i) {
    const bool saved = store.SetInt("VireoTotal_Money", i) && store.SetString("LastPlayed", std::to_string(i));
    if (!saved) _exit(3);
    if (write(ackFd, &i, sizeof i) != sizeof i) _exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("settings_crash_bench");
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: settings_crash_bench [ROUNDS]\n");
    return 2;
  }
  Log::SetStderr(false);
  const fs::path folder = fs::temp_directory_path() / ("flycar-crash-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> killAfterUs(0, 40000);

  int lost = 0, damageReports = 0, restores = 0, unsavedChildren = 0, failedOpens = 0;
  long long acknowledged = 0;
  std::int32_t highest = 0;     // the highest value written so far: each child counts on from it
  std::int32_t lastAcked = 0;   // the highest acknowledged pair so far: the store never goes below it
  const auto began = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(fds[0]);
      WriteUntilKilled(folder, fds[1], highest);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(random)));
    kill(pid, SIGKILL);
    std::int32_t value = 0, acked = lastAcked;
    while (read(fds[0], &value, sizeof value) == sizeof value) {
      acked = value;
      ++acknowledged;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++unsavedChildren;

    Log::StartCapture();
    Log::ClearCapture();
    SettingsStore store;
    if (!store.Open(folder)) ++failedOpens;
    damageReports += Log::Count("is damaged");
    restores += Log::Count("restored the last good copy");
    Log::StopCapture();
    const std::int32_t money = store.GetInt("VireoTotal_Money");
    const std::string played = store.GetString("LastPlayed");
    const std::int32_t playedNumber = played.empty() ? 0 : std::atoi(played.c_str());
    if (money < acked || playedNumber < acked) {
      ++lost;
      std::printf("round %d: acknowledged %d, found money %d and last played \"%s\"\n", round, acked, money,
                  played.c_str());
    }
    lastAcked = acked;
    highest = std::max({highest, acked, money, playedNumber});
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  fs::remove_all(folder);
  std::printf("\n== settings crash safety (SIGKILL at a random moment, 0-40 ms after start)\n");
  std::printf("rounds                      %8d in %.1f s\n", rounds, seconds);
  std::printf("acknowledged write pairs    %8lld\n", acknowledged);
  std::printf("rounds losing an ack'd write%8d   (goal 0)\n", lost);
  std::printf("damage reports at open      %8d   (restored from the last good copy: %d)\n", damageReports, restores);
  std::printf("opens that failed           %8d\n", failedOpens);
  std::printf("writes that were not saved  %8d\n", unsavedChildren);
  return lost == 0 && failedOpens == 0 ? 0 : 1;
}
