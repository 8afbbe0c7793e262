#include <charconv>

#include <fmt/format.h>

#include "engine/Culture.h"
#include "game/analytics/EventParamsFloat.h"
#include "game/analytics/EventParamsInt.h"
#include "game/analytics/EventParamsString.h"

namespace flycar {
namespace {

// The float's own shortest digits, in the culture's general format: 0.1f shows as "0.1",
// not as the digits of its double widening.
std::string FormatFloat(float value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  double shortest = value;
  if (ec == std::errc()) std::from_chars(buffer, end, shortest);
  return Culture::FormatNumber(shortest);
}

std::string Describe(const EventParams& record, std::string_view value) {
  return fmt::format("Event {}, Param {}, Value {}", record.EventName, record.ParameterName, value);
}

}  // namespace

std::string EventParamsInt::ToString() const { return Describe(*this, std::to_string(Value)); }

std::string EventParamsFloat::ToString() const { return Describe(*this, FormatFloat(Value)); }

std::string EventParamsString::ToString() const { return Describe(*this, Value.value_or("")); }

}  // namespace flycar
