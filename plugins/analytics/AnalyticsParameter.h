#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace flycar {

// The value of a text parameter that has none (written as JSON null).
struct AbsentText {
  friend bool operator==(AbsentText, AbsentText) = default;
};

// One typed parameter of an analytics event: a name and a 64-bit integer, a double, a text or
// an absent text.
struct AnalyticsParameter {
  using Value = std::variant<std::int64_t, double, std::string, AbsentText>;

  AnalyticsParameter(std::string name, std::int32_t value) : name(std::move(name)), value(std::int64_t{value}) {}
  AnalyticsParameter(std::string name, std::int64_t value) : name(std::move(name)), value(value) {}
  AnalyticsParameter(std::string name, double value) : name(std::move(name)), value(value) {}
  AnalyticsParameter(std::string name, const char* text) : name(std::move(name)), value(std::string(text)) {}
  AnalyticsParameter(std::string name, std::string text) : name(std::move(name)), value(std::move(text)) {}
  // An absent optional gives an absent text.
  AnalyticsParameter(std::string name, std::optional<std::string> text)
      : name(std::move(name)), value(text ? Value(std::move(*text)) : Value(AbsentText{})) {}

  std::string name;  // parameter name, sent as it stands
  Value value;       // parameter value with its type

  friend bool operator==(const AnalyticsParameter&, const AnalyticsParameter&) = default;
};

}  // namespace flycar
