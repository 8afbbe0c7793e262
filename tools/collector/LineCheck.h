#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace flycar::tools {

// One line of a batch that fits the event catalogue, in the form the stores keep.
struct CheckedEvent {
  std::string install;   // pseudonymous install id
  std::int64_t seq = 0;  // the install's sequence number of the line (from 1)
  std::string time;      // the game's UTC time stamp, "2026-12-23T07:00:00.000Z"
  std::string day;       // its date, "2026-12-23"
  std::string name;      // event name, or the user property's name
  bool property = false; // a user property change rather than an event
  std::string params;    // parameters as one compact JSON object ({"car":1}); {"value":...} for a property
};

// Checks one JSON line from the game against the event catalogue: the install id and sequence
// number, the time stamp, a known event with known parameter names of the right types, or a
// known user property. False with the reason when the line does not fit.
bool CheckLine(std::string_view line, CheckedEvent& out, std::string& reason);

}  // namespace flycar::tools
