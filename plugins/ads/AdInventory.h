#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ads/AdTypes.h"

namespace flycar {

// One house creative: what it shows, where a tap leads and, for a video, how long it plays.
struct AdCreative {
  AdFormat format = AdFormat::Banner;
  std::string id;       // name in the inventory (log lines)
  std::string title;    // line of text drawn with the picture
  std::string picture;  // file name beside the inventory, or an http(s) address
  std::string click;    // click-through address, opened through the system browser
  double seconds = 0.0; // video length (rewarded only), seconds
  AdPlacement reward;   // the reward a video grants (rewarded only)
};

// The inventory document (JSON):
//   {"creatives": [{"format": "banner" | "interstitial" | "rewarded", "id": "...",
//     "title": "...", "picture": "name.png", "click": "https://...", "seconds": 15,
//     "reward": {"name": "Continue", "amount": 1}}, ...]}
// Outside input: at most kMaxDocumentBytes long and kMaxDepth levels of nesting (refused before
// any of it is parsed: a real inventory is a few KiB and four levels deep), at most kMaxCreatives entries, text fields capped, a picture is a plain file
// name (letters, digits, '.', '-', '_'; no leading dot) or an http(s) address, a video lasts
// 1 to 120 seconds. An entry that breaks a rule is skipped with a reason in `warnings`.
struct AdInventory {
  static constexpr std::size_t kMaxCreatives = 64;
  static constexpr std::size_t kMaxText = 512;
  static constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 20;
  static constexpr int kMaxDepth = 32;

  std::vector<AdCreative> creatives;

  // False with a reason in `error` when the document is no inventory at all.
  static bool Parse(std::string_view document, AdInventory& out, std::string& error,
                    std::vector<std::string>& warnings);
  // Deepest nesting of arrays and objects in a JSON text (strings skipped), counted up to
  // `stop` and no further.
  static int NestingDepth(std::string_view document, int stop);
  // Whether a picture reference is a plain file name of the inventory's folder.
  static bool IsPlainFileName(std::string_view name);
  // Number of creatives of a format.
  std::size_t Count(AdFormat format) const;
};

}  // namespace flycar
