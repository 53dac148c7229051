/*
 * Implements the typed cell editors on top of the in-place editor's LoadValue, ValueText,
 * SaveValue and RevertValue hooks. The helpers below reach the report grid and cell through
 * dynamic_cast and give nullptr when the host or range lacks the report interface, so each editor
 * falls back instead of failing. Dictionaries are looked up by the cell's list id and filled or
 * queried with the cell's resolved period when they support it. The button and interval editors
 * copy the host and cell and take a weak lifetime token before running a dialog, and rely only on
 * those afterwards.
 */
#include "grid/typededitors.h"

#include <cmath>

#include "core/dateformat.h"
#include "core/words.h"
#include "grid/dictionary.h"
#include "grid/intervaleditor.h"
#include "grid/rangeinterface.h"
#include "grid/xbrleditorhost.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// The character code the control delivers for Backspace; NumericKeyFilter lets it through before
// any rule is checked.
constexpr char32_t kBackspace = 8;

IFastRange* CellRange(IFastEditorHost& host, TPoint cell) {
  // A rectangle of just the one cell; the host may return nullptr, which every caller checks
  // directly or through RangeHost and CellDictionary.
  return host.GetRangeAt(TRect{cell.X, cell.Y, cell.X, cell.Y});
}

// dynamic_cast gives nullptr both for a host without the report interface and for a null host.
IXBRLGridHost* GridHost(IFastEditorHost* host) { return dynamic_cast<IXBRLGridHost*>(host); }

IXBRLRangeHost* RangeHost(IFastRange* range) { return dynamic_cast<IXBRLRangeHost*>(range); }

// The cell's dictionary through the grid; nullptr when either does not know
// one.
std::shared_ptr<IFastDictionary> CellDictionary(IFastEditorHost* host, IXBRLRangeHost* range) {
  IXBRLGridHost* grid = GridHost(host);
  std::shared_ptr<IFastDictionary> dict;
  // A false FindDictionary and a missing grid or range end the same way, with no dictionary.
  if (!grid || !range || !grid->FindDictionary(range->GetList(), dict)) return nullptr;
  return dict;
}

// The texts of column of the dictionary, filtered by the cell's period when
// the dictionary takes a filter.
void FillColumn(IFastDictionary& dict, IXBRLRangeHost& range, int column, TStringList& list) {
  const std::string id = range.GetList();
  // Only an IFastDictionaryEx can filter by period; a plain dictionary fills the whole column.
  if (auto* ex = dynamic_cast<IFastDictionaryEx*>(&dict))
    ex->FillListEx(id, column, list, range.GetResolvedPeriod());
  else
    dict.FillList(id, column, list);
}

}  // namespace

bool NumericKeyFilter(const TNumericRule& rule, std::string_view text, int selStart, int selEnd, char32_t& ch) {
  if (ch == kBackspace) return true;
  const bool digit = ch >= U'0' && ch <= U'9';
  // The rule keeps a number's own characters in their places. Anything else
  // (a letter) is taken as typed: the cell keeps such a text, marked invalid
  // with the reason, rather than have the keystroke vanish and the value
  // typed over emptied.
  if (!digit && ch != U'-' && ch != U',' && ch != U'.') return true;
  const std::u32string chars = Utf8ToU32(text);
  // A minus needs the caret or selection end at position 0 and no minus already in the text; for
  // "12", a minus typed at 0 gives "-12", but one typed at 1 is refused.
  const bool minus = ch == U'-' && selEnd == 0 && chars.find(U'-') == std::u32string::npos;
  // A separator needs a non-integer rule, at least one character before it, and no "." yet. Only
  // "." is searched, so under nkUnlimited a "," already typed does not block another separator.
  const bool separator = rule.Kind != nkInteger && (ch == U',' || ch == U'.') && selEnd > 0 &&
                         chars.find(U'.') == std::u32string::npos;
  if (!digit && !minus && !separator) return false;
  // Only nkFixed counts fraction digits; integer and unlimited rules stop here.
  if (rule.Kind != nkFixed) return true;
  // ch is passed by reference, so the caller inserts the "." in place of the typed ",".
  if (ch == U',') ch = U'.';
  // The selection is not taken out: the text is looked at with ch put in at
  // the selection's end.
  const size_t at = std::min(static_cast<size_t>(std::max(selEnd, 0)), chars.size());
  std::u32string typed = chars.substr(0, at);
  typed += ch;
  typed += chars.substr(at);
  const size_t point = typed.find(U'.');
  if (point == std::u32string::npos) return true;
  // The number of digits after the point is size - point - 1. With FractionDigits 2 and "1.25"
  // plus "7" at the end: point 1, size 5, 2 < 3, so the text is too long.
  const bool tooLong = static_cast<long>(point) + 1 < static_cast<long>(typed.size()) - rule.FractionDigits;
  if (!tooLong) return true;
  // An over-long result still passes while text is selected, unless the rule limits then too:
  // "1.25" with "5" selected takes a "3" under TFastFloat2Editor but not under TFastFloat1Editor.
  return selStart != selEnd && !rule.LimitWhileSelected;
}

TDictColumns ParseDictMap(std::string_view map, bool splitParts) {
  TDictColumns result;
  const int count = WordCount(map, ";");
  for (int column = 1; column <= count; ++column) {
    const std::string text = GetWord(map, column, ";");
    const int parts = splitParts ? WordCount(text, ",") : 1;
    for (int part = 1; part <= parts; ++part) {
      const std::string marker = splitParts ? GetWord(text, part, ",") : text;
      // Traces: "@;x;@" gives Key 1, Display 3; "*;@" gives Display 1, Key 2. With splitParts,
      // "a,@;*" gives Key 1, Display 2; without it, "a,@" is no marker and Key stays 0.
      if (marker == "@") {
        if (result.Key == 0)
          result.Key = column;
        else
          result.Display = column;
      } else if (marker == "*") {
        result.Display = column;
      }
    }
  }
  return result;
}

TDateTime EditorDefaultDate(IFastEditorHost& host) {
  if (IXBRLGridHost* grid = GridHost(&host)) {
    TDateTime value = 0;
    if (TryStrToDateTime(grid->DefaultPeriod(), value)) return std::floor(value);
  }
  return Date();
}

// Numeric editors.

void TFastNumEditor::Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) {
  TFastInplaceEditor::Start(host, col, rect, row);
  Alignment = 2;
  Control()->SetAlignment(Alignment);
}

bool TFastNumEditor::EditKeyPress(char32_t& ch) {
  int selStart = 0;
  int selEnd = 0;
  Control()->GetSelection(selStart, selEnd);
  // The control's own text and selection are judged. A true result lets the possibly rewritten ch
  // through; a refused key beeps and is swallowed.
  if (NumericKeyFilter(rule_, Control()->GetText(), selStart, selEnd, ch)) return true;
  Control()->Beep();
  return false;
}

// Aspects.

void TXBRLAspectsEditor::LoadValue(IFastRange& range) {
  TFastInplaceEditor::LoadValue(range);
  IXBRLRangeHost* xbrl = RangeHost(&range);
  // Without an item type the editor shows an empty text. The value is kept so RevertValue can
  // restore it.
  initialAspect_ = xbrl && xbrl->GetItemType() != itNone ? xbrl->GetAspectValue() : std::string();
  Control()->SetText(initialAspect_);
}

void TXBRLAspectsEditor::SaveValue(IFastRange& range) {
  IXBRLRangeHost* xbrl = RangeHost(&range);
  // Written whenever the cell has an item type, even if the text equals what was loaded.
  if (xbrl && xbrl->GetItemType() != itNone) xbrl->SetAspectValue(Control()->GetText());
}

void TXBRLAspectsEditor::RevertValue() { Control()->SetText(initialAspect_); }

// Button editors.

void TFastBtnEditor::LoadValue(IFastRange& range) {
  TFastTextEditor::LoadValue(range);
  IXBRLRangeHost* xbrl = RangeHost(&range);
  // Any "*" in the raw column map makes the editor read-only and shows the display text instead of
  // the stored value.
  readOnly_ = xbrl && xbrl->GetDictMap().find('*') != std::string::npos;
  if (readOnly_) {
    Control()->SetReadOnly(true);
    Control()->SetText(range.GetDisplayText());
  } else {
    // Otherwise the read-only flag follows the host, but the control itself is not made read-only
    // here.
    readOnly_ = Host->GetReadOnly();
  }
}

bool TFastBtnEditor::ValueText(std::string& text) const {
  return !readOnly_ && TFastTextEditor::ValueText(text);
}

void TFastBtnEditor::RevertValue() {
  TFastTextEditor::RevertValue();
  if (!readOnly_) return;
  // A read-only editor shows the cell's display text, so the base revert is followed by fetching
  // that text again.
  if (IFastRange* range = CellRange(*Host, Cell)) Control()->SetText(range->GetDisplayText());
}

void TFastBtnEditor::ButtonClick() {
  Control()->SetFocus();
  // A null range gives a null RangeHost and so no dictionary, ending at the next check.
  IFastRange* range = CellRange(*Host, Cell);
  IXBRLRangeHost* xbrl = RangeHost(range);
  std::shared_ptr<IFastDictionary> dict = CellDictionary(Host, xbrl);
  if (!dict) return;
  const int key = ParseDictMap(xbrl->GetDictMap(), true).Key;
  if (key == 0) return;
  // The text of a read-only editor is the display text, so the start value comes from the cell's
  // stored text. value is then handed to the dictionary, which puts the pick in it.
  std::string value = readOnly_ ? range->GetText() : Control()->GetText();
  const std::string id = xbrl->GetList();
  const std::string caption = xbrl->GetListCap();
  // A dictionary may run a window of its own and the events meanwhile: the
  // grid can end this edit then (the focus went to that window or
  // elsewhere), so afterwards only the grid and the cell are relied on.
  IFastEditorHost& host = *Host;
  const TPoint cell = Cell;
  const std::weak_ptr<const void> alive = Lifetime();
  bool chosen;
  if (auto* ex = dynamic_cast<IFastDictionaryEx*>(dict.get()))
    chosen = ex->SelectValueEx(id, key, caption, value, xbrl->GetResolvedPeriod());
  else
    chosen = dict->SelectValue(id, key, caption, value);
  // Both checks go through the copied host, since the editor may have ended while the dictionary
  // ran.
  if (!chosen || host.GetReadOnly()) return;
  // The range is fetched again through the copied host and cell, not taken from the pointer
  // obtained before the dictionary ran.
  range = CellRange(host, cell);
  if (!range) return;
  // Through an empty text, so that the change is always noticed.
  range->SetText({});
  range->SetText(value);
  // ShowChosen uses this editor's control, so it runs only while the lifetime token has not
  // expired.
  if (!alive.expired()) ShowChosen(*range, value);
}

void TFastBtnEditor::ShowChosen(IFastRange& range, const std::string& value) {
  Control()->SetText(readOnly_ ? range.GetDisplayText() : value);
  // The edit rectangle is read from the range after SetText has stored the value.
  SetEditRect(range.GetEditorRect());
}

void TFastIntervalEditor::ButtonClick() {
  Control()->SetFocus();
  std::string text = Control()->GetText();
  // The dialog runs the events: the edit may end meanwhile (as in
  // TFastBtnEditor::ButtonClick).
  IFastEditorHost& host = *Host;
  const TPoint cell = Cell;
  const std::weak_ptr<const void> alive = Lifetime();
  // text is both the start and the result. A cancelled dialog writes nothing; the default date
  // comes from the copied host.
  if (!ExecuteIntervalEditor(text, EditorDefaultDate(host))) return;
  if (IFastRange* range = EditedRange(host, cell)) range->SetText(text);
  if (!alive.expired()) Control()->SetText(text);
}

// List editor.

IFastListPicker* TFastListEditor::Picker() const { return dynamic_cast<IFastListPicker*>(Control()); }

void TFastListEditor::Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) {
  TFastInplaceEditor::Start(host, col, rect, row);
  IFastListPicker* picker = Picker();
  // Cleared first, so a start without a dictionary or key column leaves no rows and ValueText
  // gives none.
  keys_.Clear();
  std::vector<std::string> items;
  IXBRLRangeHost* xbrl = RangeHost(CellRange(host, Cell));
  if (std::shared_ptr<IFastDictionary> dict = CellDictionary(&host, xbrl)) {
    // Without splitParts a column's whole text must be the marker, unlike in the button editor.
    const TDictColumns columns = ParseDictMap(xbrl->GetDictMap(), false);
    if (columns.Key != 0) {
      FillColumn(*dict, *xbrl, columns.Key, keys_);
      TStringList shown;
      // With no display column the keys themselves are shown: "@" shows column 1, "@;*" shows
      // column 2 and stores column 1. Shown rows and keys are matched by index.
      FillColumn(*dict, *xbrl, columns.Display != 0 ? columns.Display : columns.Key, shown);
      for (int i = 0; i < shown.Count(); ++i) items.push_back(shown[i]);
    }
  }
  if (picker) picker->SetItems(items);
  // The cell's row is chosen before openedIndex_ is taken, so Changed measures moves away from the
  // cell's own value.
  SelectCurrent();
  openedIndex_ = picker ? picker->GetItemIndex() : -1;
  opened_ = true;
  DropDown();
}

bool TFastListEditor::Changed() const {
  IFastListPicker* picker = Picker();
  return opened_ && picker && picker->GetItemIndex() != openedIndex_;
}

void TFastListEditor::LoadValue(IFastRange& range) {
  TFastInplaceEditor::LoadValue(range);
  Control()->SetText({});
}

void TFastListEditor::SelectCurrent() {
  IFastListPicker* picker = Picker();
  if (!picker) return;
  const IFastRange* range = CellRange(*Host, Cell);
  const std::string value = range ? range->GetText() : std::string();
  // An empty cell opens on the first row when there is one, so its openedIndex_ is 0 and saving
  // without moving changes nothing. A non-empty cell opens on the row whose key equals its text.
  picker->SetItemIndex(value.empty() ? (keys_.Count() > 0 ? 0 : -1) : keys_.IndexOf(value));
}

void TFastListEditor::StartTyping(char32_t /*ch*/) { Control()->SetText({}); }

void TFastListEditor::Activate() {
  Control()->SetFocus();
  SelectCurrent();
}

void TFastListEditor::SaveValue(IFastRange& range) {
  if (!Host->IsDestroying()) TFastInplaceEditor::SaveValue(range);
}

bool TFastListEditor::ValueText(std::string& text) const {
  IFastListPicker* picker = Picker();
  const int index = picker ? picker->GetItemIndex() : -1;
  // A row beyond keys_ counts as no choice, and the cell keeps its value.
  if (index < 0 || index >= keys_.Count()) return false;
  text = keys_[index];
  return true;
}

void TFastListEditor::RevertValue() { SelectCurrent(); }

void TFastListEditor::DropDown() {
  // The flag pairs each show with at most one hide.
  if (droppedDown_) return;
  if (IFastListPicker* picker = Picker()) picker->ShowDropDown();
  droppedDown_ = true;
}

void TFastListEditor::CloseUp(bool /*accept*/) {
  if (!droppedDown_) return;
  if (IFastListPicker* picker = Picker()) picker->HideDropDown();
  droppedDown_ = false;
  // Enter is posted whether or not the pick was accepted. In the Escape branch of ListKeyDown,
  // SelectCurrent runs after this call and restores the cell's row before the grid ends the edit.
  Host->SendKey(VK_RETURN, 0, true);
}

bool TFastListEditor::ListKeyDown(uint16_t key, TShiftState shift) {
  // Order matters. Alt+Up or Alt+Down toggles the list, and Enter or Escape closes an open list.
  // Space opens it, other keys go to an open list, and Enter or Escape end the edit on a closed
  // one. False means the key was used, true passes it on.
  const bool alt = shift & ssAlt;
  if (alt && (key == VK_UP || key == VK_DOWN)) {
    if (droppedDown_)
      CloseUp(true);
    else
      DropDown();
    return false;
  }
  if (droppedDown_ && !alt && (key == VK_RETURN || key == VK_ESCAPE)) {
    CloseUp(key == VK_RETURN);
    if (key == VK_ESCAPE) SelectCurrent();
    return false;
  }
  if (key == VK_SPACE) {
    DropDown();
    return false;
  }
  if (droppedDown_) {
    if (IFastListPicker* picker = Picker()) picker->DropDownKey(key, shift);
    return false;
  }
  if (key == VK_RETURN || key == VK_ESCAPE) {
    // Escape puts the cell's own row back, so the save that ends the edit stores the key already
    // there.
    if (key == VK_ESCAPE) SelectCurrent();
    SendEndKey(key, shift);
    return false;
  }
  return true;
}

void TFastListEditor::PickerMouseDown() {
  if (droppedDown_)
    CloseUp(false);
  else
    DropDown();
}

// Date editor.

IFastDatePicker* TFastDateEditor::Picker() const { return dynamic_cast<IFastDatePicker*>(Control()); }

void TFastDateEditor::SetDateKind(const std::string& kind) {
  // Other kinds return before the picker is touched.
  if (kind == "D")
    time_ = false;
  else if (kind == "T")
    time_ = true;
  else
    return;
  if (IFastDatePicker* picker = Picker()) picker->SetTimeMode(time_);
}

void TFastDateEditor::Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) {
  TFastInplaceEditor::Start(host, col, rect, row);
  // The control exists only after the base Start, so the time mode chosen by SetDateKind is
  // applied to it here.
  if (IFastDatePicker* picker = Picker()) picker->SetTimeMode(time_);
  // Without a range nothing was loaded.
  if (!CellRange(host, Cell)) LoadDate({});
}

void TFastDateEditor::LoadValue(IFastRange& range) {
  TFastInplaceEditor::LoadValue(range);
  LoadDate(InitialText);
}

void TFastDateEditor::LoadDate(const std::string& text) {
  TDateTime value = 0;
  // A date that does not parse is replaced by the default date. loadedDate_ keeps that start so
  // ValueText can tell an untouched default from a pick.
  if (text.empty() || !TryStrToDate(text, value)) value = EditorDefaultDate(*Host);
  loadedDate_ = value;
  if (IFastDatePicker* picker = Picker()) picker->SetDateTime(value);
}

void TFastDateEditor::StartTyping(char32_t ch) { Control()->TypeChar(ch); }

void TFastDateEditor::Activate() {
  Control()->SetFocus();
  if (IFastDatePicker* picker = Picker()) picker->OpenCalendar();
}

bool TFastDateEditor::ValueText(std::string& text) const {
  IFastDatePicker* picker = Picker();
  if (!picker) return false;
  const TDateTime value = std::floor(picker->GetDateTime());
  // Example: an empty cell opens on the default date. Leaving without a pick gives no value and
  // the cell stays empty. Pressing Enter sets accepted_, and the default date is stored.
  if (!accepted_ && value == std::floor(loadedDate_)) return false;
  text = DateToStr(value);
  return true;
}

bool TFastDateEditor::Changed() const {
  IFastDatePicker* picker = Picker();
  return Started() && picker && (accepted_ || std::floor(picker->GetDateTime()) != std::floor(loadedDate_));
}

void TFastDateEditor::RevertValue() {
  // Reverting also drops an earlier Enter, so an untouched date again gives no value.
  accepted_ = false;
  LoadDate(InitialText);
}

bool TFastDateEditor::EditKeyDown(uint16_t key, TShiftState shift) {
  if (key != VK_RETURN && key != VK_ESCAPE) return true;
  if (key == VK_ESCAPE)
    RevertValue();
  else
    accepted_ = true;
  // Escape has already reverted, so the edit ends with no new value; Enter ends it with the date
  // accepted.
  SendEndKey(key, shift);
  return false;
}

}  // namespace tarq
