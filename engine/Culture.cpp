#include "engine/Culture.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "engine/CivilDate.h"
#include "engine/Log.h"

namespace flycar {

// ---------------------------------------------------------------------------------------------
// DateTime

namespace {

const std::int64_t kEpochDayNumber = DaysFromCivil(1, 1, 1);  // 0001-01-01 from 1970-01-01

}  // namespace

std::int64_t DateTime::DayNumber() const {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
         kEpochDayNumber;
}

std::int64_t DateTime::TotalSeconds() const {
  return DayNumber() * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t DateTime::WholeDaysSince(const DateTime& earlier) const {
  return (TotalSeconds() - earlier.TotalSeconds()) / 86400;  // truncates toward zero
}

bool DateTime::Valid() const {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= monthDays && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
         second >= 0 && second < 60;
}

// ---------------------------------------------------------------------------------------------
// Culture data, rebuilt when the culture changes

namespace {

// What one culture needs, made once per culture change (never per call).
struct CultureData {
  std::string name;                    // ICU form, e.g. "tr_TR"
  icu::Locale locale;                  // for case mapping
  std::string minus = "-";             // the culture's minus sign (UTF-8)
  std::string plus = "+";              // the culture's plus sign
  std::string decimal = ".";           // decimal separator
  std::string group = ",";             // group separator
  std::unique_ptr<icu::SimpleDateFormat> shortDate;  // short date with a four-digit year
};

std::mutex gMutex;
std::string gOverride;                    // the culture setting; "" = from the environment
std::shared_ptr<const CultureData> gData;  // the current culture's data
std::optional<DateTime> gFixedNow;        // the fixed clock of tests

// "de-DE", "tr_TR.UTF-8", "sr_RS@latin", "C" → ICU names.
std::string Canonical(std::string_view raw) {
  std::string name(raw.substr(0, raw.find_first_of(".@")));
  for (char& c : name)
    if (c == '-') c = '_';
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::shared_ptr<const CultureData> MakeData(const std::string& name) {
  auto data = std::make_shared<CultureData>();
  data->name = name;
  data->locale = icu::Locale::createFromName(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(data->locale, status);
  if (U_SUCCESS(status)) {
    data->minus = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
    data->plus = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol));
    data->decimal = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    data->group = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  }
  // ICU marks some minus signs with direction marks (Arabic, Hebrew); keep the sign itself.
  {
    icu::UnicodeString sign = symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol);
    for (char16_t mark : {u'\u200E', u'\u200F', u'\u061C'}) sign.findAndReplace(icu::UnicodeString(mark), "");
    data->minus = sign.isEmpty() || U_FAILURE(status) ? std::string("-") : Utf8(sign);
  }

  std::unique_ptr<icu::DateFormat> base(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, data->locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(base.get());
  if (simple) {
    // A two-digit year cannot be read back safely: widen it to the full year.
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    icu::UnicodeString widened;
    for (int32_t i = 0; i < pattern.length();) {
      if (pattern[i] == u'\'') {  // quoted literal text stays as it is
        int32_t end = pattern.indexOf(u'\'', i + 1);
        if (end < 0) end = pattern.length() - 1;
        widened.append(pattern, i, end - i + 1);
        i = end + 1;
      } else if (pattern[i] == u'y') {
        while (i < pattern.length() && pattern[i] == u'y') ++i;
        widened.append(u'y');
      } else {
        widened.append(pattern[i++]);
      }
    }
    status = U_ZERO_ERROR;
    data->shortDate = std::make_unique<icu::SimpleDateFormat>(widened, data->locale, status);
    if (U_FAILURE(status)) data->shortDate.reset();
  }
  if (!data->shortDate) {
    status = U_ZERO_ERROR;
    data->shortDate = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"M/d/y"),
                                                              icu::Locale::getUS(), status);
  }
  // Dates carry no zone: format and parse them as UTC, on a proleptic Gregorian calendar.
  data->shortDate->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(
          const_cast<icu::Calendar*>(data->shortDate->getCalendar()))) {
    status = U_ZERO_ERROR;
    gregorian->setGregorianChange(-1e17, status);
  }
  data->shortDate->setLenient(false);
  return data;
}

std::shared_ptr<const CultureData> Data() {
  std::lock_guard lock(gMutex);
  const std::string wanted = gOverride.empty() ? Culture::FromEnvironment() : gOverride;
  if (!gData || gData->name != wanted) gData = MakeData(wanted);
  return gData;
}

// White space .NET-style number parsing admits around a number.
bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsNumberSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsNumberSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool Consume(std::string_view& s, std::string_view token) {
  if (token.empty() || !s.starts_with(token)) return false;
  s.remove_prefix(token.size());
  return true;
}

// A leading sign: the culture's or the ASCII one. True for negative.
bool ConsumeSign(std::string_view& s, const CultureData& data) {
  if (Consume(s, data.minus) || Consume(s, "-")) return true;
  if (!Consume(s, data.plus)) Consume(s, "+");
  return false;
}

// The culture's group separator, and the spaces that stand for it in cultures that group with a
// (narrow) no-break space.
bool ConsumeGroup(std::string_view& s, const CultureData& data) {
  if (Consume(s, data.group)) return true;
  if (data.group == "\u00A0" || data.group == "\u202F")
    return Consume(s, " ") || Consume(s, "\u00A0") || Consume(s, "\u202F");
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

icu::UnicodeString FromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Culture

std::string Culture::Current() { return Data()->name; }

void Culture::SetCurrent(std::string_view name) {
  std::lock_guard lock(gMutex);
  gOverride = name.empty() ? std::string() : Canonical(name);
}

std::string Culture::FromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return Canonical(value);
  return "en_US";
}

std::string Culture::ToLower(std::string_view text) {
  const auto data = Data();
  icu::UnicodeString s = FromUtf8(text);
  s.toLower(data->locale);
  return Utf8(s);
}

std::optional<std::int32_t> Culture::ParseInt(std::string_view text) {
  const auto data = Data();
  std::string_view s = Trim(text);
  const bool negative = ConsumeSign(s, *data);
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<float> Culture::ParseFloat(std::string_view text) {
  const auto data = Data();
  std::string_view s = Trim(text);
  std::string canonical;  // ASCII form for from_chars: digits, '.', 'e', sign
  if (ConsumeSign(s, *data)) canonical += '-';
  int mantissaDigits = 0;
  // Integer part: digits with group separators between them.
  while (!s.empty()) {
    if (IsDigit(s.front())) {
      canonical += s.front();
      s.remove_prefix(1);
      ++mantissaDigits;
    } else if (mantissaDigits > 0 && ConsumeGroup(s, *data)) {
      // a group separator: dropped
    } else {
      break;
    }
  }
  if (Consume(s, data->decimal)) {
    canonical += '.';
    while (!s.empty() && IsDigit(s.front())) {
      canonical += s.front();
      s.remove_prefix(1);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
    s.remove_prefix(1);
    canonical += 'e';
    if (ConsumeSign(s, *data)) canonical += '-';
    int exponentDigits = 0;
    while (!s.empty() && IsDigit(s.front())) {
      canonical += s.front();
      s.remove_prefix(1);
      ++exponentDigits;
    }
    if (exponentDigits == 0) return std::nullopt;
  }
  if (!s.empty()) return std::nullopt;

  const char* first = canonical.data();
  const char* last = first + canonical.size();
  float value = 0.0f;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc() && end == last) return value;
  if (ec == std::errc::result_out_of_range) {
    // Too small for a float reads as zero or a subnormal; too large does not parse.
    double wide = 0.0;
    auto [wideEnd, wideEc] = std::from_chars(first, last, wide);
    if (wideEc == std::errc() && wideEnd == last && std::fabs(wide) < 1.0)
      return static_cast<float>(wide);
    if (wideEc == std::errc::result_out_of_range && canonical.find("e-") != std::string::npos)
      return canonical.front() == '-' ? -0.0f : 0.0f;
  }
  return std::nullopt;
}

std::string Culture::FormatNumber(std::int64_t value) {
  const auto data = Data();
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  return value < 0 ? data->minus + digits : digits;
}

namespace {

// The general format from a number's shortest scientific digits ("d.ddde+XX", from to_chars):
// fixed while the decimal point's place lies within `precision` digits (or the digits' own
// count) and no more than four zeros follow the point before the first digit.
std::string GeneralFormat(std::string_view scientific, int precision, const std::string& minus,
                          const std::string& decimal) {
  bool negative = false;
  if (!scientific.empty() && scientific.front() == '-') {
    negative = true;
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? minus : std::string();
  if (digits == "0") return out + "0";
  const int count = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point > std::max(precision, count) || point < -3) {
    out += digits[0];
    if (count > 1) out += decimal + digits.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) out += '0';
    return out + std::to_string(magnitude);
  }
  if (point <= 0) return out + "0" + decimal + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= count) return out + digits + std::string(static_cast<std::size_t>(point - count), '0');
  return out + digits.substr(0, static_cast<std::size_t>(point)) + decimal + digits.substr(static_cast<std::size_t>(point));
}

// The general number format of a float or a double: its shortest round-trip digits, written
// out in full or in scientific form as the general format's precision decides.
template <typename T>
std::string FormatGeneral(T value, int precision) {
  const auto data = Data();
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? data->minus + "\u221E" : "\u221E";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  return GeneralFormat(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), precision, data->minus,
                       data->decimal);
}

}  // namespace

std::string Culture::FormatNumber(double value) { return FormatGeneral(value, 15); }

std::string Culture::FormatFloat(float value) { return FormatGeneral(value, 7); }

std::string Culture::FormatShortDate(const DateTime& date) {
  const auto data = Data();
  const DateTime day = date.Valid() ? date.Date() : DateTime::Min();
  const double millis =
      static_cast<double>(day.DayNumber() + kEpochDayNumber) * 86400.0 * 1000.0;
  std::lock_guard lock(gMutex);  // ICU formats are not safe to share between threads
  icu::UnicodeString out;
  data->shortDate->format(millis, out);
  return Utf8(out);
}

std::optional<DateTime> Culture::ParseShortDate(std::string_view text) {
  const auto data = Data();
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  const icu::UnicodeString input = FromUtf8(trimmed);
  double millis = 0.0;
  {
    std::lock_guard lock(gMutex);
    icu::ParsePosition position(0);
    millis = data->shortDate->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
      return std::nullopt;
  }
  const std::int64_t days = static_cast<std::int64_t>(std::floor(millis / 86400000.0));
  DateTime result;
  const CivilDate date = CivilFromDays(days);
  result.year = date.year;
  result.month = date.month;
  result.day = date.day;
  if (!result.Valid()) return std::nullopt;
  return result;
}

DateTime Culture::LocalNow() {
  {
    std::lock_guard lock(gMutex);
    if (gFixedNow) return *gFixedNow;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

void Culture::SetFixedNow(std::optional<DateTime> now) {
  std::lock_guard lock(gMutex);
  gFixedNow = now;
}

}  // namespace flycar
