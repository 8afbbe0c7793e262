#include "game/state/FirstRun.h"

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsTransaction.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

// The defaults and their marker land together: a marker saved without car 0's lock would leave
// the player without a car for good.
bool RunFirstInstallInitialisation() {
  if (Settings::GetInt(keys::FirstTimeInstall) != 0) return false;
  SettingsTransaction defaults;
  defaults.SetInt(keys::TotalMoney, 0)
      .SetInt(keys::CarLockKey(0), 1)
      .SetInt(keys::FirstTimeInstall, keys::kFirstInstallDone);
  if (defaults.Commit()) return true;
  // Without the marker the next start tries again; car 0 stays drivable for this run.
  Log::Error("first install: the defaults could not be saved; they are written again at the next start");
  Settings::SetInt(keys::CarLockKey(0), 1);
  return false;
}

bool RunFirstRunSoundDefault() {
  if (Settings::GetInt(keys::SoundDefaultWritten) != 0) return false;
  SettingsTransaction sound;
  sound.SetInt(keys::Sound, 1).SetInt(keys::SoundDefaultWritten, keys::kSoundDefaultDone);
  if (sound.Commit()) return true;
  Log::Error("first run: the sound default could not be saved; it is written again at the next start");
  Settings::SetInt(keys::Sound, 1);  // sound on for this run all the same
  return false;
}

}  // namespace flycar
