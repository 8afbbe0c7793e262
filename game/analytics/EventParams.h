#pragma once
#include <string>

namespace flycar {

// One analytics event of the catalogue: the event's name and the name of its single parameter.
// The kinds EventParamsInt, EventParamsFloat and EventParamsString add the parameter's value;
// a plain record carries none and the analytics manager sends no parameter for it.
class EventParams {
 public:
  EventParams() = default;
  EventParams(std::string eventName, std::string parameterName)
      : EventName(std::move(eventName)), ParameterName(std::move(parameterName)) {}
  virtual ~EventParams() = default;
  EventParams(const EventParams&) = delete;
  EventParams& operator=(const EventParams&) = delete;

  std::string EventName;      // event name, sent as it stands
  std::string ParameterName;  // name of the event's parameter
};

}  // namespace flycar
