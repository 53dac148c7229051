// In-place editing of cell values: the editor placed over a cell
// (IFastInplaceEditor), the grid that hosts it (IFastEditorHost) and the edit
// control the editor drives (IFastEditControl), which the grid's window makes.
// The editor decides what is committed and when, and how keys are routed; the
// control only shows and takes the text, so editors run headless on a plain
// text buffer in tests and in grids without a window.
//
// Ownership: the grid owns the open editor; the editor owns its control;
// a control reports its events to the editor it was given, which it never
// owns. The editor borrows its host and the ranges it edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "grid/gridinput.h"
#include "grid/rect.h"
#include "platform/canvas.h"
#include "platform/pixelrect.h"

namespace tarq {

class IFastRange;
class IFastViewport;
class TFont;

// What a control reports to the editor that drives it.
class IFastEditEvents {
 public:
  // A key pressed in the control, before the control handles it. False when
  // the editor took it: the control then leaves it alone. The editor may be
  // gone when this returns (a key handed to the grid can end the edit).
  virtual bool EditKeyDown(uint16_t key, TShiftState shift) = 0;
  // The focus went from the control to another control of the program or
  // to another window (not to a menu of the control's own, nor to a modal
  // window opened over the control's). Reported after the focus change,
  // never from inside another call to the control.
  virtual void EditFocusLeft() = 0;
  // A character typed into the control (a key press with text, or a
  // character sent to it), before the control takes it. False drops it;
  // the editor may change ch.
  virtual bool EditKeyPress(char32_t& ch) {
    (void)ch;
    return true;
  }
  // The text or the chosen item may have changed (typed, pasted, picked;
  // also set by the program, which the editor tells apart itself).
  virtual void EditChanged() {}
  // Pickers (grid/editpickers.h): the "..." button was clicked; the left
  // button went down over the editor itself; it came up over the drop-down
  // list, whose item under the pointer is then chosen (inside: within the
  // list's client area).
  virtual void PickerButtonClick() {}
  virtual void PickerMouseDown() {}
  virtual void DropDownMouseUp(bool inside) { (void)inside; }

 protected:
  ~IFastEditEvents() = default;
};

// Kinds of controls an editor asks the window for.
enum TEditControlKind {
  ekSingleLine,
  // Wraps long lines; Enter is the editor's to route.
  ekMultiLine,
  // ekMultiLine with a "..." button at the right edge.
  ekButton,
  // A one-line edit with a drop-down list (IFastListPicker).
  ekList,
  // A date or time picker with a drop-down calendar (IFastDatePicker).
  ekDate,
};

// Horizontal alignment of the text, as a range gives it: 0 and 1 left,
// 2 right, 3 centre.
using TEditAlignment = uint8_t;

class IFastEditControl {
 public:
  virtual ~IFastEditControl() = default;

  // nullptr detaches; no event is reported afterwards.
  virtual void SetEvents(IFastEditEvents* events) = 0;
  virtual std::string GetText() const = 0;
  // Replaces the text; the caret goes to its end.
  virtual void SetText(std::string_view text) = 0;
  // ch as if typed at the caret.
  virtual void TypeChar(char32_t ch) = 0;
  virtual void SetFont(const TCanvasFont& font) = 0;
  virtual void SetAlignment(TEditAlignment alignment) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // Window pixels: left, top, width, height.
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual void SetFocus() = 0;
  virtual void SelectAll() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  virtual void CutToClipboard() = 0;
  // The line of the caret, from 0, and the number of lines, counted as
  // shown (a wrapped line counts as the lines it shows).
  virtual int CaretLine() const = 0;
  virtual int LineCount() const = 0;
  // The selection in characters, start <= end; both are the caret when
  // nothing is selected.
  virtual void GetSelection(int& start, int& end) const = 0;
  // The platform's warning sound for a refused key.
  virtual void Beep() = 0;
};

class IFastEditorHost;

class IFastInplaceEditor {
 public:
  // Frees the control. Whoever frees an editor calls Commit first: a
  // destructor cannot reach a derived editor's SaveValue.
  virtual ~IFastInplaceEditor() = default;

  // Opens the editor over the cells whose top-left is (col, row) at rect
  // (inclusive window pixels) and loads their value.
  virtual void Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) = 0;
  // ch typed on the grid starts a new value.
  virtual void StartTyping(char32_t ch) = 0;
  virtual void SetEditRect(const TPixelRect& rect) = 0;
  // Focus, and the whole text selected.
  virtual void Activate() = 0;
  // Writes the value back; only the first call does anything.
  virtual void Commit() = 0;
  // The user changed the value the editor opened with.
  virtual bool Changed() const = 0;
};

class IFastEditorHost {
 public:
  // The window editors are placed in; nullptr when the grid has none.
  virtual IFastViewport* GetControl() = 0;
  // The range whose top-left cell is rect's top-left cell, or nullptr.
  virtual IFastRange* GetRangeAt(const TRect& rect) = 0;
  // The range over rect, made when there is none.
  virtual IFastRange* GetRangeFor(const TRect& rect) = 0;
  virtual int GetZoom() = 0;
  virtual bool UseRightToLeft() = 0;
  virtual bool GetReadOnly() = 0;
  // Hands a key back to the grid: at once, with the focus given to the grid
  // first, or later (post), after the caller's own handling has finished.
  // An editor that sends a key at once may be freed before this returns.
  virtual void SendKey(uint16_t key, TShiftState shift, bool post) = 0;
  virtual const TFont& GetFont() = 0;
  virtual bool IsDestroying() const = 0;
  // editor's control lost the focus to another control: the edit ends when
  // editor is still the open one, and the focus stays where it went.
  virtual void EditorExit(IFastInplaceEditor& editor) = 0;
  // editor's Changed turned (true as the user begins to change the value,
  // false once it is back or written).
  virtual void EditorChanged(IFastInplaceEditor& editor) = 0;
  // The edit of the cell at (col, row) ended with a changed value text the
  // grid no longer takes: it turned read-only while the editor was open.
  // The host keeps it for the cell; the editor has not written it.
  virtual void EditorValueRefused(TPoint cell, const std::string& text) = 0;

 protected:
  ~IFastEditorHost() = default;
};

}  // namespace tarq
