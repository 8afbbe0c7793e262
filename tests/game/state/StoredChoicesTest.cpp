#include <functional>
#include <string>
#include <variant>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "game/state/KeyBindings.h"
#include "game/state/StoredValue.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using StoredChoices = test::WorldTest;

// Every kind of stored choice: absent, in range, and damaged in each way a store can be (out of
// range, the wrong type, a value an older game wrote); a damaged one reads its default and
// says so in the log, a good one says nothing.
TEST_F(StoredChoices, ADamagedOrOutOfRangeValueFallsBackToItsDefaultWithALogLine) {
  using Stored = std::variant<std::monostate, int, std::string>;
  // The readers under test, each with its key.
  struct Reader {
    const char* key;
    std::function<std::string()> read;
  };
  const Reader percent{"MusicVolume", [] { return std::to_string(StoredValue::Number("MusicVolume", 0, 100, 100)); }};
  const Reader cap{"FrameCap", [] { return std::to_string(StoredValue::OneOf("FrameCap", {30, 60, 120, 144, 0}, 60)); }};
  const Reader vsync{"VSync", [] { return std::string(StoredValue::Switch("VSync", true) ? "on" : "off"); }};
  const Reader quality{"Quality", [] { return StoredValue::Text("Quality", {"auto", "low", "medium", "high"}, "auto"); }};
  struct Case {
    const char* what;
    const Reader& reader;
    Stored stored;
    std::string expected;
    bool warns;
  };
  const Case cases[] = {
      {"percent absent", percent, std::monostate{}, "100", false},
      {"percent at 0", percent, 0, "0", false},
      {"percent at 100", percent, 100, "100", false},
      {"percent over", percent, 101, "100", true},
      {"percent negative", percent, -5, "100", true},
      {"percent as text", percent, std::string("loud"), "100", true},
      {"cap unlimited", cap, 0, "0", false},
      {"cap 144", cap, 144, "144", false},
      {"cap not offered", cap, 75, "60", true},
      {"cap as text", cap, std::string("60"), "60", true},
      {"switch off", vsync, 0, "off", false},
      {"switch 2", vsync, 2, "on", true},
      {"switch as text", vsync, std::string("yes"), "on", true},
      {"text high", quality, std::string("high"), "high", false},
      {"text unknown", quality, std::string("ultra"), "auto", true},
      {"text empty", quality, std::string(""), "auto", true},
      {"text as number", quality, 3, "auto", true},
  };
  for (const Case& c : cases) {
    Settings::Current()->Reset();
    const char* key = c.reader.key;
    if (const int* n = std::get_if<int>(&c.stored)) Settings::SetInt(key, *n);
    if (const auto* t = std::get_if<std::string>(&c.stored)) Settings::SetString(key, *t);
    const std::string line = std::string("settings: ") + key + " reads";
    const int before = Log::Count(line);
    EXPECT_EQ(c.reader.read(), c.expected) << c.what;
    EXPECT_EQ(Log::Count(line) - before, c.warns ? 1 : 0) << c.what;
  }
}

TEST_F(StoredChoices, BindingsRoundTripAndADamagedBindingReadsItsDefault) {
  KeyBindings b = KeyBindings::Defaults();
  b.SetKey(Action::Gas, 0, static_cast<KeyPosition>(14));  // K
  b.SetKey(Action::Gas, 1, KeyPosition::None);
  b.SetPad(Action::Booster, static_cast<PadInput>(PadButton::RightShoulder));
  b.Save();
  EXPECT_EQ(KeyBindings::Load(), b);
  EXPECT_EQ(Settings::GetInt("Bind_Gas_Key1"), 14);
  EXPECT_EQ(Settings::GetInt("Bind_Booster_Pad"), static_cast<int>(PadButton::RightShoulder));

  Settings::SetInt("Bind_Fly_Key1", 9999);           // no such place
  Settings::SetString("Bind_Gear_Pad", "X");        // the wrong type
  Settings::SetInt("Bind_Home_Pad", 17);             // past the right trigger
  const KeyBindings loaded = KeyBindings::Load();
  const KeyBindings defaults = KeyBindings::Defaults();
  EXPECT_EQ(loaded.key(Action::Fly, 0), defaults.key(Action::Fly, 0));
  EXPECT_EQ(loaded.pad(Action::Gear), defaults.pad(Action::Gear));
  EXPECT_EQ(loaded.pad(Action::Home), defaults.pad(Action::Home));
  EXPECT_EQ(loaded.key(Action::Gas, 0), static_cast<KeyPosition>(14));  // the good ones stay
  EXPECT_GE(Log::Count("settings: Bind_Fly_Key1 reads 9999"), 1);
}

TEST_F(StoredChoices, ConflictsAreSharedInputsOfActionsUsedTogether) {
  KeyBindings b = KeyBindings::Defaults();
  for (int a = 0; a < KeyBindings::kActions; ++a)
    EXPECT_FALSE(b.Conflicts(static_cast<Action>(a))) << KeyBindings::Id(static_cast<Action>(a));
  // The booster on F, the fly key: both conflict, on that key only.
  b.SetKey(Action::Booster, 1, b.key(Action::Fly, 0));
  EXPECT_TRUE(b.Conflicts(Action::Booster));
  EXPECT_TRUE(b.Conflicts(Action::Fly, 0));
  EXPECT_FALSE(b.Conflicts(Action::Booster, 0));
  EXPECT_TRUE(b.Conflicts(Action::Booster, 1));
  // A pad button shared by gear and pause.
  b.SetPad(Action::Gear, b.pad(Action::Pause));
  EXPECT_TRUE(b.Conflicts(Action::Pause, 2));
  EXPECT_FALSE(b.Conflicts(Action::Pause, 0));
  // The flight stick shares the driving keys by default, but not with the buttons.
  b = KeyBindings::Defaults();
  b.SetKey(Action::StickUp, 1, b.key(Action::Home, 0));
  EXPECT_TRUE(b.Conflicts(Action::StickUp, 1));
  EXPECT_FALSE(b.Conflicts(Action::StickUp, 0));
}

}  // namespace
}  // namespace flycar
