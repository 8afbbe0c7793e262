/*
 * Renders the three kinds of record as one line of text, each turning its value into text for a
 * shared helper that adds the names.
 */
#include <fmt/format.h>

#include "engine/Culture.h"
#include "game/analytics/EventParamsFloat.h"
#include "game/analytics/EventParamsInt.h"
#include "game/analytics/EventParamsString.h"

namespace flycar {
namespace {

std::string Describe(const EventParams& record, std::string_view value) {
  return fmt::format("Event {}, Param {}, Value {}", record.EventName, record.ParameterName, value);
}

}  // namespace

// The temporary text outlives the call, so the view Describe takes stays valid.
std::string EventParamsInt::ToString() const { return Describe(*this, std::to_string(Value)); }

std::string EventParamsFloat::ToString() const { return Describe(*this, Culture::FormatFloat(Value)); }

std::string EventParamsString::ToString() const { return Describe(*this, Value.value_or("")); }

}  // namespace flycar
