/*
 * Turns formula text into a TExpression tree by recursive descent, with one token of lookahead
 * read on demand by Next(). The levels, loosest first, are or, and, a single comparison, additive,
 * multiplicative, unary and primary. Operators of one level that follow each other collect into
 * one Chain node with parallel Ops and Args. Each variable and concept name is recorded once, in
 * order of first appearance, with its character position. Every error raises EFormulaError at a
 * character position counted from 1.
 */
#include "xbrlruntime/core/expression.h"

#include <algorithm>

#include "platform/codepage.h"

namespace tarq {

namespace {

// One entry per function: its name in formulas, its node value and the argument counts that
// ParseCall checks.
struct TFunctionInfo {
  const char* Name;
  TExprFunction Function;
  int MinArgs;
  int MaxArgs;  // -1: any number
};

constexpr TFunctionInfo kFunctions[] = {
    {"sum", TExprFunction::Sum, 1, 1},
    {"count", TExprFunction::Count, 1, 1},
    {"abs", TExprFunction::Abs, 1, 1},
    {"round", TExprFunction::Round, 1, 2},
    {"min", TExprFunction::Min, 1, -1},
    {"max", TExprFunction::Max, 1, -1},
    {"if", TExprFunction::If, 3, 3},
    {"concat", TExprFunction::Concat, 1, -1},
    {"string-length", TExprFunction::StringLength, 1, 1},
    {"substring", TExprFunction::Substring, 2, 3},
    {"exists", TExprFunction::Exists, 1, 1},
    {"empty", TExprFunction::Empty, 1, 1},
    {"number", TExprFunction::Number, 1, 1},
    {"string", TExprFunction::String, 1, 1},
    {"not", TExprFunction::Not, 1, 1},
};

// Linear, case-sensitive match against kFunctions; null for an unknown name.
const TFunctionInfo* FindFunction(std::string_view name) {
  for (const TFunctionInfo& info : kFunctions)
    if (name == info.Name) return &info;
  return nullptr;
}

// Letters of the Latin, Greek and Cyrillic alphabets and "_".
bool IsLetter(char32_t c) {
  // Works on code points decoded from UTF-8 by the callers. Two non-letter signs inside the
  // Latin-1 range are left out.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
         (c >= 0x400 && c <= 0x52F);
}

// The character at pos and the offset after it.
char32_t CharAt(std::string_view text, size_t pos, size_t& next) {
  next = pos;
  // Utf8Next moves next past the character that starts at pos.
  return Utf8Next(text, next);
}

bool IsNameStartAt(std::string_view text, size_t pos) {
  size_t next;
  return pos < text.size() && IsLetter(CharAt(text, pos, next));
}

bool IsNameCharAt(std::string_view text, size_t pos) {
  size_t next;
  if (pos >= text.size()) return false;
  const char32_t c = CharAt(text, pos, next);
  return IsLetter(c) || (c >= '0' && c <= '9');
}

}  // namespace

EFormulaError::EFormulaError(int position, const std::string& reason)
    : Exception("Ошибка в формуле, позиция " + std::to_string(position) + ": " + reason),
      position_(position),
      reason_(reason) {}

int TExpression::PositionOf(const std::string& name) const {
  for (const auto& [known, position] : positions_)
    if (known == name) return position;
  // Unknown names give 0, which no real position takes, since positions count from 1.
  return 0;
}

// Recursive descent over a token stream read on demand.
class TFormulaParser {
  enum class TToken {
    End,
    Number,
    Text,
    Variable,
    Name,
    Concept,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
  };

 public:
  explicit TFormulaParser(std::string_view text) : text_(text) {}

  std::shared_ptr<const TExpression> Parse() {
    // The tree is built straight into this object; if parsing raises, the shared_ptr frees it.
    std::shared_ptr<TExpression> expression(new TExpression());
    expression_ = expression.get();
    expression->text_ = std::string(text_);
    if (text_.size() > TExpression::kMaxLength) Fail(1, "формула слишком длинная");
    Next();
    if (token_ == TToken::End) Fail(tokenStart_, "пустая формула");
    expression->root_ = ParseOr();
    // Text left after a whole expression is refused, such as "1 2" or an unmatched ")".
    if (token_ != TToken::End) Fail(tokenStart_, "лишний текст \"" + TokenText() + "\"");
    return expression;
  }

 private:
  // ---- Tokens ----

  [[noreturn]] void Fail(size_t byteOffset, const std::string& reason) {
    throw EFormulaError(CharPosition(byteOffset), reason);
  }

  // Characters counted from 1. Offsets come mostly in increasing order, so
  // counting goes on from the last one asked for.
  int CharPosition(size_t byteOffset) {
    // An offset before the last one counted restarts the count from the start of the text.
    if (byteOffset < countedBytes_) {
      countedBytes_ = 0;
      countedChars_ = 0;
    }
    // For example, in "aбc", whose second letter takes two bytes, byte offset 3 counts 2
    // characters and gives position 3.
    countedChars_ += Utf8Length(text_.substr(countedBytes_, byteOffset - countedBytes_));
    countedBytes_ = byteOffset;
    return static_cast<int>(countedChars_) + 1;
  }

  std::string TokenText() const {
    if (token_ == TToken::End) return {};
    // Next has already moved pos_ past the token, so this is the token's whole text.
    return std::string(text_.substr(tokenStart_, pos_ - tokenStart_));
  }

  // A name: letters, digits, "_", and "-" or "." between name characters.
  size_t ScanName(size_t pos) const {
    while (pos < text_.size()) {
      const char c = text_[pos];
      // Names may hold hyphens: "$a-1" is the variable "a-1", while "$a - 1" subtracts.
      if (IsNameCharAt(text_, pos)) {
        // Moves pos past the whole UTF-8 character.
        CharAt(text_, pos, pos);
      } else if ((c == '-' || c == '.') && IsNameCharAt(text_, pos + 1)) {
        ++pos;
      } else {
        break;
      }
    }
    return pos;
  }

  void Next() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    // Every byte up to the blank, control characters included, is skipped between tokens.
    tokenStart_ = pos_;
    value_.clear();
    if (pos_ >= text_.size()) {
      token_ = TToken::End;
      return;
    }
    const auto c = static_cast<unsigned char>(text_[pos_]);
    // A number is digits with an optional point and fraction, or a point followed by a digit. "5."
    // reads as 5. An exponent is not part of a number here, so "1e3" reads as 1 followed by the
    // name "e3".
    if ((c >= '0' && c <= '9') ||
        (c == '.' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9')) {
      size_t end = pos_;
      while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
      if (end < text_.size() && text_[end] == '.') {
        ++end;
        while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
      }
      std::optional<TDecimal> number = TDecimal::Parse(text_.substr(pos_, end - pos_));
      // Only digits and one point reach Parse, so a failure means too many digits or a value out
      // of range.
      if (!number) Fail(pos_, "число вне допустимого диапазона");
      number_ = *number;
      pos_ = end;
      token_ = TToken::Number;
      return;
    }
    if (c == '\'' || c == '"') {
      size_t end = pos_ + 1;
      for (;;) {
        // A string with no closing quote is reported at the opening quote.
        if (end >= text_.size()) Fail(pos_, "незакрытая строка");
        if (text_[end] == static_cast<char>(c)) {
          // A doubled quote stands for the quote itself.
          if (end + 1 < text_.size() && text_[end + 1] == static_cast<char>(c)) {
            value_ += static_cast<char>(c);
            end += 2;
            continue;
          }
          break;
        }
        value_ += text_[end++];
      }
      // pos_ moves past the closing quote; value_ holds the text without its quotes.
      pos_ = end + 1;
      token_ = TToken::Text;
      return;
    }
    if (c == '$') {
      const size_t end = ScanName(pos_ + 1);
      // The name must start with a letter: ScanName would also take digits, so "$1" is refused.
      if (end == pos_ + 1 || !IsNameStartAt(text_, pos_ + 1))
        Fail(pos_, "после \"$\" ожидается имя переменной");
      value_ = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end;
      token_ = TToken::Variable;
      return;
    }
    // @prefix:local: a concept as the open-axis properties dialog writes it.
    if (c == '@' && IsNameStartAt(text_, pos_ + 1)) {
      size_t end = ScanName(pos_ + 1);
      // An optional ":local" part joins the concept when a name start follows the colon. value_
      // leaves out the "@".
      if (end + 1 < text_.size() && text_[end] == ':' && IsNameStartAt(text_, end + 1)) end = ScanName(end + 1);
      value_ = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end;
      token_ = TToken::Concept;
      return;
    }
    if (c == '[') {
      // The concept text runs to the first "]", so it cannot hold one. Blanks around it are
      // trimmed, and anything between them is kept.
      const size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) Fail(pos_, "не закрыта скобка \"[\"");
      std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
      while (!inner.empty() && static_cast<unsigned char>(inner.front()) <= ' ') inner.remove_prefix(1);
      while (!inner.empty() && static_cast<unsigned char>(inner.back()) <= ' ') inner.remove_suffix(1);
      if (inner.empty()) Fail(pos_, "пустое имя показателя");
      value_ = std::string(inner);
      pos_ = close + 1;
      token_ = TToken::Concept;
      return;
    }
    if (IsNameStartAt(text_, pos_)) {
      size_t end = ScanName(pos_);
      // prefix:local is a concept.
      if (end + 1 < text_.size() && text_[end] == ':' && IsNameStartAt(text_, end + 1)) {
        end = ScanName(end + 1);
        value_ = std::string(text_.substr(pos_, end - pos_));
        pos_ = end;
        token_ = TToken::Concept;
        return;
      }
      // Any other name is a Name token, including function names and the words or, and, div, mod,
      // eq and the like. The grammar tells them apart with IsWord.
      value_ = std::string(text_.substr(pos_, end - pos_));
      pos_ = end;
      token_ = TToken::Name;
      return;
    }
    ++pos_;
    switch (c) {
      case '(': token_ = TToken::LParen; return;
      case ')': token_ = TToken::RParen; return;
      case ',': token_ = TToken::Comma; return;
      case '+': token_ = TToken::Plus; return;
      case '-': token_ = TToken::Minus; return;
      case '*': token_ = TToken::Star; return;
      case '/': token_ = TToken::Slash; return;
      case '=': token_ = TToken::Eq; return;
      case '!':
        // A lone "!" is no operator and falls through to the error below.
        if (pos_ < text_.size() && text_[pos_] == '=') {
          ++pos_;
          token_ = TToken::Ne;
          return;
        }
        break;
      // "<>" is a second spelling of "!=".
      case '<':
        if (pos_ < text_.size() && text_[pos_] == '=') {
          ++pos_;
          token_ = TToken::Le;
        } else if (pos_ < text_.size() && text_[pos_] == '>') {
          ++pos_;
          token_ = TToken::Ne;
        } else {
          token_ = TToken::Lt;
        }
        return;
      case '>':
        if (pos_ < text_.size() && text_[pos_] == '=') {
          ++pos_;
          token_ = TToken::Ge;
        } else {
          token_ = TToken::Gt;
        }
        return;
      default:
        break;
    }
    // The error quotes the whole UTF-8 character, not just its first byte.
    size_t end = tokenStart_;
    Utf8Next(text_, end);
    Fail(tokenStart_, "недопустимый символ \"" + std::string(text_.substr(tokenStart_, end - tokenStart_)) + "\"");
  }

  // Keywords are case-sensitive and are recognised only where the grammar looks for them.
  bool IsWord(const char* word) const { return token_ == TToken::Name && value_ == word; }

  // ---- Grammar ----

  std::unique_ptr<TExprNode> Node(TExprNode::TKind kind, size_t start) {
    auto node = std::make_unique<TExprNode>();
    node->Kind = kind;
    // Positions are characters counted from 1, taken from the token's byte offset.
    node->Position = CharPosition(start);
    return node;
  }

  // Appends "op right" to the chain left, making left a chain first.
  std::unique_ptr<TExprNode> Chain(std::unique_ptr<TExprNode> left, TExprOp op,
                                   std::unique_ptr<TExprNode> right, bool extend) {
    // The first operator of a loop wraps left in a new Chain node, and later ones append to it. So
    // "a + b - c" is one Chain with Args a, b, c and Ops Add, Sub, while "(a + b) + c" keeps the
    // parenthesised chain as its first argument.
    if (!extend) {
      auto node = std::make_unique<TExprNode>();
      node->Kind = TExprNode::TKind::Chain;
      node->Position = left->Position;
      node->Args.push_back(std::move(left));
      left = std::move(node);
    }
    left->Ops.push_back(op);
    left->Args.push_back(std::move(right));
    return left;
  }

  // Every level below passes through here, so nesting is bounded once.
  class TDepth {
   public:
    explicit TDepth(TFormulaParser& parser) : parser_(parser) {
      // Only ParseOr and ParseUnary take a depth, and parentheses, call arguments and unary signs
      // all recurse through one of them. The destructor undoes the count also when Fail raises.
      if (++parser_.depth_ > TExpression::kMaxDepth)
        parser_.Fail(parser_.tokenStart_, "слишком глубокая вложенность");
    }
    ~TDepth() { --parser_.depth_; }

   private:
    TFormulaParser& parser_;
  };

  std::unique_ptr<TExprNode> ParseOr() {
    TDepth depth(*this);
    auto left = ParseAnd();
    // extend is false only for the first "or", so every later one lands in the same Chain.
    for (bool extend = false; IsWord("or"); extend = true) {
      Next();
      left = Chain(std::move(left), TExprOp::Or, ParseAnd(), extend);
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseAnd() {
    auto left = ParseComparison();
    for (bool extend = false; IsWord("and"); extend = true) {
      Next();
      left = Chain(std::move(left), TExprOp::And, ParseComparison(), extend);
    }
    return left;
  }

  // The symbols and the words eq, ne, lt, le, gt and ge give the same operators.
  bool ComparisonOperator(TExprOp& op) const {
    switch (token_) {
      case TToken::Eq: op = TExprOp::Eq; return true;
      case TToken::Ne: op = TExprOp::Ne; return true;
      case TToken::Lt: op = TExprOp::Lt; return true;
      case TToken::Le: op = TExprOp::Le; return true;
      case TToken::Gt: op = TExprOp::Gt; return true;
      case TToken::Ge: op = TExprOp::Ge; return true;
      default: break;
    }
    static const std::pair<const char*, TExprOp> kWords[] = {
        {"eq", TExprOp::Eq}, {"ne", TExprOp::Ne}, {"lt", TExprOp::Lt},
        {"le", TExprOp::Le}, {"gt", TExprOp::Gt}, {"ge", TExprOp::Ge}};
    for (const auto& [word, wordOp] : kWords) {
      if (IsWord(word)) {
        op = wordOp;
        return true;
      }
    }
    return false;
  }

  // One comparison at most: "a eq b eq c" means nothing clear.
  std::unique_ptr<TExprNode> ParseComparison() {
    auto left = ParseAdditive();
    TExprOp op;
    if (ComparisonOperator(op)) {
      Next();
      left = Chain(std::move(left), op, ParseAdditive(), false);
      TExprOp again;
      // "a = b = c" is refused, while "(a = b) = c" parses.
      if (ComparisonOperator(again)) Fail(tokenStart_, "два сравнения подряд: нужны скобки");
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseAdditive() {
    auto left = ParseMultiplicative();
    for (bool extend = false; token_ == TToken::Plus || token_ == TToken::Minus; extend = true) {
      const TExprOp op = token_ == TToken::Plus ? TExprOp::Add : TExprOp::Sub;
      Next();
      left = Chain(std::move(left), op, ParseMultiplicative(), extend);
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseMultiplicative() {
    auto left = ParseUnary();
    for (bool extend = false;; extend = true) {
      TExprOp op;
      // "/" and the word "div" both give Div; "mod" gives Mod.
      if (token_ == TToken::Star)
        op = TExprOp::Mul;
      else if (token_ == TToken::Slash || IsWord("div"))
        op = TExprOp::Div;
      else if (IsWord("mod"))
        op = TExprOp::Mod;
      else
        break;
      Next();
      left = Chain(std::move(left), op, ParseUnary(), extend);
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseUnary() {
    TDepth depth(*this);
    if (token_ == TToken::Minus || token_ == TToken::Plus) {
      const bool negate = token_ == TToken::Minus;
      const size_t start = tokenStart_;
      Next();
      auto operand = ParseUnary();
      // A unary plus adds no node: "+x" parses as x.
      if (!negate) return operand;
      // The Neg node takes the position of the minus sign.
      auto node = Node(TExprNode::TKind::Unary, start);
      node->Ops.push_back(TExprOp::Neg);
      node->Args.push_back(std::move(operand));
      return node;
    }
    return ParsePrimary();
  }

  void Remember(std::vector<std::string>& names, const std::string& name, size_t start) {
    // Each name is recorded once, at the position of its first occurrence, in the order names
    // first appear.
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    expression_->positions_.emplace_back(name, CharPosition(start));
  }

  // A variable or concept: its name, where its text lies, and its place in
  // the formula's list of names.
  std::unique_ptr<TExprNode> NameNode(TExprNode::TKind kind, std::vector<std::string>& names) {
    auto node = Node(kind, tokenStart_);
    node->Name = value_;
    node->TextStart = tokenStart_;
    // Byte offsets of the whole token, including the "$", the "@" or the brackets.
    node->TextEnd = pos_;
    Remember(names, value_, tokenStart_);
    Next();
    return node;
  }

  std::unique_ptr<TExprNode> ParsePrimary() {
    const size_t start = tokenStart_;
    switch (token_) {
      case TToken::Number: {
        auto node = Node(TExprNode::TKind::Number, start);
        node->Number = number_;
        Next();
        return node;
      }
      case TToken::Text: {
        auto node = Node(TExprNode::TKind::Text, start);
        // Text literals keep their unquoted value in Name.
        node->Name = value_;
        Next();
        return node;
      }
      case TToken::Variable:
        return NameNode(TExprNode::TKind::Variable, expression_->variables_);
      case TToken::Concept:
        return NameNode(TExprNode::TKind::Concept, expression_->concepts_);
      case TToken::LParen: {
        Next();
        auto inner = ParseOr();
        // Parentheses add no node: the inner expression is returned as it is.
        if (token_ != TToken::RParen) Expected("\")\"");
        Next();
        return inner;
      }
      case TToken::Name:
        return ParseCall();
      case TToken::End:
        // Fail never returns, so no case falls off the end of the function.
        Fail(start, "неожиданный конец формулы");
      default:
        Fail(start, "ожидается значение, а найдено \"" + TokenText() + "\"");
    }
  }

  [[noreturn]] void Expected(const std::string& what) {
    if (token_ == TToken::End) Fail(tokenStart_, "ожидается " + what + ", а формула закончилась");
    Fail(tokenStart_, "ожидается " + what + ", а найдено \"" + TokenText() + "\"");
  }

  std::unique_ptr<TExprNode> ParseCall() {
    const size_t start = tokenStart_;
    const std::string name = value_;
    Next();
    // A name must be followed by "(". A lone operator word means a value is missing; any other
    // name is unknown.
    if (token_ != TToken::LParen) {
      static const char* const kOperators[] = {"or", "and", "eq", "ne", "lt",
                                               "le", "gt", "ge", "div", "mod"};
      for (const char* word : kOperators)
        if (name == word) Fail(start, "ожидается значение, а найдено \"" + name + "\"");
      Fail(start, "неизвестное имя \"" + name + "\"");
    }
    const TFunctionInfo* info = FindFunction(name);
    // Unknown functions are reported at the name's position.
    if (info == nullptr) Fail(start, "неизвестная функция \"" + name + "\"");
    auto node = Node(TExprNode::TKind::Call, start);
    node->Function = info->Function;
    node->Name = name;
    Next();
    // "f()" leaves Args empty. Every function needs at least one argument, so the count check
    // below refuses it.
    if (token_ != TToken::RParen) {
      for (;;) {
        node->Args.push_back(ParseOr());
        if (token_ == TToken::Comma) {
          Next();
          continue;
        }
        if (token_ != TToken::RParen) Expected("\",\" или \")\"");
        break;
      }
    }
    Next();
    const int count = static_cast<int>(node->Args.size());
    // For example, substring with one argument is reported as needing from 2 to 3 and given 1, and
    // min() as needing at least 1 and given 0.
    if (count < info->MinArgs || (info->MaxArgs >= 0 && count > info->MaxArgs)) {
      std::string expected = std::to_string(info->MinArgs);
      if (info->MaxArgs < 0)
        expected = "не менее " + expected;
      else if (info->MaxArgs != info->MinArgs)
        expected = "от " + expected + " до " + std::to_string(info->MaxArgs);
      Fail(start, "функции \"" + name + "\" нужно аргументов: " + expected + ", а передано " +
                      std::to_string(count));
    }
    return node;
  }

  // A view of the caller's text, used only during the parse; the tree keeps its own copy in text_.
  std::string_view text_;
  // The expression being built, owned by the shared_ptr in Parse.
  TExpression* expression_ = nullptr;
  size_t pos_ = 0;
  size_t tokenStart_ = 0;
  TToken token_ = TToken::End;
  // The unquoted text, the variable or concept name, or the word of the current token.
  std::string value_;
  TDecimal number_;
  int depth_ = 0;
  // The byte offset and character count reached by CharPosition so far.
  size_t countedBytes_ = 0;
  size_t countedChars_ = 0;
};

// A fresh parser is made for each formula, so no state carries over between calls.
std::shared_ptr<const TExpression> TExpression::Parse(std::string_view text) {
  return TFormulaParser(text).Parse();
}

}  // namespace tarq
