#pragma once
#include <string>
#include <string_view>

namespace flycar::keys {

// Every key the game keeps in the settings store, spelled once. Integers read 0 and strings ""
// until written; the game uses those defaults as its "not yet set" markers.

// 123456 once the first-install initialisation has run.
inline constexpr std::string_view FirstTimeInstall = "FirstTimeInstall";
// The player's coin balance.
inline constexpr std::string_view TotalMoney = "VireoTotal_Money";
// Prefix of the per-car lock keys: "CarLock0", "CarLock1", ...; 1 means unlocked.
inline constexpr std::string_view CarLockPrefix = "CarLock";
// Index of the car the next level uses.
inline constexpr std::string_view UserCar = "UserCar";
// Game mode of the next level: 1 countdown, 2 fuel gauge, anything else neither.
inline constexpr std::string_view Mode = "Mode";
// Scene the loading scene loads next.
inline constexpr std::string_view SceneName = "SceneName";
// 0 until the first checkpoint of the current level was scored, then 123456.
inline constexpr std::string_view FirstTime = "FirstTime";
// Sound on (1) or off (0).
inline constexpr std::string_view Sound = "Flying_Game_Sound";
// The music's and the effects' volumes in percent (0..100; 100 until the player changes them).
inline constexpr std::string_view MusicVolume = "MusicVolume";
inline constexpr std::string_view EffectsVolume = "EffectsVolume";
// The interface's language: "en", "de", "es", or "" for the system's.
inline constexpr std::string_view Language = "Language";
// 100 once the first-run sound default has been written.
inline constexpr std::string_view SoundDefaultWritten = "Zombie";
// 10 once the player used the menu's rate button.
inline constexpr std::string_view RateUs = "RateUs";
// 1 while the fly button has armed flight.
inline constexpr std::string_view Plane = "plane";
// Short date text of the last play day the analytics counted.
inline constexpr std::string_view LastPlayed = "LastPlayed";

// The lock key of a car index, "CarLock" followed by the index in decimal.
inline std::string CarLockKey(int carIndex) { return std::string(CarLockPrefix) + std::to_string(carIndex); }

// Marker values written by the first-run steps and the per-level checkpoint marker.
inline constexpr int kFirstInstallDone = 123456;
inline constexpr int kSoundDefaultDone = 100;
inline constexpr int kFirstCheckpointScored = 123456;
inline constexpr int kRateUsUsed = 10;

}  // namespace flycar::keys
