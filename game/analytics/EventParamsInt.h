#pragma once
#include <cstdint>
#include <string>

#include "game/analytics/EventParams.h"

namespace flycar {

// A catalogue record whose parameter is a 32-bit integer.
class EventParamsInt : public EventParams {
 public:
  using EventParams::EventParams;

  // "Event {EventName}, Param {ParameterName}, Value {Value in decimal}".
  std::string ToString() const;

  std::int32_t Value = 0;  // the value the next send of this record reports
};

}  // namespace flycar
