// A structured code: a fixed-length text whose characters, position by
// position, encode several choices. TCoder holds the description read from a
// coder XML file (blocks of parameters choosing options, fixed "always"
// values, and conditions over the names that chosen options define); it
// builds a code from the current choices, spreads a given code back over the
// choices and checks a code.
//
// The model has no widgets: an editor window watches it through ICoderView.
// Positions, values and codes count characters (code points), 1-based.
//
// Ownership: the coder owns its blocks, a block its parameters and always
// elements, a parameter its options. Elements keep plain back pointers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarq {

class TStream;
class TCoder;
class TBlock;
class TParam;

// One node of a condition: an operator ("|", ",", "^"), a name, or empty
// (always true). "^" keeps its operand in Left.
class TLogical {
 public:
  // Reads text by the condition grammar; the text after the first complete
  // expression is ignored. Raises Exception for nesting deeper than the
  // reader takes (the text comes from outside).
  static std::unique_ptr<TLogical> Parse(const std::string& text);

  // True when the node holds, the names being looked up in names.
  bool Evaluate(const std::vector<std::string>& names) const;
  // The tree as a fully parenthesised text, for diagnostics: "(A,B)|C".
  std::string ToString() const;

  std::string Operator;
  std::string Name;
  std::unique_ptr<TLogical> Left;
  std::unique_ptr<TLogical> Right;
};

// What every element of a coder has.
class TCoderElement {
 public:
  explicit TCoderElement(TCoder& coder) : coder_(&coder) {}
  virtual ~TCoderElement() = default;
  TCoderElement(const TCoderElement&) = delete;
  TCoderElement& operator=(const TCoderElement&) = delete;

  // Whether the conditions hold for the coder's defined names now.
  bool ConditionsHold() const;
  void SetConditions(const std::string& text);
  // The characters of code at Positions, in order; empty when code is
  // shorter than the number of positions or than the first position; a
  // blank for a position beyond the end.
  std::u32string ValueAt(const std::u32string& code) const;
  int FirstPosition() const { return Positions.empty() ? 0 : Positions.front(); }
  TCoder& Coder() const { return *coder_; }

  std::string Caption;
  std::unique_ptr<TLogical> Conditions = std::make_unique<TLogical>();
  // 1-based, in file order; checked against the code length when read.
  std::vector<int> Positions;
  bool Active = false;

 private:
  TCoder* coder_;
};

class TOption : public TCoderElement {
 public:
  TOption(TCoder& coder, TParam& param) : TCoderElement(coder), param_(&param) {}
  TParam& Param() const { return *param_; }

  std::u32string Value;
  std::vector<std::string> Defines;

 private:
  TParam* param_;
};

class TParam : public TCoderElement {
 public:
  TParam(TCoder& coder, TBlock& block) : TCoderElement(coder), block_(&block) {}

  // Makes option the parameter's choice: the names of the previous choice
  // leave the coder's defined names, those of option join them.
  void Choose(TOption& option);
  // Reads Value from code and chooses the first active option whose value
  // equals it; its index among the active options, or -1 (nothing chosen).
  // Every option's Active flag is set on the way.
  int SelectFromCode(const std::u32string& code);
  // The options whose Active flag is set, in order.
  std::vector<TOption*> ActiveOptions() const;
  // Conditions hold and no active always element of the block starts at
  // the parameter's first position.
  bool Visible() const;
  // Writes Value into code at the positions when it fits.
  void WriteInto(std::u32string& code) const;
  TBlock& Block() const { return *block_; }

  std::vector<std::unique_ptr<TOption>> Options;
  std::u32string Value;
  std::vector<std::string> DefinedNames;
  int SelectedIndex = -1;

 private:
  TBlock* block_;
};

class TAlways : public TCoderElement {
 public:
  using TCoderElement::TCoderElement;
  // Writes Value into code while the conditions hold.
  void WriteInto(std::u32string& code) const;
  // Passes while the conditions do not hold, else when code carries Value.
  bool Check(const std::u32string& code) const;

  std::u32string Value;
};

// One cell of a block's position strip: the element that starts at
// FirstPosition, how many characters it shows, what and whether it fits.
struct TStripCell {
  int FirstPosition = 0;
  int Length = 0;
  int Ordinal = 0;  // 1, 2, 3 ... in strip order
  std::string Value;
  bool Valid = true;
};

class TBlock : public TCoderElement {
 public:
  using TCoderElement::TCoderElement;

  // Spreads code over the parameters (twice when code is not empty, so that
  // conditions on names of later parameters take effect) and tells the view.
  void ReceiveCode(const std::u32string& code);
  void WriteInto(std::u32string& code) const;
  bool Check(const std::u32string& code);
  // The strip's cells for code as the editor shows it, in position order.
  std::vector<TStripCell> StripCells(const std::u32string& code);

  std::vector<std::unique_ptr<TParam>> Params;
  std::vector<std::unique_ptr<TAlways>> Always;
};

// What an editor window learns from the model.
class ICoderView {
 public:
  virtual ~ICoderView() = default;
  // A block was read whole from the coder XML.
  virtual void BlockEnded(TBlock& block) = 0;
  // A block received a code; its lists, strip and panels are due for a
  // refresh. code is the code handed over (may be empty).
  virtual void BlockRefreshed(TBlock& block, const std::u32string& code) = 0;
  // The model is about to free every block.
  virtual void BlocksCleared() = 0;
};

class TCoder {
 public:
  TCoder() = default;
  TCoder(const TCoder&) = delete;
  TCoder& operator=(const TCoder&) = delete;
  ~TCoder();

  // Empties the model and reads the coder XML: from the storage filePlace
  // when that is not empty, else from the storage URL fileName. A file not
  // found leaves the model empty. A description that is broken (lengths
  // that are not integers, positions outside the code, elements without
  // positions, conditions nested too deeply) raises Exception and leaves
  // the model empty.
  void LoadFromFile(const std::string& fileName, const std::string& filePlace);
  void LoadFromStream(TStream& stream, const std::string& sourceName);
  void LoadFromText(const std::string& xml);
  void Clear();
  void AddBlock(std::unique_ptr<TBlock> block);

  // The code of the current choices: "0" x MinLength, then every block
  // writes into it. Becomes the current code.
  std::string BuildCode();
  // Makes code current and hands it to every block.
  void SetCode(const std::string& code);
  // SetCode(BuildCode()): after every choice made in the editor.
  void Rebuild();
  bool CheckCode(const std::string& code);

  bool IsDefined(const std::string& name) const;
  void AddName(const std::string& name);
  void RemoveName(const std::string& name);

  void SetView(ICoderView* view) { view_ = view; }
  ICoderView* View() const { return view_; }
  const std::string& Code() const { return code_; }

  std::string Caption;
  int MinLength = 0;
  int MaxLength = 0;
  std::vector<std::unique_ptr<TBlock>> Blocks;
  std::vector<std::string> DefinedNames;

 private:
  std::u32string BuildCode32();

  std::string code_;
  ICoderView* view_ = nullptr;
};

}  // namespace tarq
