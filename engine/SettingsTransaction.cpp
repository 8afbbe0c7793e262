/*
 * Collects setting changes in a list, in call order, and hands them to the open store as one
 * all-or-nothing write.
 */
#include "engine/SettingsTransaction.h"

#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace flycar {

SettingsTransaction& SettingsTransaction::SetInt(std::string_view key, std::int32_t value) {
  changes_.push_back({std::string(key), value});
  return *this;
}

SettingsTransaction& SettingsTransaction::SetString(std::string_view key, std::string_view value) {
  changes_.push_back({std::string(key), std::string(value)});
  return *this;
}

bool SettingsTransaction::Commit() {
  // Emptying the list before the store check means a failed commit leaves nothing queued, so a
  // retry must collect its writes again.
  const std::vector<SettingsStore::Change> changes = std::exchange(changes_, {});
  SettingsStore* store = Settings::Current();
  if (!store) {
    Log::Error("settings: no store open; {} writes not saved", changes.size());
    return false;
  }
  return store->Write(changes);
}

}  // namespace flycar
