#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace flycar {

// The plural rule of a gettext catalogue ("nplurals=3; plural=(n==1 ? 0 : n%10>=2 && ...);"):
// which of a message's plural forms a count takes. The expression is C's, on the one variable n:
// integers, n, ! * / % + - < <= > >= == != && || ?: and parentheses.
class PluralRule {
 public:
  // English's (and German's and Spanish's): one form for 1, another for every other count.
  PluralRule();
  ~PluralRule();
  PluralRule(PluralRule&&) noexcept;
  PluralRule& operator=(PluralRule&&) noexcept;

  // Reads the header's "Plural-Forms" value; nothing when it is malformed.
  static std::optional<PluralRule> Parse(std::string_view pluralForms);

  int forms() const { return forms_; }
  // The form for a count, always within 0 .. forms() - 1.
  int FormOf(std::int64_t n) const;

  struct Node;

 private:
  int forms_ = 2;
  std::unique_ptr<Node> expression_;
};

}  // namespace flycar
