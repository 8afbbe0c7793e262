// The ad inventory parser on arbitrary text: an inventory within its caps or a refusal with a
// reason, never a fault, and never more nesting or size than it allows.
#include "Fuzz.h"
#include "plugins/ads/AdInventory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  fuzz::QuietLog();
  const std::string_view text = fuzz::Text(data, size);
  AdInventory inventory;
  std::string error;
  std::vector<std::string> warnings;
  if (!AdInventory::Parse(text, inventory, error, warnings)) {
    fuzz::Require(!error.empty(), "a refused inventory says why");
    return 0;
  }
  fuzz::Require(text.size() <= AdInventory::kMaxDocumentBytes, "an inventory over the size cap is refused");
  fuzz::Require(AdInventory::NestingDepth(text, AdInventory::kMaxDepth + 1) <= AdInventory::kMaxDepth,
                "an inventory nested past the cap is refused");
  fuzz::Require(inventory.creatives.size() <= AdInventory::kMaxCreatives, "at most the allowed creatives");
  for (const AdCreative& c : inventory.creatives) {
    fuzz::Require(c.title.size() <= AdInventory::kMaxText && c.click.size() <= AdInventory::kMaxText,
                  "texts within their cap");
    fuzz::Require(AdInventory::IsPlainFileName(c.picture) || c.picture.starts_with("http://") ||
                      c.picture.starts_with("https://"),
                  "a picture is a plain file name or a web address");
    if (c.format == AdFormat::Rewarded) fuzz::Require(c.seconds >= 1.0 && c.seconds <= 120.0, "a video lasts 1 to 120 s");
  }
  return 0;
}
