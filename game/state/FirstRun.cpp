#include "game/state/FirstRun.h"

#include "engine/Settings.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

bool RunFirstInstallInitialisation() {
  if (Settings::GetInt(keys::FirstTimeInstall) != 0) return false;
  Settings::SetInt(keys::TotalMoney, 0);
  Settings::SetInt(keys::FirstTimeInstall, keys::kFirstInstallDone);
  Settings::SetInt(keys::CarLockKey(0), 1);
  return true;
}

bool RunFirstRunSoundDefault() {
  if (Settings::GetInt(keys::SoundDefaultWritten) != 0) return false;
  Settings::SetInt(keys::Sound, 1);
  Settings::SetInt(keys::SoundDefaultWritten, keys::kSoundDefaultDone);
  return true;
}

}  // namespace flycar
