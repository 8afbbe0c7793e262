/*
 * Looks up English texts in the catalogue of one chosen language and fills in their numbered
 * arguments. All calls share a single state object: Use picks the language, loads its catalogue
 * and builds the number formatter, and the lookups then read that state and note each text the
 * catalogue lacks. A text that is not found comes back in English, so a lookup has no failure for
 * the caller to handle. Nothing here takes a lock.
 */
#include "engine/Words.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "engine/Log.h"
#include "engine/PoCatalogue.h"

namespace flycar {
namespace {

// A catalogue file is a few dozen kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxCatalogueBytes = 1 << 20;

// Shared by all the static methods. An empty catalogue means plain English, or a pseudo-language
// without its template; an empty formatter makes Number try to build one.
struct State {
  std::string language = "en";
  std::optional<PoCatalogue> catalogue;  // the language's, or the template for "xx"
  bool pseudo = false;
  std::set<std::string, std::less<>> missing;
  std::unique_ptr<icu::NumberFormat> numbers;
};

State& TheState() {
  static State state;
  return state;
}

// Gives nothing when the file is absent, too large or unparsable. A failing file_size returns the
// largest possible value, so it is refused by the size limit as well.
std::optional<PoCatalogue> Load(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxCatalogueBytes) {
    Log::Warning("words: no usable catalogue {}", file.string());
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto catalogue = PoCatalogue::Parse(text.str(), error);
  if (!catalogue) Log::Warning("words: the catalogue {} cannot be read ({})", file.string(), error);
  return catalogue;
}

// The pseudo-language's form of a text: letters accented, {n} arguments kept, 40 % longer, and
// bracketed so a cut-off end shows.
std::string Pseudo(std::string_view english) {
  static const std::pair<char, const char*> accents[] = {
      {'a', "á"}, {'e', "é"}, {'i', "í"}, {'o', "ö"}, {'u', "ü"}, {'c', "ç"}, {'n', "ñ"}, {'y', "ý"},
      {'A', "Å"}, {'E', "É"}, {'I', "Î"}, {'O', "Ö"}, {'U', "Ü"}, {'C', "Ç"}, {'N', "Ñ"}, {'Y', "Ý"}};
  std::string out = "[";
  std::size_t letters = 0;
  for (std::size_t i = 0; i < english.size(); ++i) {
    const char ch = english[i];
    if (ch == '{') {  // an argument stays as it is
      // A brace that is never closed is not an argument and falls through to be copied like any
      // other character.
      const std::size_t close = english.find('}', i);
      if (close != std::string_view::npos) {
        out += english.substr(i, close - i + 1);
        i = close;
        continue;
      }
    }
    const char* accented = nullptr;
    for (const auto& [plain, marked] : accents)
      if (plain == ch) accented = marked;
    out += accented ? std::string(accented) : std::string(1, ch);
    // Counts every byte outside an argument, spaces and digits included, not just the accented
    // letters.
    ++letters;
  }
  // Two fifths of the count, rounded up: "Hello" has 5, (10 + 4) / 5 = 2, giving "[Héllö~~]"; 6
  // would give 3.
  out.append((letters * 2 + 4) / 5, '~');
  return out + "]";
}

// Puts the arguments in for {first}, {first + 1}, ...
std::string Substitute(std::string text, std::initializer_list<std::string_view> args, std::size_t first = 0) {
  std::size_t index = first;
  for (std::string_view arg : args) {
    // Built piece by piece: GCC 12 at -O3 warns falsely (restrict) on "{" + std::to_string() + "}".
    std::string mark = "{";
    mark += std::to_string(index++);
    mark += '}';
    // Stepping past the inserted argument keeps the loop from matching a mark inside the text it
    // has just put in, which could otherwise repeat forever.
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += arg.size())
      text.replace(at, mark.size(), arg);
  }
  return text;
}

// The two-letter language of a locale name ("de_DE.UTF-8" → "de").
std::string LanguageOf(std::string_view locale) {
  // The colon ends the first entry of a list such as "de:en". With no separator the whole name is
  // used, and "C.UTF-8" becomes "c" and then "en".
  const std::size_t end = locale.find_first_of("_.@-:");
  std::string language(locale.substr(0, end));
  for (char& ch : language) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return language == "c" || language == "posix" || language.empty() ? "en" : language;
}

}  // namespace

std::string Words::FromEnvironment() {
  // The first variable that is set and not empty decides; later ones are not consulted even if it
  // names a language without a catalogue.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return LanguageOf(value);
  return "en";
}

std::string Words::Use(std::string_view language, const std::filesystem::path& folder) {
  State& s = TheState();
  std::string wanted = language.empty() ? FromEnvironment() : LanguageOf(language);
  // The old catalogue and its missing texts go first, so a failed load cannot leave the previous
  // language's words in use.
  s.catalogue.reset();
  s.missing.clear();
  s.pseudo = wanted == "xx";
  if (s.pseudo) {
    s.catalogue = Load(folder / "flycar.pot");
  } else if (wanted != "en") {
    s.catalogue = Load(folder / (wanted + ".po"));
    if (!s.catalogue) {
      Log::Warning("words: no catalogue for the language \"{}\"; the interface stays English", wanted);
      // Changed only after the warning has named the language asked for, and before the formatter
      // is built, so numbers follow the fallback too.
      wanted = "en";
    }
  }
  s.language = wanted;
  UErrorCode status = U_ZERO_ERROR;
  s.numbers.reset(icu::NumberFormat::createInstance(icu::Locale(s.pseudo ? "en" : wanted.c_str()), status));
  // A formatter created with an error is dropped; Number then tries once more and finally writes
  // plain digits.
  if (U_FAILURE(status)) s.numbers.reset();
  if (s.numbers) s.numbers->setGroupingUsed(false);  // "1500 Coins", as prices always read
  Log::Info("words: the interface speaks \"{}\"", s.language);
  return s.language;
}

const std::string& Words::Language() { return TheState().language; }

// Any byte with the high bit set counts as a word, because isalpha does not reliably recognise the
// parts of a UTF-8 letter. "1500" gives false, "é" gives true.
bool Words::NeedsWords(std::string_view text) {
  for (char ch : text)
    if (std::isalpha(static_cast<unsigned char>(ch)) || (static_cast<unsigned char>(ch) & 0x80)) return true;
  return false;
}

std::string Words::Text(std::string_view english) {
  State& s = TheState();
  // Returning before any lookup keeps plain numbers and signs out of the missing list.
  if (!NeedsWords(english)) return std::string(english);
  if (s.pseudo) {
    // The pseudo-language is not translated; its catalogue serves only to tell whether the
    // template lists the text.
    if (!s.catalogue || !s.catalogue->Lists(english)) s.missing.emplace(english);
    return Pseudo(english);
  }
  if (!s.catalogue) return std::string(english);
  if (const std::string* found = s.catalogue->Find(english)) return *found;
  s.missing.emplace(english);
  return std::string(english);
}

std::string Words::Format(std::string_view english, std::initializer_list<std::string_view> args) {
  return Substitute(Text(english), args);
}

// Without a catalogue entry the English rule applies: exactly 1 takes the singular, while 0, 2 and
// -1 take the plural. The missing list records the singular, which is the key of the entry.
std::string Words::Plural(std::string_view singular, std::string_view plural, std::int64_t count,
                          std::initializer_list<std::string_view> more) {
  State& s = TheState();
  std::string chosen;
  if (s.pseudo) {
    if (!s.catalogue || !s.catalogue->Lists(singular)) s.missing.emplace(singular);
    chosen = Pseudo(count == 1 ? singular : plural);
  } else if (const std::string* found = s.catalogue ? s.catalogue->FindPlural(singular, count) : nullptr) {
    chosen = *found;
  } else {
    // With no catalogue loaded nothing is noted, so plain English does not fill the missing list.
    if (s.catalogue) s.missing.emplace(singular);
    chosen = std::string(count == 1 ? singular : plural);
  }
  // The count is {0}; the further arguments are {1}, {2}, ...
  return Substitute(Substitute(std::move(chosen), {Number(count)}), more, 1);
}

std::string Words::Number(std::int64_t value) {
  State& s = TheState();
  // Reached when Use has not run since the start or a Reset, or when its formatter could not be
  // created.
  if (!s.numbers) {
    UErrorCode status = U_ZERO_ERROR;
    s.numbers.reset(icu::NumberFormat::createInstance(icu::Locale(s.pseudo ? "en" : s.language.c_str()), status));
    if (U_FAILURE(status)) s.numbers.reset();
    if (s.numbers) s.numbers->setGroupingUsed(false);
  }
  if (!s.numbers) return std::to_string(value);
  icu::UnicodeString text;
  s.numbers->format(static_cast<int64_t>(value), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::vector<std::string> Words::Missing() {
  const State& s = TheState();
  return {s.missing.begin(), s.missing.end()};
}

void Words::Reset() {
  State& s = TheState();
  // Assigning a fresh state also drops the formatter, so the next Number builds one for English.
  s = State{};
}

}  // namespace flycar
