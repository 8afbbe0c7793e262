#include "game/deployment/Deployment.h"

#include <toml++/toml.h>

#include "engine/GameLoop.h"
#include "engine/Http.h"
#include "engine/Log.h"

namespace flycar {

namespace {

// The settings of the run: the defaults, then --deployment FILE, then --ca-file; the CA file is
// handed to Http at once.
Deployment FromRunOptions() {
  Deployment deployment;
  const RunOptions& options = CurrentRunOptions();
  if (!options.deploymentFile.empty()) {
    if (deployment.LoadToml(options.deploymentFile))
      Log::Info("deployment from {}: {}", options.deploymentFile.string(), deployment.Describe());
    else
      Log::Error("the deployment file {} was not used; the built-in deployment applies",
                 options.deploymentFile.string());
  }
  if (!options.caFile.empty()) deployment.caFile = options.caFile;
  return deployment;
}

void Apply(const Deployment& deployment) {
  if (!deployment.caFile.empty()) Http::SetCaFile(deployment.caFile);
}

Deployment& Live() {
  static Deployment deployment = [] {
    Deployment fromOptions = FromRunOptions();
    Apply(fromOptions);
    return fromOptions;
  }();
  return deployment;
}

std::string Origin(const std::string& host) {
  if (host.starts_with("http://") || host.starts_with("https://")) {
    std::string origin = host;
    while (origin.ends_with('/')) origin.pop_back();
    return origin;
  }
  return "https://" + host;
}

}  // namespace

std::string Deployment::applink() const {
  return "https://" + storeHost + "/store/apps/details?id=" + applicationId;
}

std::string Deployment::developerLink() const {
  return "https://" + storeHost + "/store/apps/developer?id=" + developerId;
}

AdsConfig Deployment::AdsSettings() const {
  AdsConfig config;
  config.source = adServer;
  config.loadDelay = adLoadDelay;
  config.fill = adFill;
  auto formats = [](const std::string& list, std::array<bool, kAdFormatCount>& out) {
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
      out[static_cast<std::size_t>(f)] = list.find(AdFormatName(f)) != std::string::npos;
  };
  formats(adLoadFailures, config.failLoads);
  formats(adShowFailures, config.failShows);
  return config;
}

std::string Deployment::FeedOrigin() const { return Origin(feedHost); }

std::string Deployment::WorksheetQuery() const {
  return FeedOrigin() + "/feeds/worksheets/{0}/public/full";
}

std::string Deployment::PromotionUrl() const {
  return Origin(promotionHost) + "/spreadsheets/d/e/" + promotionSpreadsheetId + "/pub?output=tsv";
}

std::string Deployment::Mask(std::string_view secret) {
  if (secret.empty()) return "(none)";
  const std::size_t shown = secret.size() >= 8 ? 2 : 0;
  return std::string(secret.size() - shown, '*') + std::string(secret.substr(secret.size() - shown));
}

std::string Deployment::Describe() const {
  return "feed " + FeedOrigin() + ", catalogue " + catalogueSpreadsheetId + ", promotion " +
         PromotionUrl() + ", store " + applink() + ", collector " +
         (analyticsCollector.empty() ? std::string("(none)") : analyticsCollector) +
         ", CA file " + (caFile.empty() ? std::string("(system)") : caFile.string()) +
         ", ad key " + Mask(adAppKey) + ", ads from " + (adServer.empty() ? std::string("the built-in creatives") : adServer);
}

bool Deployment::LoadToml(const std::filesystem::path& file) {
  toml::table table;
  try {
    table = toml::parse_file(file.string());
  } catch (const toml::parse_error& e) {
    Log::Error("cannot read the deployment file {}: {}", file.string(), e.description());
    return false;
  }
  Deployment next = *this;
  struct Field {
    const char* key;
    std::string* value;
  };
  std::string caFileText = caFile.string();
  const Field fields[] = {
      {"feedHost", &next.feedHost},
      {"catalogueSpreadsheetId", &next.catalogueSpreadsheetId},
      {"promotionHost", &next.promotionHost},
      {"promotionSpreadsheetId", &next.promotionSpreadsheetId},
      {"caFile", &caFileText},
      {"storeHost", &next.storeHost},
      {"applicationId", &next.applicationId},
      {"developerId", &next.developerId},
      {"analyticsCollector", &next.analyticsCollector},
      {"adAppKey", &next.adAppKey},
      {"adServer", &next.adServer},
      {"adLoadFailures", &next.adLoadFailures},
      {"adShowFailures", &next.adShowFailures},
  };
  struct Number {
    const char* key;
    double* value;
    double min, max;
  };
  const Number numbers[] = {{"adLoadDelay", &next.adLoadDelay, 0.0, 60.0}, {"adFill", &next.adFill, 0.0, 1.0}};
  for (const auto& [key, node] : table) {
    const Number* number = nullptr;
    for (const Number& n : numbers)
      if (key.str() == n.key) number = &n;
    if (number) {
      const std::optional<double> v = node.value<double>();
      if (!v || !(*v >= number->min && *v <= number->max)) {
        Log::Error("the deployment file {}: {} must be a number from {} to {}", file.string(), key.str(),
                   number->min, number->max);
        return false;
      }
      *number->value = *v;
      continue;
    }
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (key.str() == f.key) field = &f;
    if (!field) {
      Log::Warning("the deployment file {} has an unknown key {}", file.string(), key.str());
      continue;
    }
    if (!node.is_string()) {
      Log::Error("the deployment file {}: {} must be a string", file.string(), key.str());
      return false;
    }
    *field->value = node.as_string()->get();
  }
  next.caFile = caFileText;
  // A relative CA file is found beside the deployment file.
  if (!next.caFile.empty() && next.caFile.is_relative() && !caFileText.empty() &&
      table.contains("caFile"))
    next.caFile = file.parent_path() / next.caFile;
  *this = std::move(next);
  return true;
}

const Deployment& Deployment::Current() { return Live(); }
void Deployment::SetCurrent(Deployment deployment) {
  Live() = std::move(deployment);
  Apply(Live());
}
void Deployment::Reset() { Live() = Deployment(); }

}  // namespace flycar
