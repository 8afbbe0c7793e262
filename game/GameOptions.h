#pragma once
#include <string>

namespace flycar {

// What the command line (or a benchmark, or a test) asks of the game, handed to RegisterGame and
// from there to the scene builders that use it.
struct GameOptions {
  // Traffic cars per city segment, shared out over its nine block loops (54: six a loop, some
  // 80 m apart, so a player sees four to eight of them along the streets ahead); 0 for empty
  // streets.
  int trafficPerSegment = 54;
  // Whether the level draws the traffic's waypoint loops (`--show-paths`, for traffic designers).
  bool showPaths = false;
  // Whether the interface speaks the player's language (the game itself); tests and benchmarks
  // leave it off and stay English.
  bool playerLanguage = false;
  // `--language CODE`: this run's language instead of the stored one; "xx" is the translators'
  // pseudo-language (every text accented and longer).
  std::string language = {};
};

}  // namespace flycar
