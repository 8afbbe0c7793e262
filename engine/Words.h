#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace flycar {

// The interface's words in the player's language. The game's texts are written in English and
// looked up in a catalogue of the chosen language: gettext's PO files (content/words/de.po,
// es.po), with plural forms and numbered arguments ("{0} of {1}") that a translation may put in
// any order. English needs no catalogue. The pseudo-language "xx" makes every text accented and
// 40 % longer, so a test sees any text that does not come from here and any label too small
// for a longer language.
class Words {
 public:
  // Uses a language ("en", "de", "es", "xx"; "" for the system's, from LANGUAGE, LC_ALL,
  // LC_MESSAGES or LANG). A language without a readable catalogue in `folder` falls back to
  // English with a line in the log. Returns the language in use.
  static std::string Use(std::string_view language, const std::filesystem::path& folder);
  // The language in use ("en" until Use).
  static const std::string& Language();
  // The language the environment names, as a two-letter code ("en" when none is set).
  static std::string FromEnvironment();

  // A text in the language in use; unknown texts stay English.
  static std::string Text(std::string_view english);
  // A text with numbered arguments: {0}, {1}, ... are replaced by the arguments.
  static std::string Format(std::string_view english, std::initializer_list<std::string_view> args);
  // A text that depends on a count: the singular or plural English form chooses the entry, the
  // language's plural rule its form, and {0} is the count written for the language.
  static std::string Plural(std::string_view singular, std::string_view plural, std::int64_t count,
                            std::initializer_list<std::string_view> more = {});
  // Whether a text has words at all (a letter): numbers and signs are the same in every language.
  static bool NeedsWords(std::string_view text);
  // A whole number written for the language: its digits and minus sign, no grouping ("1500").
  static std::string Number(std::int64_t value);

  // The English texts looked up so far that the catalogue in use does not have (for the
  // pseudo-language: every text not in the English template, content/words/flycar.pot; all of
  // them while there is no template, which is how a template is begun).
  static std::vector<std::string> Missing();
  // Back to English, nothing missing (tests).
  static void Reset();
};

}  // namespace flycar
