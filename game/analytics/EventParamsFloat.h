#pragma once
#include <string>

#include "game/analytics/EventParams.h"

namespace flycar {

// A catalogue record whose parameter is a single-precision decimal.
class EventParamsFloat : public EventParams {
 public:
  using EventParams::EventParams;

  // "Event {EventName}, Param {ParameterName}, Value {Value}", the value in the current
  // culture's general number format for a float ("100000", "0.0001", "1E+07").
  std::string ToString() const;

  float Value = 0.0f;  // the value the next send of this record reports
};

}  // namespace flycar
