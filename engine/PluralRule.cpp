/*
 * Turns the text of a plural rule into a tree of nodes once, then evaluates that tree for each
 * count. Parse cuts two values out of the header with Field, checks the number of forms and hands
 * the expression to Parser, whose methods call one another from the loosest operator down to the
 * tightest. A syntax error travels up as a null node, so Parse gives a rule only for a fully read
 * expression. FormOf runs Eval and keeps the result within the number of forms.
 */
#include "engine/PluralRule.h"

#include <cctype>
#include <string>
#include <utility>

namespace flycar {

// One node of the expression: a number, n, or an operator over its operands.
struct PluralRule::Node {
  // Not uses operand a, Binary a and b, Choice all three. Eval follows them without a null test,
  // so the parser must not build a node that lacks one.
  enum class Kind { Number, N, Not, Binary, Choice } kind = Kind::Number;
  std::int64_t value = 0;
  std::string op;
  std::unique_ptr<Node> a, b, c;

  std::int64_t Eval(std::int64_t n) const {
    switch (kind) {
      case Kind::Number: return value;
      case Kind::N: return n;
      case Kind::Not: return !a->Eval(n);
      case Kind::Choice: return a->Eval(n) ? b->Eval(n) : c->Eval(n);
      case Kind::Binary: break;
    }
    const std::int64_t x = a->Eval(n);
    // The right side is evaluated only when the left does not settle the result, which is 0 or 1
    // as in C.
    if (op == "&&") return x && b->Eval(n);
    if (op == "||") return x || b->Eval(n);
    const std::int64_t y = b->Eval(n);
    if (op == "*") return x * y;
    // Integer division by zero is undefined, so a zero divisor gives 0 here: 10 / n is 0 for n =
    // 0.
    if (op == "/") return y == 0 ? 0 : x / y;
    if (op == "%") return y == 0 ? 0 : x % y;
    if (op == "+") return x + y;
    if (op == "-") return x - y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    if (op == "==") return x == y;
    return x != y;  // "!="
  }
};

namespace {

using NodePtr = std::unique_ptr<PluralRule::Node>;

// A recursive-descent parser of C's expression grammar, for the operators a plural rule uses.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  NodePtr Whole() {
    NodePtr e = Choice();
    Skip();
    // Text left over makes the rule invalid: "n 1" stops before the 1 and gives null.
    return e && pos_ == text_.size() ? std::move(e) : nullptr;
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Eat(std::string_view token) {
    Skip();
    if (text_.substr(pos_, token.size()) != token) return false;
    // "<" must not take the first half of "<=", nor "!" of "!=", nor "=" stand alone.
    const std::string_view rest = text_.substr(pos_ + token.size());
    if ((token == "<" || token == ">" || token == "!") && !rest.empty() && rest[0] == '=') return false;
    pos_ += token.size();
    return true;
  }
  NodePtr Make(const char* op, NodePtr a, NodePtr b) {
    if (!a || !b) return nullptr;
    auto node = std::make_unique<PluralRule::Node>();
    node->kind = PluralRule::Node::Kind::Binary;
    node->op = op;
    node->a = std::move(a);
    node->b = std::move(b);
    return node;
  }
  NodePtr Choice() {
    NodePtr condition = Or();
    if (!condition || !Eat("?")) return condition;
    NodePtr yes = Choice();
    if (!yes || !Eat(":")) return nullptr;
    // Parsed as a Choice again, so n==1 ? 0 : n==2 ? 1 : 2 groups to the right and gives 1 for n =
    // 2.
    NodePtr no = Choice();
    if (!no) return nullptr;
    auto node = std::make_unique<PluralRule::Node>();
    node->kind = PluralRule::Node::Kind::Choice;
    node->a = std::move(condition);
    node->b = std::move(yes);
    node->c = std::move(no);
    return node;
  }
  // One level of left-associative binary operators, over the next level down.
  template <class Next>
  NodePtr Level(std::initializer_list<const char*> ops, Next next) {
    NodePtr left = (this->*next)();
    while (left) {
      const char* found = nullptr;
      for (const char* op : ops)
        if (Eat(op)) {
          found = op;
          break;
        }
      if (!found) break;
      // The tree so far becomes the left operand, so 10 - 3 - 2 is (10 - 3) - 2 = 5. A missing
      // right operand gives null, which ends the loop.
      left = Make(found, std::move(left), (this->*next)());
    }
    return left;
  }
  // In n%10==1, Product has built n%10 before Equality sees the ==; for n = 21 that is 1 == 1, so
  // 1.
  NodePtr Or() { return Level({"||"}, &Parser::And); }
  NodePtr And() { return Level({"&&"}, &Parser::Equality); }
  NodePtr Equality() { return Level({"==", "!="}, &Parser::Relation); }
  NodePtr Relation() { return Level({"<=", ">=", "<", ">"}, &Parser::Sum); }
  NodePtr Sum() { return Level({"+", "-"}, &Parser::Product); }
  NodePtr Product() { return Level({"*", "/", "%"}, &Parser::Unary); }
  NodePtr Unary() {
    if (Eat("!")) {
      NodePtr operand = Unary();
      if (!operand) return nullptr;
      auto node = std::make_unique<PluralRule::Node>();
      node->kind = PluralRule::Node::Kind::Not;
      node->a = std::move(operand);
      return node;
    }
    return Primary();
  }
  NodePtr Primary() {
    if (++depth_ > 64) return nullptr;  // a rule is short: deep nesting is not one
    Skip();
    NodePtr result;
    if (Eat("(")) {
      result = Choice();
      if (!Eat(")")) result = nullptr;
    } else if (pos_ < text_.size() && text_[pos_] == 'n') {
      ++pos_;
      result = std::make_unique<PluralRule::Node>();
      result->kind = PluralRule::Node::Kind::N;
    } else if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      std::int64_t v = 0;
      // Stopping once v reaches 1000000000 prevents overflow; a digit left unread then makes the
      // parse fail.
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && v < 1000000000)
        v = v * 10 + (text_[pos_++] - '0');
      result = std::make_unique<PluralRule::Node>();
      result->value = v;
    }
    --depth_;
    return result;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// The value after "key=" in a "k=v; k=v;" list, up to the next ';'.
std::optional<std::string_view> Field(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; (at = text.find(key, at)) != std::string_view::npos; at += key.size()) {
    std::size_t p = at + key.size();
    while (p < text.size() && text[p] == ' ') ++p;
    // A search for plural first hits the inside of nplurals, where an s follows instead of =, and
    // moves on.
    if (p >= text.size() || text[p] != '=') continue;
    const std::size_t end = text.find(';', p);
    return text.substr(p + 1, end == std::string_view::npos ? std::string_view::npos : end - p - 1);
  }
  return std::nullopt;
}

}  // namespace

PluralRule::PluralRule() : expression_(Parser("n != 1").Whole()) {}
// Defined here because unique_ptr needs the complete Node to destroy it.
PluralRule::~PluralRule() = default;
PluralRule::PluralRule(PluralRule&&) noexcept = default;
PluralRule& PluralRule::operator=(PluralRule&&) noexcept = default;

std::optional<PluralRule> PluralRule::Parse(std::string_view pluralForms) {
  const auto count = Field(pluralForms, "nplurals");
  const auto plural = Field(pluralForms, "plural");
  if (!count || !plural) return std::nullopt;
  int forms = 0;
  for (char ch : *count) {
    if (ch == ' ') continue;
    // Testing before the multiplication keeps forms at 109 or less, however many digits follow.
    if (!std::isdigit(static_cast<unsigned char>(ch)) || forms > 10) return std::nullopt;
    forms = forms * 10 + (ch - '0');
  }
  if (forms < 1 || forms > 6) return std::nullopt;
  NodePtr expression = Parser(*plural).Whole();
  if (!expression) return std::nullopt;
  PluralRule rule;
  rule.forms_ = forms;
  rule.expression_ = std::move(expression);
  return rule;
}

int PluralRule::FormOf(std::int64_t n) const {
  // A moved-from rule has no expression and falls back to the default one. A count of -1 takes the
  // form of 1.
  const std::int64_t form = expression_ ? expression_->Eval(n < 0 ? -n : n) : (n == 1 ? 0 : 1);
  // With three forms, plural=n and a count of 7 give 7, which is out of range and becomes form 0.
  return form >= 0 && form < forms_ ? static_cast<int>(form) : 0;
}

}  // namespace flycar
