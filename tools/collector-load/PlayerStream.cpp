/*
 * Plays out one simulated player's first two weeks inside the constructor and keeps every line as
 * JSON text. The constructor picks the days played, Session writes one app run, Level writes one
 * drive within it, and Event stamps and stores the lines. All of them draw from one random state
 * in a fixed order, so adding, removing or moving a draw changes everything after it for the same
 * seed. The session, sequence and coin counters run on across days, while each day gets a clock of
 * its own.
 */
#include "tools/collector-load/PlayerStream.h"

#include <cstdio>

#include <fmt/format.h>

#include "engine/CivilDate.h"

namespace flycar::tools {
namespace {

// A day count from 1970-01-01 as the collector's date text.
std::string DateText(std::int64_t days) {
  const CivilDate date = CivilFromDays(days);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// The doubled braces are fmt's escape for literal ones. Names and values go in unescaped, here and
// in Text, so they must hold no quotes or backslashes.
std::string Int(const char* name, std::int64_t value) {
  return fmt::format(R"({{"name":"{}","type":"int","value":{}}})", name, value);
}
std::string Text(const char* name, std::string_view value) {
  return fmt::format(R"({{"name":"{}","type":"text","value":"{}"}})", name, value);
}
std::string Double(const char* name, double value) {
  return fmt::format(R"({{"name":"{}","type":"double","value":{:.2f}}})", name, value);
}

constexpr const char* kFormats[] = {"banner", "interstitial", "rewarded"};

}  // namespace

// The player's clock: a day and the seconds into it.
struct PlayerStream::Clock {
  std::string day;
  int seconds = 0;
  std::string Stamp() const {
    // 45296 seconds give 12:34:56. The hour wraps at 24 but the day text stays as it is.
    return fmt::format("{}T{:02}:{:02}:{:02}.000Z", day, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
  }
};

std::uint64_t PlayerStream::Next() {
  // The state only steps by a fixed odd number; the shifts and multiplications scramble the copy
  // that is returned.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

PlayerStream::PlayerStream(std::uint64_t seed, int player, const std::string& firstDay, int days)
    : state_(seed * 0x100000001b3ull + static_cast<std::uint64_t>(player)) {
  install_ = fmt::format("{:016x}{:016x}", Next(), Next());
  // These values stand for whatever part of firstDay sscanf cannot read.
  int y = 2026, m = 12, d = 1;
  std::sscanf(firstDay.c_str(), "%d-%d-%d", &y, &m, &d);
  const std::int64_t start = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + Below(days);
  // Most players come back less and less; a few stay.
  for (int day = 0; day < 14; ++day) {
    // Chance() stays below 1, so day 0 is always played; day 7 stands out at 0.25 against 0.15 for
    // its neighbours.
    const double chance = day == 0 ? 1.0 : day == 1 ? 0.45 : day == 7 ? 0.25 : 0.15;
    if (Chance() >= chance) continue;
    // The day starts between 08:00:00 and 17:59:59. Both sessions share this clock, so the second
    // follows the first.
    Clock clock{DateText(start + day), 8 * 3600 + Below(10 * 3600)};
    const int sessions = 1 + Below(2);
    for (int s = 0; s < sessions; ++s) Session(clock, s == 0, day == 0 && s == 0);
  }
}

void PlayerStream::Event(Clock& clock, const std::string& name, const std::string& params) {
  // At least one second passes, so two events of a day never share a time.
  clock.seconds += 1 + Below(20);
  lines_.push_back(fmt::format(R"({{"time":"{}","install":"{}","seq":{},"event":"{}","params":[{}]}})",
                               clock.Stamp(), install_, ++seq_, name, params));
}

void PlayerStream::Session(Clock& clock, bool firstOfDay, bool installDay) {
  ++sessions_;
  Event(clock, "app_open", "");
  // The session counter rides on the play-day event.
  if (firstOfDay)
    Event(clock, "install_day", Int("count", sessions_) + "," + Int("day_count", sessions_));
  else
    Event(clock, "gameplay", Int("count", sessions_) + "," + Int("gplay_count", sessions_));
  // Written without Event, so it keeps the time of the event before it but still takes the next
  // sequence number.
  lines_.push_back(fmt::format(R"({{"time":"{}","install":"{}","seq":{},"user_property":"session_count","value":"{}"}})",
                               clock.Stamp(), install_, ++seq_, sessions_));
  if (installDay) Event(clock, "quality_preset", Text("preset", Chance() < 0.7 ? "high" : "low"));
  const bool synced = Chance() < 0.93;
  Event(clock, "design_data_sync", Text("result", synced ? "ok" : "failed") +
                                       (synced ? "" : "," + Text("detail", "the feed did not answer")));
  if (Chance() < 0.1) {
    Event(clock, "No_Internet_Panel", Text("No_Internet", "retry"));
  }
  Event(clock, "menu_shown", "");
  Event(clock, "ad_request", Text("format", "banner"));
  if (Chance() < 0.8) Event(clock, "ad_fill", Text("format", "banner"));
  if (Chance() < 0.2) Event(clock, "Setting_Gear", Text("Gear", Chance() < 0.5 ? "auto" : "manual"));
  const int levels = Chance() < 0.85 ? 1 + Below(4) : 0;
  for (int i = 0; i < levels; ++i) Level(clock);
  if (Chance() < 0.15) {
    const int car = 1 + Below(2);
    const int price = car == 1 ? 500 : 1500;
    // A failed attempt is still logged, with success 0, and costs nothing, so the balance never
    // goes negative. A level earns at most 240 coins, so the 500 car takes three levels or more.
    const bool success = coins_ >= price;
    if (success) coins_ -= price;
    Event(clock, "car_purchase", Int("car", car) + "," + Int("price", price) + "," +
                                     Text("where", Chance() < 0.7 ? "menu" : "offer") + "," + Int("success", success));
  }
  if (Chance() < 0.05) Event(clock, "Exit_Panel", Text("Exit", "yes"));
}

void PlayerStream::Level(Clock& clock) {
  const int car = Below(3);
  const int mode = 1 + Below(2);
  const std::string carMode = Int("car", car) + "," + Int("mode", mode);
  Event(clock, "screen_button_tap", Text("Level", std::to_string(mode)));
  Event(clock, "level_start", carMode);
  const int checkpoints = Below(7);
  for (int c = 1; c <= checkpoints; ++c) Event(clock, "level_checkpoint", carMode + "," + Int("checkpoint", c));
  // One roll settles the crash event, the end kind and the time left, so they always agree.
  const double roll = Chance();
  const char* kind = roll < 0.25 ? "crash" : mode == 1 ? "time_up" : "fuel_over";
  if (roll < 0.25) Event(clock, "car_destroyed", carMode + "," + Int("crashes", 5));
  coins_ += 40 * checkpoints;
  Event(clock, "level_end", carMode + "," + Text("kind", kind) + "," + Double("left", roll < 0.25 ? 12.5 : 0.0) +
                                "," + Int("coins", 40 * checkpoints));
  // Index 1 or 2 skips the banner, which Session requests itself.
  const char* format = kFormats[1 + Below(2)];
  Event(clock, "ad_request", Text("format", format));
  if (Chance() < 0.7) {
    Event(clock, "ad_fill", Text("format", format));
    Event(clock, "ad_show", Text("format", format));
    // The second draw happens only for the rewarded format. The reward comes before the close, and
    // the continue after it.
    const bool rewarded = std::string_view(format) == "rewarded" && Chance() < 0.8;
    if (rewarded) Event(clock, "ad_reward", Text("format", format));
    Event(clock, "ad_close", Text("format", format));
    if (rewarded) Event(clock, "level_continue", carMode + "," + Text("which", kind));
  }
  if (Chance() < 0.3) Event(clock, "Pause_Panel_Home", Text("Home", "tap"));
}

}  // namespace flycar::tools
