#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flycar {

// A local calendar date and time of day (proleptic Gregorian, no time zone).
struct DateTime {
  int year = 1;    // 1..9999
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59

  // The earliest representable date, 1 January of the year 1, 00:00.
  static DateTime Min() { return {}; }
  // Days since 1 January of the year 1 (that day is 0).
  std::int64_t DayNumber() const;
  // Seconds since 1 January of the year 1, 00:00.
  std::int64_t TotalSeconds() const;
  // The date alone, at 00:00.
  DateTime Date() const { return {year, month, day, 0, 0, 0}; }
  // Whole days from `earlier` to this, truncated toward zero (negative when earlier is later).
  std::int64_t WholeDaysSince(const DateTime& earlier) const;
  // Whether the fields name a real day and time.
  bool Valid() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Culture-aware text, number and date handling on ICU. The current culture comes from a
// setting (SetCurrent) or else from LC_ALL, LC_MESSAGES or LANG, in that order, else "en_US".
// Every call is safe with any input: a text that does not parse gives an empty optional.
class Culture {
 public:
  // The current culture's name in ICU form, e.g. "en_US", "tr_TR", "de_DE".
  static std::string Current();
  // Sets the culture ("tr-TR", "de_DE.UTF-8" and "C" are accepted); "" returns to the environment.
  static void SetCurrent(std::string_view name);
  // The culture the environment names (LC_ALL, LC_MESSAGES, LANG), "en_US" when none does.
  static std::string FromEnvironment();

  // Lower-cases UTF-8 text with the current culture's rules (Turkish "I" → "ı", "İ" → "i").
  static std::string ToLower(std::string_view text);

  // A 32-bit integer: white space around it and a leading sign allowed, nothing else.
  static std::optional<std::int32_t> ParseInt(std::string_view text);
  // A single-precision float: white space around it, a leading sign, the culture's decimal and
  // group separators and an exponent allowed; out of range or malformed text gives nothing.
  static std::optional<float> ParseFloat(std::string_view text);

  // The general number format of the current culture: plain digits with the culture's minus
  // sign, no group separators (an integer) / the shortest digits that give the number back,
  // written out in full while the decimal point falls within 15 digits (7 for a single-precision
  // float, or the digits' own count when larger) and at most 4 places after the point goes
  // before the first digit, in scientific form ("1E+15", "1.5E-05") otherwise.
  static std::string FormatNumber(std::int64_t value);
  static std::string FormatNumber(double value);
  static std::string FormatFloat(float value);

  // The current culture's short date text of the date (no time part), e.g. "12/23/2026".
  static std::string FormatShortDate(const DateTime& date);
  // Parses a short date text of the current culture (white space around it allowed); the result
  // is that date at 00:00. Nothing when the text is not a date of this culture.
  static std::optional<DateTime> ParseShortDate(std::string_view text);

  // The local date and time now, from the system clock unless a fixed clock is set (tests).
  static DateTime LocalNow();
  // Fixes the clock LocalNow reads; nothing returns to the system clock.
  static void SetFixedNow(std::optional<DateTime> now);
};

}  // namespace flycar
