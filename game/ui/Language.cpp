/*
 * Resolves the interface's language from the override or the stored setting, then has Words load
 * it and the labels follow.
 */
#include "game/ui/Language.h"

#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "game/state/SettingsKeys.h"
#include "game/ui/TranslatedText.h"

namespace flycar {

std::string ApplyLanguage(std::string_view override) {
  std::string language(override);
  if (language.empty()) {
    language = Settings::GetString(keys::Language);
    // An override never reaches this check, which is how "xx" gets through to Words.
    if (language != "" && language != "en" && language != "de" && language != "es") {
      Log::Warning("settings: Language reads \"{}\", not en, de, es or empty; using the system's language", language);
      language.clear();
    }
  }
  const std::string spoken = Words::Use(language, Paths::FindContent("words"));
  // Must follow Words::Use, or the labels would be filled in the previous language.
  if (World* world = World::CurrentOrNull()) TranslatedText::ApplyAll(*world);
  return spoken;
}

}  // namespace flycar
