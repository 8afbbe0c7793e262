/*
 * Checks text handling that depends on the user's culture: lower-casing, parsing and writing
 * numbers and dates, plus day arithmetic and the clock. The parsing and formatting calls take no
 * culture argument; they use one static current culture, so a test calls SetCurrent before each
 * group of checks. The clock can be pinned in the same static way and has to be released again.
 * Parsers return an empty optional for refused input, which keeps a refusal apart from a parsed
 * zero.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/Culture.h"

namespace flycar {
namespace {

// Each test names the culture it needs and leaves the environment's in place afterwards.
class CultureTest : public ::testing::Test {
 protected:
  ~CultureTest() override { Culture::SetCurrent(""); }
};

TEST_F(CultureTest, CurrentCultureComesFromTheEnvironmentInOrder) {
  // The pointers from getenv may go stale once setenv runs, so the texts are copied at once.
  // Afterwards the pointers serve only to tell a variable that was unset from one that was set.
  const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_MESSAGES", "tr_TR.UTF-8", 1);
  setenv("LC_ALL", "", 1);
  // LC_MESSAGES goes before LANG, and the encoding suffix is cut off, so tr_TR.UTF-8 becomes
  // tr_TR.
  EXPECT_EQ(Culture::FromEnvironment(), "tr_TR");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(Culture::Current(), "de_DE");
  // "C" names no real culture and yields en_US. LANG still says de_DE here, so LC_ALL is looked at
  // first. The changed answer also shows that the environment is read anew and not remembered from
  // the call above.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Culture::Current(), "en_US");
  // The dash form is accepted and stored with an underscore.
  Culture::SetCurrent("fr-FR");  // the setting wins over the environment
  EXPECT_EQ(Culture::Current(), "fr_FR");
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // A variable that did not exist before is removed, not set to an empty text. The checks above do
  // not end the test when they fail, so this loop still runs.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST_F(CultureTest, LowerCasingFollowsTheCulture) {
  struct Case {
    const char* culture;
    const char* text;
    const char* lower;
  };
  const Case cases[] = {
      {"en_US", "Game Name", "game name"},
      {"en_US", "TITLE", "title"},
      {"tr_TR", "TITLE", "tıtle"},        // dotless ı
      {"tr_TR", "İstanbul", "istanbul"},  // dotted İ
      {"de_DE", "STRAßE", "straße"},
      {"en_US", "\xFF\xFE", "\uFFFD\uFFFD"},  // malformed bytes become replacement characters
  };
  for (const Case& c : cases) {
    Culture::SetCurrent(c.culture);
    EXPECT_EQ(Culture::ToLower(c.text), c.lower) << c.culture << " " << c.text;
  }
}

TEST_F(CultureTest, IntegersAllowWhiteSpaceAndSignOnly) {
  Culture::SetCurrent("en_US");
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // White space is dropped around the number but not inside it, and group separators are refused,
  // unlike in ParseFloat. Both ends of the 32-bit range parse; one past the upper end is refused
  // and does not wrap.
  const Case cases[] = {
      {"12", 12},        {"  12  ", 12},       {"\t-7\n", -7},        {"+5", 5},
      {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"1 2", std::nullopt},
      {"1,000", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt}, {"--1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Culture::ParseInt(c.text), c.value) << "'" << c.text << "'";
}

TEST_F(CultureTest, FloatsUseTheCulturesSeparators) {
  struct Case {
    const char* culture;
    const char* text;
    std::optional<float> value;
  };
  // Group separators are skipped wherever they stand, without checking for groups of three: "1,5"
  // is 15 in en_US but 1.5 in de_DE. A number too large for a float is refused, while one too
  // small becomes zero.
  const Case cases[] = {
      {"en_US", "1.5", 1.5f},          {"en_US", " -2.25 ", -2.25f},   {"en_US", "1,234.5", 1234.5f},
      {"en_US", "1e3", 1000.0f},       {"en_US", "2.5E-1", 0.25f},     {"en_US", ".5", 0.5f},
      {"en_US", "1,5", 15.0f},         {"en_US", "1.2.3", std::nullopt}, {"en_US", "e5", std::nullopt},
      {"en_US", "1e", std::nullopt},   {"en_US", "", std::nullopt},    {"en_US", "1e400", std::nullopt},
      {"en_US", "1e-400", 0.0f},       {"en_US", "nan", std::nullopt},
      {"de_DE", "1,5", 1.5f},          {"de_DE", "1.234,5", 1234.5f},  {"de_DE", "1.5", 15.0f},
      {"fr_FR", "1 234,5", 1234.5f},   {"fr_FR", "-0,5", -0.5f},
  };
  for (const Case& c : cases) {
    Culture::SetCurrent(c.culture);
    // The comparison is exact, which works because every expected value can be held by a float
    // without rounding.
    EXPECT_EQ(Culture::ParseFloat(c.text), c.value) << c.culture << " '" << c.text << "'";
  }
}

TEST_F(CultureTest, GeneralNumberFormat) {
  Culture::SetCurrent("en_US");
  EXPECT_EQ(Culture::FormatNumber(std::int64_t{1234567}), "1234567");
  EXPECT_EQ(Culture::FormatNumber(std::int64_t{-42}), "-42");
  // The smallest 64-bit value has no positive counterpart, so a formatter that negates first and
  // then prints digits would overflow here.
  EXPECT_EQ(Culture::FormatNumber(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Culture::FormatNumber(2.5), "2.5");
  // Plain digits are used for 100000 and 0.0001, an exponent for 1e15 and 0.00001. The exponent
  // carries a sign and at least two digits, as in E-05.
  EXPECT_EQ(Culture::FormatNumber(100000.0), "100000");
  EXPECT_EQ(Culture::FormatNumber(0.0001), "0.0001");
  EXPECT_EQ(Culture::FormatNumber(1e15), "1E+15");
  EXPECT_EQ(Culture::FormatNumber(123456789012345680.0), "1.2345678901234568E+17");
  EXPECT_EQ(Culture::FormatNumber(-0.00001), "-1E-05");
  EXPECT_EQ(Culture::FormatNumber(0.1), "0.1");
  Culture::SetCurrent("de_DE");
  EXPECT_EQ(Culture::FormatFloat(-1234.5f), "-1234,5");
  EXPECT_EQ(Culture::FormatNumber(2.5), "2,5");
  // Writing and reading must agree on the separator. With a point in the text, de_DE would skip it
  // as a group separator and read -125.
  EXPECT_EQ(Culture::ParseFloat(Culture::FormatNumber(-0.125)), -0.125f);
}

TEST_F(CultureTest, ShortDatesRoundTripPerCulture) {
  struct Case {
    const char* culture;
    const char* text;  // 23 December 2026
  };
  const Case cases[] = {{"en_US", "12/23/2026"}, {"de_DE", "23.12.2026"}, {"tr_TR", "23.12.2026"}};
  // The time of day is set on purpose: the short date drops it, so the parsed value is compared
  // with day.Date() and not with day.
  const DateTime day{2026, 12, 23, 17, 45, 10};
  for (const Case& c : cases) {
    Culture::SetCurrent(c.culture);
    EXPECT_EQ(Culture::FormatShortDate(day), c.text) << c.culture;
    const auto parsed = Culture::ParseShortDate(std::string(" ") + c.text + " ");
    // Reading an empty optional is undefined, so the test stops here if parsing failed.
    ASSERT_TRUE(parsed) << c.culture;
    EXPECT_EQ(*parsed, day.Date());
  }
  Culture::SetCurrent("en_US");
  for (const char* bad : {"", "yesterday", "13/45/2026", "12/23/2026 junk", "23.12.2026"})
    EXPECT_FALSE(Culture::ParseShortDate(bad)) << bad;
  // The date written under one culture does not silently read as another date in the next.
  Culture::SetCurrent("de_DE");
  EXPECT_FALSE(Culture::ParseShortDate("12/23/2026"));
}

TEST_F(CultureTest, DateArithmeticAndTheFixedClock) {
  const DateTime a{2026, 12, 21, 0, 0, 0};
  const DateTime b{2026, 12, 23, 10, 0, 0};
  // The gap is two days and ten hours. Rounding down would give -3 for the reverse direction,
  // where -2 is wanted.
  EXPECT_EQ(b.WholeDaysSince(a), 2);
  EXPECT_EQ(a.WholeDaysSince(b), -2);  // truncated toward zero
  EXPECT_EQ(DateTime::Min().DayNumber(), 0);
  // 29 February lies between the two dates, so they are two days apart; in a common year it would
  // be one.
  EXPECT_EQ((DateTime{2024, 3, 1}.DayNumber() - DateTime{2024, 2, 28}.DayNumber()), 2);  // leap year
  EXPECT_FALSE((DateTime{2025, 2, 29}.Valid()));
  Culture::SetFixedNow(b);
  EXPECT_EQ(Culture::LocalNow(), b);
  // The pinned time is static and would otherwise stay in force for later tests.
  Culture::SetFixedNow(std::nullopt);
  EXPECT_GE(Culture::LocalNow().year, 2024);
}

}  // namespace
}  // namespace flycar
