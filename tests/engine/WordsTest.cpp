/*
 * Follows a translation from the plural rule, through the PO catalogue that carries it, up to the
 * Words functions, and ends with the shipped catalogues. PluralRule and PoCatalogue parse strings
 * and give an empty result on bad input. Words keeps static state: Use picks a language from a
 * directory, and Text, Format, Plural and Missing answer for it until the next Use or Reset. A
 * test therefore calls Use before it looks texts up.
 */
#include "engine/Words.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/PluralRule.h"
#include "engine/PoCatalogue.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

// The plural rules of real catalogues choose the right form for each count.
TEST(PluralRuleTest, RealRulesChooseTheFormsTheirLanguagesUse) {
  struct Case {
    const char* rule;
    std::int64_t n;
    int form;
  };
  // The last digit decides, except in the teens. 22 has 22%10=2 and 22%100=22, so it takes form 1;
  // 12 also ends in 2, but 12 is neither below 10 nor at least 20, so it falls to form 2, as 25
  // does with its 5.
  const char* polish =
      "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
  const char* french = "nplurals=2; plural=(n > 1);";
  const Case cases[] = {
      {"nplurals=2; plural=(n != 1);", 1, 0}, {"nplurals=2; plural=(n != 1);", 0, 1},
      {"nplurals=2; plural=(n != 1);", 2, 1}, {french, 0, 0},
      {french, 2, 1},                         {polish, 1, 0},
      {polish, 3, 1},                         {polish, 22, 1},
      {polish, 12, 2},                        {polish, 25, 2},
      {"nplurals=1; plural=0;", 7, 0},        {"nplurals=2; plural=!(n == 1);", 1, 0},
  };
  for (const Case& c : cases) {
    const auto rule = PluralRule::Parse(c.rule);
    ASSERT_TRUE(rule) << c.rule;
    EXPECT_EQ(rule->FormOf(c.n), c.form) << c.rule << " n=" << c.n;
  }
  // A form past nplurals is clamped to the first; malformed rules are refused.
  EXPECT_EQ(PluralRule::Parse("nplurals=2; plural=n;")->FormOf(5), 0);
  for (const char* bad : {"plural=(n != 1);", "nplurals=2;", "nplurals=2; plural=(n != 1;", "nplurals=0; plural=0;",
                          "nplurals=2; plural=n ? 1;", "nplurals=2; plural=x;",
                          "nplurals=2; plural=((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((n"
                          "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));"})
    EXPECT_FALSE(PluralRule::Parse(bad)) << bad;
}

// A raw string, so the backslash escapes inside reach the parser as written and test its
// unescaping. The first entry, with an empty msgid, is the header; its Plural-Forms line gives the
// rule that FindPlural applies.
constexpr const char* kGerman = R"po(# German words
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "PLAY"
msgstr "SPIELEN"

#, fuzzy
msgid "RATE"
msgstr "BEWERTEN"

msgid "Coins: {0} of {1}"
msgstr "Von {1} sind {0} "
"Münzen"

msgid "Say \"hi\"\n"
msgstr "Sag \"hallo\"\n"

msgid "{0} crash"
msgid_plural "{0} crashes"
msgstr[0] "{0} Unfall"
msgstr[1] "{0} Unfälle"

msgid "Untranslated"
msgstr ""
)po";

TEST(PoCatalogueTest, ReadsEntriesPluralsAndTheHeaderAndLeavesOutFuzzyAndEmpty) {
  std::string error;
  const auto c = PoCatalogue::Parse(kGerman, error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(*c->Find("PLAY"), "SPIELEN");
  // The msgstr runs over two quoted lines, joined with nothing between: the space is the first
  // line's own.
  EXPECT_EQ(*c->Find("Coins: {0} of {1}"), "Von {1} sind {0} Münzen");
  EXPECT_EQ(*c->Find("Say \"hi\"\n"), "Sag \"hallo\"\n");
  EXPECT_EQ(c->Find("RATE"), nullptr);  // fuzzy
  EXPECT_EQ(c->Find("Untranslated"), nullptr);
  EXPECT_TRUE(c->Lists("Untranslated"));
  EXPECT_FALSE(c->Lists("Nowhere"));
  EXPECT_EQ(*c->FindPlural("{0} crash", 1), "{0} Unfall");
  EXPECT_EQ(*c->FindPlural("{0} crash", 3), "{0} Unfälle");
}

TEST(PoCatalogueTest, MalformedCataloguesSayWhere) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"msgid \"a\"\nmsgstr \"b\n", "line 2: a malformed string"},
      {"msgid \"a\"\n\"more\"\nmsgstr \"b\"\nbogus \"x\"\n", "line 4: an unknown keyword"},
      {"msgstr \"b\"\n", "line 1: msgstr before msgid"},
      {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n", "line 2: two msgid in one entry"},
      {"msgid \"a\"\nmsgstr[x] \"b\"\n", "line 2: a malformed msgstr index"},
      {"msgid \"a\\q\"\nmsgstr \"b\"\n", "line 1: a malformed string"},
      {"msgid \"\"\nmsgstr \"Plural-Forms: nplurals=2; plural=(n;\\n\"\n", "an entry without a translation"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(PoCatalogue::Parse(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
}

class WordsTest : public ::testing::Test {
 protected:
  WordsTest() {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(dir.path() / "de.po") << kGerman;
    std::ofstream(dir.path() / "flycar.pot") << "msgid \"PLAY\"\nmsgstr \"\"\n\nmsgid \"{0} crash\"\nmsgid_plural "
                                                "\"{0} crashes\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n";
  }
  // The chosen language would otherwise carry over into later tests. This body runs before dir is
  // destroyed, so the directory is still there during the reset.
  ~WordsTest() override { Words::Reset(); }
  test::TempDir dir;
};

TEST_F(WordsTest, ALanguageTranslatesReordersArgumentsCountsAndWritesNumbers) {
  EXPECT_EQ(Words::Use("de_DE.UTF-8", dir.path()), "de");
  EXPECT_EQ(Words::Text("PLAY"), "SPIELEN");
  EXPECT_EQ(Words::Format("Coins: {0} of {1}", {"3", "10"}), "Von 10 sind 3 Münzen");
  EXPECT_EQ(Words::Plural("{0} crash", "{0} crashes", 1), "1 Unfall");
  EXPECT_EQ(Words::Plural("{0} crash", "{0} crashes", 1500), "1500 Unfälle");
  EXPECT_EQ(Words::Number(-1500), "-1500");
  // Untranslated texts stay English and are listed as missing.
  EXPECT_EQ(Words::Text("RATE"), "RATE");
  // The texts looked up before found their translations; RATE did not, because its entry is fuzzy.
  EXPECT_EQ(Words::Missing(), (std::vector<std::string>{"RATE"}));
  // A language without a catalogue stays English.
  EXPECT_EQ(Words::Use("es", dir.path()), "en");
  EXPECT_EQ(Words::Text("PLAY"), "PLAY");
  EXPECT_EQ(Words::Plural("{0} crash", "{0} crashes", 2), "2 crashes");
  // The count itself fills {0}, so the extra arguments start at {1}.
  EXPECT_EQ(Words::Plural("{0} crash", "{0} crashes in {1}", 2, {"town"}), "2 crashes in town");
}

TEST_F(WordsTest, ThePseudoLanguageAccentsLengthensAndFindsTextsOutsideTheTemplate) {
  // The directory holds no xx.po: these texts are made from the English, and the template decides
  // which of them are reported as missing.
  EXPECT_EQ(Words::Use("xx", dir.path()), "xx");
  const std::string play = Words::Text("PLAY");
  EXPECT_EQ(play, "[PLÅÝ~~]");
  const std::string crashes = Words::Plural("{0} crash", "{0} crashes", 3);
  EXPECT_EQ(crashes.find("3 "), 1u) << crashes;  // the argument is kept
  EXPECT_TRUE(Words::Missing().empty());
  Words::Text("Hard-coded elsewhere");
  EXPECT_EQ(Words::Missing(), (std::vector<std::string>{"Hard-coded elsewhere"}));
}

TEST_F(WordsTest, TheSystemLanguageComesFromTheEnvironment) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[4];
  for (int i = 0; i < 4; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
    ::unsetenv(names[i]);
  }
  EXPECT_EQ(Words::FromEnvironment(), "en");
  ::setenv("LANG", "es_ES.UTF-8", 1);
  EXPECT_EQ(Words::FromEnvironment(), "es");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Words::FromEnvironment(), "en");
  ::setenv("LANGUAGE", "de:en", 1);
  // LANGUAGE outranks LC_ALL, which is still C here, and the first entry of its colon-separated
  // list is taken.
  EXPECT_EQ(Words::Use("", dir.path()), "de");
  // The checks above are EXPECTs, not ASSERTs, so a failed one still reaches this loop.
  for (int i = 0; i < 4; ++i) {
    if (saved[i].empty()) ::unsetenv(names[i]);
    else ::setenv(names[i], saved[i].c_str(), 1);
  }
}

}  // namespace
}  // namespace flycar

namespace flycar {
namespace {

// The arguments a text carries ({0}, {1}, ...), in order of their numbers.
std::set<std::string> Arguments(const std::string& text) {
  // A set, so order and repeats in the text do not matter: "Von {1} sind {0}" carries the same
  // arguments as "{0} of {1}".
  std::set<std::string> found;
  for (std::size_t at = 0; (at = text.find('{', at)) != std::string::npos; ++at) {
    const std::size_t close = text.find('}', at);
    if (close != std::string::npos) found.insert(text.substr(at, close - at + 1));
  }
  return found;
}

std::optional<PoCatalogue> ReadShipped(const std::string& name) {
  std::ifstream in(std::filesystem::path(FLYCAR_SOURCE_DIR) / "content" / "words" / name);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto catalogue = PoCatalogue::Parse(text.str(), error);
  // ASSERT would not compile in a function that returns a value, so callers must check the result
  // before using it.
  EXPECT_TRUE(catalogue) << name << ": " << error;
  return catalogue;
}

// The game's own catalogues: each reads, and every text of the template is translated in each
// language, with the same arguments.
TEST(ShippedWordsTest, EveryTemplateTextIsTranslatedWithItsArguments) {
  const auto pot = ReadShipped("flycar.pot");
  ASSERT_TRUE(pot);
  // Without this an empty template would pass the loops below unchecked.
  ASSERT_GT(pot->Texts().size(), 50u);
  for (const char* language : {"de.po", "es.po"}) {
    const auto catalogue = ReadShipped(language);
    ASSERT_TRUE(catalogue);
    for (const std::string& english : pot->Texts()) {
      const std::string* translated = catalogue->Find(english);
      ASSERT_NE(translated, nullptr) << language << " lacks \"" << english << "\"";
      EXPECT_EQ(Arguments(*translated), Arguments(english)) << language << ": \"" << english << "\"";
    }
  }
}

}  // namespace
}  // namespace flycar
