#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PluralRule.h"

namespace flycar {

// A gettext PO catalogue read into memory: singular entries and plural entries by their English
// text, and the plural rule of its header. Fuzzy and empty translations are left out, as msgfmt
// leaves them out.
class PoCatalogue {
 public:
  // Parses PO text; a malformed catalogue gives nothing, and `error` says where.
  static std::optional<PoCatalogue> Parse(std::string_view text, std::string& error);

  // The translation of a singular text, or null.
  const std::string* Find(std::string_view english) const;
  // The translation of a plural entry in the form the count takes, or null.
  const std::string* FindPlural(std::string_view singular, std::int64_t count) const;
  // Whether the catalogue lists a text (translated or not): the template's use.
  bool Lists(std::string_view english) const;

  // Every text the catalogue lists, translated or not, in alphabetical order.
  std::vector<std::string> Texts() const;

  const PluralRule& rule() const { return rule_; }
  std::size_t size() const { return singular_.size() + plural_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> singular_;
  std::map<std::string, std::vector<std::string>, std::less<>> plural_;
  std::map<std::string, bool, std::less<>> listed_;
  PluralRule rule_;
};

}  // namespace flycar
