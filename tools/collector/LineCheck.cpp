/*
 * Turns one line of JSON text into a CheckedEvent or a reason for refusing it. The fields common
 * to both kinds of line are checked first, then the line goes down the event path or the user
 * property path, where names and value types are held against the catalogue. The output is filled
 * along the way, so it is complete only when CheckLine returns true.
 */
#include "tools/collector/LineCheck.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "game/analytics/catalogue/EventCatalogue.h"

namespace flycar::tools {
namespace {

using nlohmann::json;
namespace cat = flycar::catalogue;

bool ValidInstall(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// "YYYY-MM-DDTHH:MM:SS" followed by optional fractions and "Z".
bool ValidTime(const std::string& t) {
  constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
  // The pattern has 19 characters, so with the final Z the shortest time is 20, as in
  // "2026-12-01T07:00:00Z". This test also keeps the indexing below in range.
  if (t.size() < pattern.size() + 1 || t.size() > 40 || t.back() != 'Z') return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool digit = t[i] >= '0' && t[i] <= '9';
    // A 'd' in the pattern stands for a digit; other characters must match exactly.
    if (pattern[i] == 'd' ? !digit : t[i] != pattern[i]) return false;
  }
  const int month = (t[5] - '0') * 10 + (t[6] - '0');
  const int day = (t[8] - '0') * 10 + (t[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The catalogue entry for a parameter of an event: the event's own, or one that rides along.
const cat::Entry* FindParameter(std::span<const cat::Entry> entries, const std::string& name) {
  // The event's own entries come first, so their kind wins over a ride-along parameter of the same
  // name. Entries with an empty parameter are skipped, or a parameter named "" would match them.
  for (const cat::Entry& e : entries)
    if (!e.parameter.empty() && e.parameter == name) return &e;
  for (const cat::Entry& e : cat::Entries())
    if (e.ridesAlong && e.parameter == name) return &e;
  return nullptr;
}

bool CheckValue(const cat::Entry& entry, const std::string& type, const json& value, std::string& reason) {
  bool fits = false;
  switch (entry.kind) {
    // The declared type and the JSON value must both agree: 2 fits an int, while 2.0 is parsed as
    // a floating-point number and does not.
    case cat::ParamKind::Int: fits = type == "int" && value.is_number_integer(); break;
    case cat::ParamKind::Double:
      // Not-a-number and infinities are written as null.
      fits = type == "double" && (value.is_number() || value.is_null());
      break;
    case cat::ParamKind::Text:
      // A text without a value arrives as type "absent" with null.
      fits = (type == "text" && value.is_string()) || (type == "absent" && value.is_null());
      break;
  }
  if (!fits)
    reason = "parameter \"" + std::string(entry.parameter) + "\" of \"" + std::string(entry.event) +
             "\" must be " + std::string(cat::KindName(entry.kind)) + ", not " + type + " " + value.dump();
  return fits;
}

// CheckLine has already made sure that "event" is there and is a string; indexing a const object
// by a missing key is undefined.
bool CheckEvent(const json& line, CheckedEvent& out, std::string& reason) {
  const std::string& name = line["event"].get_ref<const std::string&>();
  const std::span<const cat::Entry> entries = cat::EntriesOf(name);
  if (entries.empty()) {
    reason = "unknown event \"" + name + "\"";
    return false;
  }
  const auto params = line.find("params");
  if (params == line.end() || !params->is_array()) {
    reason = "\"params\" must be an array";
    return false;
  }
  // Reshapes the array into an object keyed by name and drops the type:
  // [{"name":"car","type":"int","value":1}] becomes {"car":1}. An empty array gives {}, and a
  // repeated name keeps its last value. One bad parameter refuses the whole event.
  json stored = json::object();
  for (const json& p : *params) {
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("type") ||
        !p["type"].is_string() || !p.contains("value")) {
      reason = "a parameter must have a name, a type and a value";
      return false;
    }
    const std::string& pname = p["name"].get_ref<const std::string&>();
    const cat::Entry* entry = FindParameter(entries, pname);
    if (!entry) {
      reason = "event \"" + name + "\" has no parameter \"" + pname + "\"";
      return false;
    }
    if (!CheckValue(*entry, p["type"].get_ref<const std::string&>(), p["value"], reason)) return false;
    stored[pname] = p["value"];
  }
  out.name = name;
  out.property = false;
  out.params = stored.dump();
  return true;
}

// Expects "user_property" to be a string, as CheckLine ensures. The value is wrapped as
// {"value":...}, so params holds a JSON object for both kinds of line.
bool CheckProperty(const json& line, CheckedEvent& out, std::string& reason) {
  const std::string& name = line["user_property"].get_ref<const std::string&>();
  const auto known = cat::UserProperties();
  if (std::find(known.begin(), known.end(), name) == known.end()) {
    reason = "unknown user property \"" + name + "\"";
    return false;
  }
  const auto value = line.find("value");
  if (value == line.end() || !(value->is_string() || value->is_null())) {
    reason = "a user property's value must be a text or null";
    return false;
  }
  out.name = name;
  out.property = true;
  out.params = json{{"value", *value}}.dump();
  return true;
}

}  // namespace

bool CheckLine(std::string_view text, CheckedEvent& out, std::string& reason) {
  // The last argument turns exceptions off; broken text yields a discarded value instead.
  json line = json::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  const auto install = line.find("install");
  const auto seq = line.find("seq");
  const auto time = line.find("time");
  if (install == line.end() || !install->is_string() || !ValidInstall(install->get_ref<const std::string&>())) {
    reason = "no valid install id";
    return false;
  }
  // An unsigned number too large for int64 turns negative in the conversion, so it is refused here
  // as well.
  if (seq == line.end() || !seq->is_number_integer() || seq->get<std::int64_t>() < 1) {
    reason = "no valid sequence number";
    return false;
  }
  if (time == line.end() || !time->is_string() || !ValidTime(time->get_ref<const std::string&>())) {
    reason = "no valid UTC time stamp";
    return false;
  }
  out.install = install->get<std::string>();
  out.seq = seq->get<std::int64_t>();
  out.time = time->get<std::string>();
  out.day = out.time.substr(0, 10);
  // line is not const, so indexing a missing key would insert it; contains has to come first.
  const bool isEvent = line.contains("event") && line["event"].is_string();
  const bool isProperty = line.contains("user_property") && line["user_property"].is_string();
  // Equal flags mean the line has both keys or neither. A key whose value is not a string counts
  // as missing.
  if (isEvent == isProperty) {
    reason = "a line is either an event or a user property";
    return false;
  }
  return isEvent ? CheckEvent(line, out, reason) : CheckProperty(line, out, reason);
}

}  // namespace flycar::tools
