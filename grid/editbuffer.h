// The edit control of an in-place editor in a grid without a window: a text
// with a caret, lines broken only at line feeds. Editors of hidden grids and
// of tests run on it.
#pragma once

#include <string>
#include <string_view>

#include <memory>
#include <vector>

#include "grid/editorhost.h"
#include "grid/editpickers.h"

namespace tarq {

class TFastEditBuffer : public IFastEditControl {
 public:
  void SetEvents(IFastEditEvents* events) override { Events = events; }
  std::string GetText() const override { return Text; }
  void SetText(std::string_view text) override;
  void TypeChar(char32_t ch) override;
  void SetFont(const TCanvasFont& font) override { Font = font; }
  void SetAlignment(TEditAlignment alignment) override { Alignment = alignment; }
  void SetReadOnly(bool readOnly) override { ReadOnly = readOnly; }
  void SetBounds(int left, int top, int width, int height) override;
  void SetFocus() override { Focused = true; }
  void SelectAll() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void CutToClipboard() override;
  int CaretLine() const override;
  int LineCount() const override;
  void GetSelection(int& start, int& end) const override;
  void Beep() override { ++Beeps; }

  // A key pressed in the control: the editor's say first, then the buffer's
  // own handling of Left, Right, Up and Down (the caret moves one character
  // or line). Returns whether the buffer handled it.
  bool PressKey(uint16_t key, TShiftState shift);

  IFastEditEvents* Events = nullptr;
  std::string Text;
  // Byte offset of the caret in Text; the selection runs from SelStart to
  // the caret.
  size_t Caret = 0;
  size_t SelStart = 0;
  TCanvasFont Font;
  TEditAlignment Alignment = 0;
  bool ReadOnly = false;
  bool Focused = false;
  TPixelRect Bounds;
  // The buffer's stand-in for the clipboard.
  std::string Clipboard;
  int Beeps = 0;

 private:
  void ReplaceSelection(std::string_view text);
};

// The list editor's control without a window: the items and the chosen
// one; Up, Down, Home and End move the choice while the list is shown.
class TFastListBuffer : public TFastEditBuffer, public IFastListPicker {
 public:
  void SetItems(const std::vector<std::string>& items) override { Items = items; }
  int GetItemIndex() const override { return ItemIndex; }
  void SetItemIndex(int index) override { ItemIndex = index; }
  void ShowDropDown() override { DroppedDown = true; }
  void HideDropDown() override { DroppedDown = false; }
  void DropDownKey(uint16_t key, TShiftState shift) override;

  std::vector<std::string> Items;
  int ItemIndex = -1;
  bool DroppedDown = false;
};

// The date editor's control without a window.
class TFastDateBuffer : public TFastEditBuffer, public IFastDatePicker {
 public:
  TDateTime GetDateTime() const override { return Value; }
  void SetDateTime(TDateTime value) override {
    Value = value;
    if (Events) Events->EditChanged();
  }
  void SetTimeMode(bool time) override { TimeMode = time; }
  void OpenCalendar() override { CalendarOpen = !TimeMode; }

  TDateTime Value = 0;
  bool TimeMode = false;
  bool CalendarOpen = false;
};

// The control of kind for an editor without a window.
std::unique_ptr<IFastEditControl> CreateEditBuffer(TEditControlKind kind);

}  // namespace tarq
