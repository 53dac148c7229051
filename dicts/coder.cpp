/*
 * Parses condition texts into TLogical trees and uses them to drive a coder, a code string in
 * which each element owns 1-based character positions. TCoder holds the blocks and a list of
 * defined names. Choosing an option of a parameter adds that option's Defines to the list, and the
 * conditions of other elements are evaluated against it through ConditionsHold. SetCode hands a
 * code to every block, BuildCode writes every block's values over a string of '0' characters, and
 * CheckCode validates a code. Codes are handled as UTF-32, so each position is one character.
 */
#include "dicts/coder.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// Conditions come from files we do not write; a bound on nesting keeps a
// hostile "((((..." from exhausting the stack while reading or evaluating.
constexpr int kMaxConditionDepth = 200;

// The range U+0410 to U+044F holds the basic Cyrillic capital and small letters, which leaves out
// U+0401 and U+0451.
bool IsNameChar(char32_t ch) {
  return (ch >= U'0' && ch <= U'9') || (ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z') ||
         ch == U'_' || (ch >= U'\u0410' && ch <= U'\u044F');
}

class TConditionReader {
 public:
  // text_ is the UTF-32 copy that pos_ scans. source_ refers to the caller's string and is used
  // only in the depth error, so the reader must not outlive that string.
  explicit TConditionReader(const std::string& text) : text_(Utf8ToU32(text)), source_(text) {}

  // Grammar: or is and ('|' or)?, and is not (',' and)?, not is '^' not, '(' or ')', or a name.
  // Both binary rules recurse on the right, so "a|b|c" reads as a|(b|c), and ',' binds tighter
  // than '|'.
  std::unique_ptr<TLogical> ReadOr(int depth) {
    auto left = ReadAnd(Deeper(depth));
    if (!Take(U'|')) return left;
    return Join("|", std::move(left), ReadOr(Deeper(depth)));
  }

 private:
  std::unique_ptr<TLogical> ReadAnd(int depth) {
    auto left = ReadNot(Deeper(depth));
    if (!Take(U',')) return left;
    return Join(",", std::move(left), ReadAnd(Deeper(depth)));
  }

  std::unique_ptr<TLogical> ReadNot(int depth) {
    if (Take(U'^')) {
      auto node = std::make_unique<TLogical>();
      node->Operator = "^";
      node->Left = ReadNot(Deeper(depth));
      return node;
    }
    if (Take(U'(')) {
      auto inner = ReadOr(Deeper(depth));
      Take(U')');  // an unclosed parenthesis is taken as closed at the end
      return inner;
    }
    // A name may be empty when no name character follows. Parse does not require the whole text to
    // be read: reading stops at the first character that fits no rule.
    SkipBlanks();
    auto node = std::make_unique<TLogical>();
    std::u32string name;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) name += text_[pos_++];
    node->Name = U32ToUtf8(name);
    return node;
  }

  // Each grammar level costs one depth step, and a parenthesis passes through ReadOr, ReadAnd and
  // ReadNot. ReadOr(0) reaches the inner ReadOr at depth 3, so about 66 nested parentheses fit
  // under 200.
  int Deeper(int depth) const {
    if (depth + 1 > kMaxConditionDepth)
      throw Exception("Условие \"" + source_.substr(0, 60) + "...\" вложено глубже " +
                      std::to_string(kMaxConditionDepth) + " уровней");
    return depth + 1;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == U' ') ++pos_;
  }

  // Only U+0020 is skipped, so blanks are allowed around operators and parentheses but tabs are
  // not.
  bool Take(char32_t ch) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != ch) return false;
    ++pos_;
    return true;
  }

  static std::unique_ptr<TLogical> Join(const char* op, std::unique_ptr<TLogical> left,
                                        std::unique_ptr<TLogical> right) {
    auto node = std::make_unique<TLogical>();
    node->Operator = op;
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
  }

  std::u32string text_;
  const std::string& source_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<TLogical> TLogical::Parse(const std::string& text) {
  return TConditionReader(text).ReadOr(0);
}

bool TLogical::Evaluate(const std::vector<std::string>& names) const {
  // "^" on its own has an empty name inside, which holds, so the negation is false.
  if (Operator == "^") return !(Left && Left->Evaluate(names));
  if (Operator == ",") return Left->Evaluate(names) && Right->Evaluate(names);
  if (Operator == "|") return Left->Evaluate(names) || Right->Evaluate(names);
  // An empty name holds always, so an empty condition text makes an element unconditional.
  if (Name.empty()) return true;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return AnsiSameText(n, Name); });
}

std::string TLogical::ToString() const {
  if (Operator == "^") return "^" + Left->ToString();
  // Every binary node is bracketed: "a|b,c" prints as "(a|(b,c))".
  if (!Operator.empty()) return "(" + Left->ToString() + Operator + Right->ToString() + ")";
  return Name;
}

bool TCoderElement::ConditionsHold() const { return Conditions->Evaluate(coder_->DefinedNames); }

void TCoderElement::SetConditions(const std::string& text) { Conditions = TLogical::Parse(text); }

// Positions are 1-based. The result is empty when code is shorter than the position count or than
// the first position; any later position past the end gives a blank. With Positions {2,5} and code
// "abcd" the result is "b ".
std::u32string TCoderElement::ValueAt(const std::u32string& code) const {
  if (Positions.empty() || code.size() < Positions.size() ||
      code.size() < static_cast<size_t>(Positions.front()))
    return {};
  std::u32string value;
  for (int p : Positions) value += static_cast<size_t>(p) <= code.size() ? code[p - 1] : U' ';
  return value;
}

// Names this parameter defined before are removed first. Each new name is recorded even when it
// was already defined, so the next Choose takes it out again.
void TParam::Choose(TOption& option) {
  for (const auto& name : DefinedNames) Coder().RemoveName(name);
  DefinedNames.clear();
  for (const auto& name : option.Defines) {
    if (!Coder().IsDefined(name)) Coder().AddName(name);
    DefinedNames.push_back(name);
  }
}

// The returned index counts only active options: with A inactive and B and C active, a match on C
// gives 1, and -1 means no match. Choose runs during the loop, so options later in the list are
// checked against the names the match defined; without a match the earlier definitions stay.
int TParam::SelectFromCode(const std::u32string& code) {
  Value = ValueAt(code);
  int index = -1;
  int activeIndex = 0;
  for (auto& option : Options) {
    option->Active = option->ConditionsHold();
    if (!option->Active) continue;
    if (index < 0 && option->Value == Value) {
      Choose(*option);
      index = activeIndex;
    }
    ++activeIndex;
  }
  return index;
}

std::vector<TOption*> TParam::ActiveOptions() const {
  std::vector<TOption*> active;
  for (const auto& option : Options)
    if (option->Active) active.push_back(option.get());
  return active;
}

// An always element that holds at the same first position takes the parameter's place.
bool TParam::Visible() const {
  if (!ConditionsHold()) return false;
  for (const auto& always : block_->Always)
    if (always->FirstPosition() == FirstPosition() && always->ConditionsHold()) return false;
  return true;
}

// Nothing is written when the code is shorter than the last position or Value is shorter than
// Positions.
void TParam::WriteInto(std::u32string& code) const {
  if (Positions.empty() || Value.size() < Positions.size() ||
      code.size() < static_cast<size_t>(Positions.back()))
    return;
  for (size_t i = 0; i < Positions.size(); ++i) code[Positions[i] - 1] = Value[i];
}

// Unlike TParam, only the first position is checked, and positions past the end are skipped one by
// one.
void TAlways::WriteInto(std::u32string& code) const {
  if (!ConditionsHold() || Positions.empty() || Value.size() < Positions.size() ||
      code.size() < static_cast<size_t>(Positions.front()))
    return;
  for (size_t i = 0; i < Positions.size(); ++i)
    if (static_cast<size_t>(Positions[i]) <= code.size()) code[Positions[i] - 1] = Value[i];
}

// An always element whose conditions fail accepts any code.
bool TAlways::Check(const std::u32string& code) const {
  return !ConditionsHold() || ValueAt(code) == Value;
}

// The second pass lets parameters see names defined by options chosen later in the first pass; an
// empty code needs only one pass.
void TBlock::ReceiveCode(const std::u32string& code) {
  for (int pass = code.empty() ? 1 : 2; pass > 0; --pass)
    for (auto& param : Params) param->SelectedIndex = param->SelectFromCode(code);
  Active = ConditionsHold();
  if (auto* view = Coder().View()) view->BlockRefreshed(*this, code);
}

void TBlock::WriteInto(std::u32string& code) const {
  if (!ConditionsHold()) return;
  for (const auto& param : Params) param->WriteInto(code);
  for (const auto& always : Always) always->WriteInto(code);
}

// The first loop sets the defined names from every parameter; only then is visibility known for
// the check. An inactive block fails.
bool TBlock::Check(const std::u32string& code) {
  if (!ConditionsHold()) return false;
  for (auto& param : Params) param->SelectFromCode(code);
  for (auto& param : Params)
    if (param->Visible() && param->SelectFromCode(code) < 0) return false;
  return std::all_of(Always.begin(), Always.end(),
                     [&](const auto& always) { return always->Check(code); });
}

std::vector<TStripCell> TBlock::StripCells(const std::u32string& code) {
  // One cell per first position, taken by the first element starting there
  // (parameters before always elements); cells are shown in position order.
  std::vector<TStripCell> cells;
  auto cellAt = [&](int first) -> TStripCell* {
    for (auto& cell : cells)
      if (cell.FirstPosition == first) return &cell;
    return nullptr;
  };
  auto addElement = [&](const TCoderElement& element) {
    int first = element.FirstPosition();
    // Cells exist only for first positions from 1 to MinLength, one per position.
    if (first < 1 || first > Coder().MinLength || cellAt(first)) return;
    TStripCell cell;
    cell.FirstPosition = first;
    cell.Length = static_cast<int>(element.Positions.size());
    cell.Value = std::string(cell.Length, ' ');
    cell.Valid = true;
    cells.push_back(cell);
  };
  for (const auto& param : Params) addElement(*param);
  for (const auto& always : Always) addElement(*always);
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a.FirstPosition < b.FirstPosition; });
  for (size_t i = 0; i < cells.size(); ++i) cells[i].Ordinal = static_cast<int>(i) + 1;

  for (auto& param : Params) {
    TStripCell* cell = cellAt(param->FirstPosition());
    if (!cell) continue;
    // With an empty code the current values are shown; otherwise SelectFromCode also changes the
    // chosen options and defined names.
    if (code.empty()) {
      cell->Value = U32ToUtf8(param->Value);
      cell->Valid = param->SelectedIndex >= 0;
    } else {
      cell->Value = U32ToUtf8(param->ValueAt(code));
      cell->Valid = param->SelectFromCode(code) >= 0;
    }
  }
  for (const auto& always : Always) {
    TStripCell* cell = cellAt(always->FirstPosition());
    // An always element whose conditions fail leaves the cell as a parameter set it, or blank and
    // valid.
    if (!cell || !always->ConditionsHold()) continue;
    if (code.empty()) {
      cell->Value = U32ToUtf8(always->Value);
      cell->Valid = true;
    } else {
      std::u32string value = always->ValueAt(code);
      cell->Value = U32ToUtf8(value);
      cell->Valid = value == always->Value;
    }
  }
  return cells;
}

TCoder::~TCoder() { Clear(); }

void TCoder::Clear() {
  DefinedNames.clear();
  // The view is told only when there were blocks to clear.
  if (view_ && !Blocks.empty()) view_->BlocksCleared();
  Blocks.clear();
}

void TCoder::AddBlock(std::unique_ptr<TBlock> block) { Blocks.push_back(std::move(block)); }

std::u32string TCoder::BuildCode32() {
  // A negative MinLength gives an empty code; later blocks overwrite positions written by earlier
  // ones. code_ keeps the UTF-8 form for BuildCode.
  std::u32string code(static_cast<size_t>(std::max(MinLength, 0)), U'0');
  for (const auto& block : Blocks) block->WriteInto(code);
  code_ = U32ToUtf8(code);
  return code;
}

std::string TCoder::BuildCode() {
  BuildCode32();
  return code_;
}

void TCoder::SetCode(const std::string& code) {
  code_ = code;
  std::u32string code32 = Utf8ToU32(code);
  for (auto& block : Blocks) block->ReceiveCode(code32);
}

// Values are written and then read back, so options, Active flags and defined names are derived
// again from the built code.
void TCoder::Rebuild() { SetCode(BuildCode()); }

// Names are cleared so the check starts from none. WriteInto never lengthens the code, so the
// final comparison requires the code to have exactly max(MinLength, 0) characters. BuildCode32
// also replaces code_.
bool TCoder::CheckCode(const std::string& code) {
  DefinedNames.clear();
  std::u32string code32 = Utf8ToU32(code);
  for (auto& block : Blocks)
    if (!block->Check(code32)) return false;
  return BuildCode32().size() == code32.size();
}

bool TCoder::IsDefined(const std::string& name) const {
  return std::any_of(DefinedNames.begin(), DefinedNames.end(),
                     [&](const std::string& n) { return AnsiSameText(n, name); });
}

void TCoder::AddName(const std::string& name) {
  if (!IsDefined(name)) DefinedNames.push_back(name);
}

// Every matching entry is removed, by the same comparison that IsDefined and AddName use.
void TCoder::RemoveName(const std::string& name) {
  std::erase_if(DefinedNames, [&](const std::string& n) { return AnsiSameText(n, name); });
}

}  // namespace tarq
