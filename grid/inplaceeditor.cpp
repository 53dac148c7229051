/*
 * Implements the base in-place editor. Start builds a control from the host's window, or an edit
 * buffer when there is none, loads the cell's range and records the text shown. The control then
 * calls back through EditKeyDown, EditChanged and EditFocusLeft. Keys that leave the edit go to
 * the host through SendEndKey. Commit writes ValueText to the cell's range once, or hands it to
 * EditorValueRefused when the value changed and the grid became read-only.
 */
#include "grid/inplaceeditor.h"

#include "grid/canvastext.h"
#include "grid/editbuffer.h"
#include "grid/font.h"
#include "grid/gridviewport.h"
#include "grid/rangeinterface.h"
#include "platform/sysutils.h"

namespace tarq {

// The range already at the cell is used first; GetRangeFor is asked only when there is none.
IFastRange* EditedRange(IFastEditorHost& host, TPoint cell) {
  const TRect rect{cell.X, cell.Y, cell.X, cell.Y};
  IFastRange* range = host.GetRangeAt(rect);
  return range ? range : host.GetRangeFor(rect);
}

TFastInplaceEditor::~TFastInplaceEditor() {
  // The control is unhooked so that no event of its widget reaches this editor after it is freed.
  if (control_) control_->SetEvents(nullptr);
}

void TFastInplaceEditor::Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) {
  Host = &host;
  IFastViewport* window = host.GetControl();
  control_ = window ? window->CreateEditControl(ControlKind()) : nullptr;
  if (!control_) control_ = CreateEditBuffer(ControlKind());
  control_->SetEvents(this);
  control_->SetReadOnly(host.GetReadOnly());
  Cell = TPoint{col, row};
  SetEditRect(rect);
  control_->SetFocus();
  if (IFastRange* range = host.GetRangeAt(TRect{col, row, col, row})) {
    LoadValue(*range);
  } else {
    SetEditFont(host.GetFont());
    control_->SetText({});
  }
  // Zoom is a percentage: a 10-point font at zoom 150 becomes MulDiv(10, 150, 100) = 15 points,
  // and at 96 ppi the height is -MulDiv(15, 96, 72) = -20.
  fontSize_ = MulDiv(fontSize_, host.GetZoom(), 100);
  font_.Height = -MulDiv(fontSize_, fontPpi_, 72);
  control_->SetFont(font_);
  // Captured after loading, so the loaded value itself never counts as a change.
  unchangedText_ = control_->GetText();
  // Until this point EditChanged ignores the control's notices from loading.
  started_ = true;
}

void TFastInplaceEditor::SetEditFont(const TFont& font) {
  font_ = CanvasFont(font);
  fontSize_ = font.Size();
  fontPpi_ = font.PixelsPerInch();
  control_->SetFont(font_);
}

void TFastInplaceEditor::LoadValue(IFastRange& range) {
  SetEditFont(range.GetFont());
  InitialText = range.GetText();
  control_->SetText(InitialText);
  Alignment = static_cast<TEditAlignment>(range.GetAlignment());
  control_->SetAlignment(Alignment);
}

void TFastInplaceEditor::SaveValue(IFastRange& range) {
  std::string text;
  if (ValueText(text)) range.SetText(text);
}

bool TFastInplaceEditor::ValueText(std::string& text) const {
  text = control_->GetText();
  return true;
}

void TFastInplaceEditor::StartTyping(char32_t ch) {
  control_->SetText({});
  control_->TypeChar(ch);
}

void TFastInplaceEditor::SetEditRect(const TPixelRect& rect) {
  control_->SetBounds(rect.Left, rect.Top, rect.Right - rect.Left + 1, rect.Bottom - rect.Top + 1);
}

void TFastInplaceEditor::Activate() {
  control_->SetFocus();
  control_->SelectAll();
}

void TFastInplaceEditor::Commit() {
  // Does nothing before Start, when there is no host or control.
  if (Committed || !Host || !control_) return;
  // Set first: a failing save is not tried again by a later call.
  Committed = true;
  if (ValueRefused()) {
    std::string text;
    if (ValueText(text)) Host->EditorValueRefused(Cell, text);
    return;
  }
  if (IFastRange* range = EditedRange(*Host, Cell)) SaveValue(*range);
}

bool TFastInplaceEditor::ValueRefused() const { return Host != nullptr && Changed() && Host->GetReadOnly(); }

bool TFastInplaceEditor::Changed() const { return started_ && control_ && control_->GetText() != unchangedText_; }

void TFastInplaceEditor::EditChanged() {
  if (!started_ || !Host) return;
  const bool changed = Changed();
  // Only transitions are reported: typing more after a first change does not call EditorChanged
  // again.
  if (changed == reportedChanged_) return;
  reportedChanged_ = changed;
  Host->EditorChanged(*this);
}

bool TFastInplaceEditor::EditKeyDown(uint16_t key, TShiftState shift) {
  if (shift & ssCtrl) {
    switch (key) {
      case 'A': control_->SelectAll(); return false;
      case 'C': control_->CopyToClipboard(); return false;
      case 'V': control_->PasteFromClipboard(); return false;
      case 'X': control_->CutToClipboard(); return false;
      default: return true;
    }
  }
  bool toGrid;
  switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE: toGrid = true; break;
    case VK_UP:
    // CaretLine counts wrapped lines, so Up leaves the edit only from the first shown line.
    case VK_PRIOR: toGrid = control_->CaretLine() == 0; break;
    case VK_DOWN:
    case VK_NEXT: toGrid = control_->CaretLine() >= control_->LineCount() - 1; break;
    default: return true;
  }
  if (!toGrid) return true;
  // The revert runs before the key is sent, because the host may free the editor inside SendKey.
  if (key == VK_ESCAPE) RevertValue();
  SendEndKey(key, shift);
  return false;
}

void TFastInplaceEditor::SendEndKey(uint16_t key, TShiftState shift) {
  // The grid may end the edit and free this editor: nothing of it is
  // touched after the key is sent. An edit whose value the grid no longer
  // takes ends so too: its commit hands the value to the grid's owner, and
  // the key moves on as on a grid that takes it, so that the next value
  // typed is never joined to this one.
  Host->SendKey(key, shift, false);
}

void TFastInplaceEditor::RevertValue() {
  // The initial text goes back to an existing range only; a revert never creates one.
  if (IFastRange* range = Host->GetRangeAt(TRect{Cell.X, Cell.Y, Cell.X, Cell.Y})) range->SetText(InitialText);
  control_->SetText(InitialText);
}

void TFastInplaceEditor::EditFocusLeft() {
  if (Host) Host->EditorExit(*this);
}

}  // namespace tarq
