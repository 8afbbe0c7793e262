#include "plugins/ads/AdOverlayView.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace flycar {

void AdOverlayView::DumpState(nlohmann::json& out) const {
  out["format"] = AdFormatName(format);
  out["creative"] = creative;
  if (!instanceId.empty()) out["instanceId"] = instanceId;
  out["elapsed"] = std::round(elapsed * 1000.0) / 1000.0;
  if (format == AdFormat::Rewarded) {
    out["length"] = length;
    out["ended"] = ended;
  }
  if (format != AdFormat::Banner) out["closeShown"] = closeShown;
}

}  // namespace flycar
