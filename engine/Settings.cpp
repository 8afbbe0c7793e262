/*
 * Forwards static settings calls to one store held in a global pointer, with fallbacks for when
 * none is set.
 */
#include "engine/Settings.h"

#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace flycar {
namespace {
// Not owned: detach it with Use(nullptr) before the store is destroyed, or later calls would
// follow a dangling pointer.
SettingsStore* g_store = nullptr;
}

void Settings::Use(SettingsStore* store) { g_store = store; }
SettingsStore* Settings::Current() { return g_store; }

std::int32_t Settings::GetInt(std::string_view key) { return g_store ? g_store->GetInt(key) : 0; }

std::string Settings::GetString(std::string_view key) { return g_store ? g_store->GetString(key) : std::string(); }

bool Settings::SetInt(std::string_view key, std::int32_t value) {
  if (!g_store) {
    Log::Error("settings: no store open; '{}' = {} not saved", key, value);
    return false;
  }
  return g_store->SetInt(key, value);
}

bool Settings::SetString(std::string_view key, std::string_view value) {
  if (!g_store) {
    // Unlike SetInt, the message leaves out the value.
    Log::Error("settings: no store open; '{}' not saved", key);
    return false;
  }
  return g_store->SetString(key, value);
}

}  // namespace flycar
