/*
 * Reads PO text line by line into one pending entry and files it into the lookup maps when it
 * ends: at a blank line, at the next msgctxt or msgid, or at the end of the text. Keyword lines
 * fill the entry and leave field pointing at the string that later quoted lines extend. The header
 * entry sets the plural rule instead, which FindPlural uses to pick a form. The first error ends
 * the parse and no catalogue is returned.
 */
#include "engine/PoCatalogue.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace flycar {
namespace {

// One entry as it is read.
struct Entry {
  std::string context, id, idPlural;
  std::map<int, std::string> strings;
  bool fuzzy = false, hasId = false;
};

// A quoted PO string without its quotes and escapes; nothing when it is not one.
std::optional<std::string> Unquote(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') return std::nullopt;  // an unescaped quote inside
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // The closing quote is already cut off, so a backslash at the end had escaped that quote and
    // the string never closed.
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<PoCatalogue> PoCatalogue::Parse(std::string_view text, std::string& error) {
  PoCatalogue catalogue;
  Entry entry;
  std::string* field = nullptr;  // where continuation lines go
  // Set by a flag comment and held until the next msgid, so a msgctxt in between does not lose it.
  bool fuzzyNext = false;
  int lineNumber = 0;
  auto fail = [&](const char* what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  auto flush = [&]() -> bool {
    if (!entry.hasId) return true;
    if (entry.strings.empty()) return false;
    // Byte 4 joins context and id, so Open in the context menu must be looked up as menu, byte 4,
    // Open.
    const std::string key = entry.context.empty() ? entry.id : entry.context + '\x04' + entry.id;
    if (entry.id.empty() && entry.context.empty()) {  // the header
      const std::string& header = entry.strings.begin()->second;
      const std::size_t at = header.find("Plural-Forms:");
      if (at != std::string::npos) {
        const std::size_t end = header.find('\n', at);
        // 13 is the length of "Plural-Forms:", and the value runs to the end of that header line.
        // A malformed rule fails the whole parse; without the field the default rule stays.
        auto rule = PluralRule::Parse(std::string_view(header).substr(at + 13, end == std::string::npos ? end : end - at - 13));
        if (!rule) return false;
        catalogue.rule_ = std::move(*rule);
      }
    } else {
      catalogue.listed_[key] = true;
      bool complete = !entry.fuzzy;
      // One empty form drops the whole entry, so FindPlural cannot return an empty string.
      for (const auto& [index, s] : entry.strings) complete = complete && !s.empty();
      if (complete && entry.idPlural.empty()) catalogue.singular_[key] = entry.strings.begin()->second;
      if (complete && !entry.idPlural.empty()) {
        std::vector<std::string> forms;
        // Stops at the first gap: indexes 0, 1 and 3 give two forms, and a missing 0 gives none,
        // which FindPlural answers with null.
        for (int i = 0; entry.strings.count(i); ++i) forms.push_back(entry.strings.at(i));
        catalogue.plural_[key] = std::move(forms);
      }
    }
    entry = Entry{};
    // The string it pointed to went with the cleared entry; a quoted line that follows is now
    // refused.
    field = nullptr;
    return true;
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // After the last line pos becomes size + 1, which ends the loop.
    pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++lineNumber;
    std::string_view line = Trim(raw);
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));  // a byte-order mark
    if (line.empty()) {
      if (!flush()) return fail("an entry without a translation");
      continue;
    }
    if (line[0] == '#') {
      if (line.substr(0, 2) == "#," && line.find("fuzzy") != std::string_view::npos) fuzzyNext = true;
      continue;
    }
    if (line[0] == '"') {
      if (!field) return fail("a string outside an entry");
      const auto s = Unquote(line);
      if (!s) return fail("a malformed string");
      *field += *s;
      continue;
    }
    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail("a keyword without a string");
    const std::string_view keyword = line.substr(0, space);
    const auto value = Unquote(Trim(line.substr(space)));
    if (!value) return fail("a malformed string");
    const bool startsEntry = keyword == "msgctxt" || keyword == "msgid";
    // After a msgstr either keyword begins a new entry, even with no blank line between. A msgid
    // after its own msgctxt finds no strings yet and stays in the same entry.
    if (startsEntry && !entry.strings.empty() && !flush()) return fail("an entry without a translation");
    if (keyword == "msgctxt") {
      field = &(entry.context = *value);
    } else if (keyword == "msgid") {
      if (entry.hasId) return fail("two msgid in one entry");
      entry.hasId = true;
      entry.fuzzy = fuzzyNext;
      fuzzyNext = false;
      field = &(entry.id = *value);
    } else if (keyword == "msgid_plural") {
      if (!entry.hasId) return fail("msgid_plural before msgid");
      field = &(entry.idPlural = *value);
    } else if (keyword == "msgstr" || keyword.substr(0, 7) == "msgstr[") {
      if (!entry.hasId) return fail("msgstr before msgid");
      int index = 0;
      if (keyword != "msgstr") {
        if (keyword.size() < 9 || keyword.back() != ']') return fail("a malformed msgstr index");
        // In msgstr[2] this takes 9 - 8 = 1 character from position 7, the 2. The test on index
        // comes before the multiplication, so it cannot pass 109.
        for (char ch : keyword.substr(7, keyword.size() - 8)) {
          if (!std::isdigit(static_cast<unsigned char>(ch)) || index > 10) return fail("a malformed msgstr index");
          index = index * 10 + (ch - '0');
        }
      }
      field = &(entry.strings[index] = *value);
    } else {
      return fail("an unknown keyword");
    }
  }
  if (!flush()) return fail("an entry without a translation");
  return catalogue;
}

const std::string* PoCatalogue::Find(std::string_view english) const {
  auto it = singular_.find(english);
  return it == singular_.end() ? nullptr : &it->second;
}

const std::string* PoCatalogue::FindPlural(std::string_view singular, std::int64_t count) const {
  auto it = plural_.find(singular);
  if (it == plural_.end() || it->second.empty()) return nullptr;
  const auto form = static_cast<std::size_t>(rule_.FormOf(count));
  // An entry may hold fewer strings than the rule has forms: form 2 of an entry with two strings
  // takes the last, index 1.
  return &it->second[std::min(form, it->second.size() - 1)];
}

std::vector<std::string> PoCatalogue::Texts() const {
  std::vector<std::string> texts;
  for (const auto& [text, listed] : listed_) texts.push_back(text);
  return texts;
}

bool PoCatalogue::Lists(std::string_view english) const { return listed_.find(english) != listed_.end(); }

}  // namespace flycar
