#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flycar::tools {

// The event lines of one simulated player, as the game writes them (install id, sequence
// number, time stamp, catalogue events): sessions on the install day and on later days with a
// falling chance, each with the start-up, the menu, ads, levels with checkpoints, end states,
// continues, crashes and car purchases. The same seed gives the same lines.
class PlayerStream {
 public:
  // `firstDay` is the day of day 0 ("2026-12-01"); the player installs on a day in [0, days).
  PlayerStream(std::uint64_t seed, int player, const std::string& firstDay, int days);

  const std::string& install() const { return install_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  struct Clock;
  void Session(Clock& clock, bool firstOfDay, bool installDay);
  void Level(Clock& clock);
  void Event(Clock& clock, const std::string& name, const std::string& params);

  std::uint64_t state_;  // random state (splitmix64)
  std::string install_;
  std::int64_t seq_ = 0;
  int sessions_ = 0;
  int coins_ = 0;
  std::vector<std::string> lines_;

  std::uint64_t Next();
  double Chance() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

}  // namespace flycar::tools
