/*
 * Turns an inventory document into a checked list of creatives. Parse refuses the whole document
 * for its size, nesting or basic shape, in that order, and only then walks the entries, where a
 * bad one costs itself and a warning. NestingDepth and IsPlainFileName are helpers without state,
 * and the output list is written only on success, so a caller keeps its earlier list after a
 * refusal.
 */
#include "plugins/ads/AdInventory.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace flycar {

const char* AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
  }
  return "?";
}

// With no slash, backslash or colon allowed and no leading dot, a name cannot step out of the
// folder it is joined to; ".." fails on its first character. The cast matters because isalnum is
// undefined for negative char values.
bool AdInventory::IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  });
}

std::size_t AdInventory::Count(AdFormat format) const {
  return static_cast<std::size_t>(
      std::count_if(creatives.begin(), creatives.end(), [format](const AdCreative& c) { return c.format == format; }));
}

// Scans characters without building a tree: {"a":["]"]} gives 2, as the bracket inside the string
// is skipped. Surplus closing brackets do not take the depth below zero.
int AdInventory::NestingDepth(std::string_view document, int stop) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : document) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest >= stop) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

namespace {

// A string member, "" when absent or not a string; false when it is too long.
bool Text(const nlohmann::json& entry, const char* key, std::string& out) {
  out.clear();
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return true;
  out = it->get<std::string>();
  return out.size() <= AdInventory::kMaxText;
}

bool IsWebAddress(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

}  // namespace

bool AdInventory::Parse(std::string_view document, AdInventory& out, std::string& error,
                        std::vector<std::string>& warnings) {
  if (document.size() > kMaxDocumentBytes) {
    error = "the inventory is " + std::to_string(document.size()) + " bytes, more than the " +
            std::to_string(kMaxDocumentBytes) + " allowed";
    return false;
  }
  // Counting up to 33 is enough to see that 32 is exceeded, so the scan ends there.
  if (NestingDepth(document, kMaxDepth + 1) > kMaxDepth) {
    error = "the inventory nests deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  const nlohmann::json doc = nlohmann::json::parse(document, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the inventory is not a JSON object";
    return false;
  }
  auto list = doc.find("creatives");
  if (list == doc.end() || !list->is_array()) {
    error = "the inventory has no \"creatives\" list";
    return false;
  }
  AdInventory result;
  std::size_t index = 0;
  for (const auto& entry : *list) {
    // The index starts at 1 and counts skipped entries too, so warnings and made-up ids point at
    // the place in the list.
    ++index;
    // Accepted creatives are counted, not entries, so skipped ones use up none of the 64 places.
    if (result.creatives.size() == kMaxCreatives) {
      warnings.push_back("more than " + std::to_string(kMaxCreatives) + " creatives; the rest are ignored");
      break;
    }
    if (!entry.is_object()) {
      warnings.push_back("entry " + std::to_string(index) + " is not an object");
      continue;
    }
    AdCreative c;
    std::string format;
    if (!Text(entry, "format", format) || !Text(entry, "id", c.id) || !Text(entry, "title", c.title) ||
        !Text(entry, "picture", c.picture) || !Text(entry, "click", c.click)) {
      warnings.push_back("entry " + std::to_string(index) + " has a text longer than " + std::to_string(kMaxText));
      continue;
    }
    if (c.id.empty()) c.id = "creative-" + std::to_string(index);
    if (format == "banner") c.format = AdFormat::Banner;
    else if (format == "interstitial") c.format = AdFormat::Interstitial;
    else if (format == "rewarded") c.format = AdFormat::Rewarded;
    else {
      warnings.push_back(c.id + ": unknown format \"" + format + "\"");
      continue;
    }
    if (!IsPlainFileName(c.picture) && !IsWebAddress(c.picture)) {
      warnings.push_back(c.id + ": the picture must be a plain file name or an http(s) address");
      continue;
    }
    if (c.format == AdFormat::Rewarded) {
      auto seconds = entry.find("seconds");
      c.seconds = seconds != entry.end() && seconds->is_number() ? seconds->get<double>() : 0.0;
      // A missing or non-numeric length became 0 and fails here. The test is negated so that NaN
      // would fail too.
      if (!(c.seconds >= 1.0 && c.seconds <= 120.0)) {
        warnings.push_back(c.id + ": a video lasts 1 to 120 seconds");
        continue;
      }
      if (auto reward = entry.find("reward"); reward != entry.end() && reward->is_object()) {
        std::string name;
        // A missing, empty or overlong name keeps the reward's default and draws no warning.
        if (Text(*reward, "name", name) && !name.empty()) c.reward.rewardName = name;
        // Whole amounts are held between 0 and 1,000,000, so -5 becomes 0; 1.5 is no integer and
        // leaves the default.
        if (auto amount = reward->find("amount"); amount != reward->end() && amount->is_number_integer())
          c.reward.rewardAmount = static_cast<int>(std::clamp<long long>(amount->get<long long>(), 0, 1'000'000));
      }
    }
    result.creatives.push_back(std::move(c));
  }
  out = std::move(result);
  return true;
}

}  // namespace flycar
