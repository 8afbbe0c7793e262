#pragma once
#include <optional>
#include <string>

#include "game/analytics/EventParams.h"

namespace flycar {

// A catalogue record whose parameter is a text that may be absent.
class EventParamsString : public EventParams {
 public:
  using EventParams::EventParams;

  // "Event {EventName}, Param {ParameterName}, Value {Value}"; an absent value writes nothing.
  std::string ToString() const;

  std::optional<std::string> Value;  // the value the next send of this record reports
};

}  // namespace flycar
