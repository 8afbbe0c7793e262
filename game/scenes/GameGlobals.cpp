/*
 * Registers callbacks that write the state of the game's long-lived objects into the JSON of a
 * state dump. Registration reads none of that state: the lambdas look it up when they run, so a
 * dump shows the values of that moment. They test for absent objects before reading through them.
 */
#include "game/scenes/GameGlobals.h"

#include <nlohmann/json.hpp>

#include "engine/StateDump.h"
#include "engine/Words.h"
#include "engine/audio/AudioSource.h"
#include "game/ads/GoogleMobileAdsDemoScript.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/designdata/GameURL.h"
#include "game/startup/BGSound.h"
#include "plugins/analytics/AnalyticsApp.h"

namespace flycar {

void RegisterGameGlobals() {
  AddGlobalsHook("GoogleMobileAdsDemoScript", GoogleMobileAdsDemoScript::DumpGlobals);
  AddGlobalsHook("AnalyticsManager", [](nlohmann::json& g) {
    // A readiness check still running on the SDK's worker ends first, so two runs of the same
    // frames dump the same flag.
    AnalyticsApp::WaitIdle();
    auto& a = g["AnalyticsManager"] = nlohmann::json::object();
    a["instance"] = static_cast<bool>(AnalyticsManager::instance);
    a["IsFirebaseInitied"] = AnalyticsManager::IsFirebaseInitied.load();
    a["SessionCount"] = AnalyticsManager::SessionCount;
    a["InstallDays"] = AnalyticsManager::InstallDays;
    a["GameplayCount"] = AnalyticsManager::GameplayCount;
    a["queuedActions"] = AnalyticsManager::OnFirebaseInitedAction.size();
    // Without a manager or its catalogue the "catalogue" key is left out, while the analytics
    // fields above are already written.
    if (!AnalyticsManager::instance || !AnalyticsManager::instance->gameURL) return;
    const GameURL& catalogue = *AnalyticsManager::instance->gameURL;
    auto& c = g["catalogue"] = nlohmann::json::object();
    auto& games = c["games"] = nlohmann::json::array();
    // The names decide how many entries there are. With three names and two addresses, the third
    // entry gets an empty "url" instead of a read past the end.
    for (std::size_t i = 0; i < catalogue.gameName.size(); ++i)
      games.push_back({{"name", catalogue.gameName[i]},
                       {"url", i < catalogue.gameURL.size() ? catalogue.gameURL[i] : ""},
                       {"poster", i < catalogue.gameImageURL.size() ? catalogue.gameImageURL[i] : ""}});
    c["chosen"] = {{"name", catalogue.randomGameName},
                   {"url", catalogue.randomGameUrl},
                   {"posterLoaded", static_cast<bool>(catalogue.randomTexture)}};
  });
  AddGlobalsHook("BGSound", [](nlohmann::json& g) {
    auto& s = g["BGSound"] = nlohmann::json::object();
    const BGSound* sound = BGSound::Instance();
    s["instance"] = sound != nullptr;
    s["musicPlaying"] = sound && sound->BackgroundSound && sound->BackgroundSound->IsPlaying();
    // A missing instance or source gives volume 0 and not playing, so read "instance" too before
    // taking 0 for a muted track.
    s["musicVolume"] = sound && sound->BackgroundSound ? sound->BackgroundSound->volume : 0.0f;
  });
  AddGlobalsHook("Words", [](nlohmann::json& g) {
    g["words"] = {{"language", Words::Language()}, {"missing", Words::Missing()}};
  });
}

}  // namespace flycar
