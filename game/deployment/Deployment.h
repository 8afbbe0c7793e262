#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "plugins/ads/AdTypes.h"

namespace flycar {

// The deployment settings: where the game's services live and who the game is. Compiled-in
// defaults, overridden field by field by a TOML file (--deployment FILE). A host may carry a
// port ("127.0.0.1:8443"); a host written with "http://" in front is reached without TLS
// (local demos only), any other host over https.
struct Deployment {
  std::string feedHost = "spreadsheets.flycar.city";        // spreadsheet feed host
  std::string catalogueSpreadsheetId = "flycar-catalogue";  // spreadsheet of the "PlayStore" catalogue
  std::string promotionHost = "spreadsheets.flycar.city";   // host of the promotion record export
  std::string promotionSpreadsheetId = "flycar-promotion";  // spreadsheet of the promotion record
  std::filesystem::path caFile;                             // extra trusted certificates (PEM)
  std::string storeHost = "flycar.city";                    // store host of the store pages (the game's site)
  std::string applicationId = "city.flycar.game";           // this game's store application id
  std::string developerId = "Flycar+Games";                 // the maker's store developer id
  std::string analyticsCollector;                           // analytics upload address; "" = none
  std::string analyticsToken;                               // the collector's ingestion token (a secret)
  std::string adAppKey = "7c1e93b5";                        // ad SDK application key: 8 lowercase hex digits
  std::string adServer;          // ad server address (inventory.json beside the pictures); "" = built-in creatives
  double adLoadDelay = 1.0;      // seconds an ad load takes at least
  double adFill = 1.0;           // chance 0..1 that an ad load finds an ad
  std::string adLoadFailures;    // formats whose loads fail: "banner", "interstitial", "rewarded", comma-separated
  std::string adShowFailures;    // formats whose shows fail, the same way

  // The game's own store page: https://{storeHost}/store/apps/details?id={applicationId}.
  std::string applink() const;
  // The maker's store page: https://{storeHost}/store/apps/developer?id={developerId}.
  std::string developerLink() const;
  // The ad SDK's behaviour from the ad settings above.
  AdsConfig AdsSettings() const;
  // "https://{feedHost}" (or the host as written when it names its scheme).
  std::string FeedOrigin() const;
  // The worksheet feed address with "{0}" where the spreadsheet id goes.
  std::string WorksheetQuery() const;
  // The promotion record's tab-separated export address.
  std::string PromotionUrl() const;
  // A one-line description for the log; the ad key is masked.
  std::string Describe() const;
  // The key shown masked: its length and last two characters at most.
  static std::string Mask(std::string_view secret);

  // Overrides fields from a TOML file (keys as the field names above, numbers for adLoadDelay and
  // adFill; unknown keys are warned about; a leading byte-order mark is skipped). Only a regular
  // file of at most 64 KiB is read. False with an error line when the file is refused or cannot
  // be read or parsed (nothing changes).
  bool LoadToml(const std::filesystem::path& file);
  // The same, saying why in `error` instead of the log.
  bool LoadToml(const std::filesystem::path& file, std::string& error);
  // The same for text already read from `file` (relative CA files are found beside it).
  bool LoadTomlText(std::string_view text, const std::filesystem::path& file, std::string& error);

  // Makes the run's deployment at start: the defaults, then the file (when given), then the CA
  // file (when given). False with the reason when the file is missing, unreadable or invalid;
  // the game does not start then.
  static bool LoadForRun(const std::filesystem::path& file, const std::filesystem::path& caFile,
                         std::string& error);

  // The settings the running game uses.
  static const Deployment& Current();
  static void SetCurrent(Deployment deployment);
  // Back to the compiled-in defaults.
  static void Reset();
};

}  // namespace flycar
