// The typed in-place editors of report cells: whole numbers and decimals
// with a key filter, dates and times on a calendar picker, a drop-down list
// and a "..." button filled from the cell's dictionary, date intervals, and
// the design-mode aspect text. The report grid picks one by the cell's item
// type; each takes its value from the cell's range when it starts and writes
// it back once when the grid ends the edit. What the report grid and cell add
// (dictionaries, default period, column map) comes through the interfaces of
// grid/xbrleditorhost.h; without them the editors fall back as noted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "grid/editpickers.h"
#include "grid/inplaceeditor.h"
#include "platform/stringlist.h"

namespace tarq {

class IFastDictionary;
class IXBRLGridHost;
class IXBRLRangeHost;

// How a numeric editor filters typed characters.
enum TNumericKind {
  // Digits and a leading minus.
  nkInteger,
  // Also one decimal separator ("," is typed as "."), with at most
  // FractionDigits digits after it.
  nkFixed,
  // Also separators: "," stays, and only "." counts as one already typed.
  nkUnlimited,
};

struct TNumericRule {
  TNumericKind Kind = nkInteger;
  int FractionDigits = 0;
  // The digit limit also holds while text is selected.
  bool LimitWhileSelected = false;
};

// Whether ch, typed into text with the selection [selStart, selEnd] (in
// characters), is taken; a taken "," may come back as ".". Backspace (8) is
// always taken, and so is a character that is no digit, minus or separator:
// the text it makes is the cell's to refuse, which keeps it and marks it. The limit on fraction digits is checked on the text with ch
// put at selEnd, the selection still in place.
bool NumericKeyFilter(const TNumericRule& rule, std::string_view text, int selStart, int selEnd, char32_t& ch);

// Key and display columns of a dictionary column map, numbered from 1, 0
// when not marked. Columns are separated by ";"; the first "@" marks the
// key, a later "@" or a "*" the display column (the last one wins). With
// splitParts each column is split further at "," and every part looked at.
struct TDictColumns {
  int Key = 0;
  int Display = 0;
};
TDictColumns ParseDictMap(std::string_view map, bool splitParts);

// The date an empty or unreadable date takes: the host's default period, cut
// to the day, or today when the host has none.
TDateTime EditorDefaultDate(IFastEditorHost& host);

// A decimal or whole-number editor: right-aligned, typed characters
// filtered by its rule; a refused one beeps. Pasted text is taken as it is.
class TFastNumEditor : public TFastInplaceEditor {
 public:
  explicit TFastNumEditor(const TNumericRule& rule) : rule_(rule) {}
  void Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) override;
  const TNumericRule& Rule() const { return rule_; }

 protected:
  bool EditKeyPress(char32_t& ch) override;

 private:
  TNumericRule rule_;
};

class TFastIntEditor : public TFastNumEditor {
 public:
  TFastIntEditor() : TFastNumEditor({nkInteger, 0, false}) {}
};

// Decimals with at most digits fraction digits.
template <int digits, bool limitWhileSelected>
class TFastFixedEditor : public TFastNumEditor {
 public:
  TFastFixedEditor() : TFastNumEditor({nkFixed, digits, limitWhileSelected}) {}
};
using TFastFloat1Editor = TFastFixedEditor<1, true>;
using TFastFloat2Editor = TFastFixedEditor<2, false>;
using TFastFloat3Editor = TFastFixedEditor<3, true>;
using TFastFloat4Editor = TFastFixedEditor<4, false>;
using TFastFloat5Editor = TFastFixedEditor<5, false>;
using TFastFloat6Editor = TFastFixedEditor<6, false>;
using TFastFloat20Editor = TFastFixedEditor<20, false>;

class TFastFloatUnlimEditor : public TFastNumEditor {
 public:
  TFastFloatUnlimEditor() : TFastNumEditor({nkUnlimited, 0, false}) {}
};

// The design-mode aspect of a cell (concept, period, a style property,
// decimals) as text; a cell without an item type shows and stores nothing.
class TXBRLAspectsEditor : public TFastInplaceEditor {
 public:
  void LoadValue(IFastRange& range) override;
  void SaveValue(IFastRange& range) override;
  // None: the aspect is no value of the cell.
  bool ValueText(std::string&) const override { return false; }
  void RevertValue() override;

 private:
  std::string initialAspect_;
};

class IFastButtonEditor {
 public:
  // The button's action, as if it was clicked.
  virtual void ClickButton() = 0;

 protected:
  ~IFastButtonEditor() = default;
};

// A text with a "..." button that picks the value from the cell's
// dictionary. With a "*" in the column map the text shown is the cell's
// display text and only the button changes the value.
class TFastBtnEditor : public TFastTextEditor, public IFastButtonEditor {
 public:
  void LoadValue(IFastRange& range) override;
  // None when the editor is read-only.
  bool ValueText(std::string& text) const override;
  void RevertValue() override;
  void ClickButton() override { ButtonClick(); }
  // The pick is stored in the cell even when the edit ended while the
  // dictionary ran; the editor, when still open, shows it.
  virtual void ButtonClick();
  bool IsReadOnly() const { return readOnly_; }

 protected:
  TEditControlKind ControlKind() const override { return ekButton; }
  void PickerButtonClick() override { ButtonClick(); }
  // A chosen value, stored in range: shown, and the editor moved over the
  // range, which may have grown.
  void ShowChosen(IFastRange& range, const std::string& value);

 private:
  bool readOnly_ = false;
};

// The button edits the text as a date interval in the interval dialog.
class TFastIntervalEditor : public TFastBtnEditor {
 public:
  void ButtonClick() override;
};

// A drop-down list of the cell's dictionary: shows the display column and
// stores the key of the chosen row. The list opens with the cell's value
// chosen; closing it ends the edit.
class TFastListEditor : public TFastInplaceEditor {
 public:
  void Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) override;
  // Only empties the text: the list is not typed into.
  void StartTyping(char32_t ch) override;
  void Activate() override;
  // Font and the cell's value; the text stays empty.
  void LoadValue(IFastRange& range) override;
  // Nothing while the host is being destroyed.
  void SaveValue(IFastRange& range) override;
  // The key of the chosen row; none when no row is chosen: the cell keeps
  // its value.
  bool ValueText(std::string& text) const override;
  // The cell's value chosen again.
  void RevertValue() override;
  // Another row than the one chosen when the editor opened.
  bool Changed() const override;

  void DropDown();
  // Hides the list and posts Enter to the grid, which ends the edit.
  void CloseUp(bool accept);
  virtual bool ListKeyDown(uint16_t key, TShiftState shift);
  bool DroppedDown() const { return droppedDown_; }
  const TStringList& Keys() const { return keys_; }

 protected:
  TEditControlKind ControlKind() const override { return ekList; }
  bool EditKeyDown(uint16_t key, TShiftState shift) override { return ListKeyDown(key, shift); }
  void PickerMouseDown() override;
  void DropDownMouseUp(bool inside) override { CloseUp(inside); }

 private:
  IFastListPicker* Picker() const;
  void SelectCurrent();

  TStringList keys_;
  bool droppedDown_ = false;
  bool opened_ = false;
  int openedIndex_ = -1;
};

class IFastDateEditor {
 public:
  // "D" a date picker, "T" a time picker; anything else changes nothing.
  virtual void SetDateKind(const std::string& kind) = 0;

 protected:
  ~IFastDateEditor() = default;
};

// A date (or time) on a picker with a drop-down calendar, stored as
// "DD.MM.YYYY". An empty or unreadable cell starts at the default date.
class TFastDateEditor : public TFastInplaceEditor, public IFastDateEditor {
 public:
  void SetDateKind(const std::string& kind) override;
  bool IsTimeKind() const { return time_; }
  void Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) override;
  // The character goes to the picker.
  void StartTyping(char32_t ch) override;
  // Focus, and the calendar opened.
  void Activate() override;
  void LoadValue(IFastRange& range) override;
  // The date part as "DD.MM.YYYY", when a date was picked or accepted with
  // Enter: a default put in for an empty or unreadable cell is no value the
  // user gave, and must not replace what the cell holds.
  bool ValueText(std::string& text) const override;
  // The value loaded from the cell again.
  void RevertValue() override;
  // Another date than the one loaded, or the one loaded accepted with Enter.
  bool Changed() const override;

 protected:
  TEditControlKind ControlKind() const override { return ekDate; }
  // Enter and Esc go to the grid; the rest is the picker's.
  bool EditKeyDown(uint16_t key, TShiftState shift) override;

 private:
  IFastDatePicker* Picker() const;
  void LoadDate(const std::string& text);

  bool time_ = false;
  TDateTime loadedDate_ = 0;
  bool accepted_ = false;
};

}  // namespace tarq
