// The grid control: the in-place editor over the cursor cell, from opening
// to the commit of its value.
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/inplaceeditor.h"
#include "grid/range.h"
#include "grid/style.h"

namespace tarq {

// A typed character opens the editor only when it is a space, '(', '-', an ASCII digit or letter,
// or a code point from U+0410 to U+044F; any other character is left to the grid.
bool TFastGrid::OpensEditor(char32_t ch) {
  return ch == U' ' || ch == U'(' || ch == U'-' || (ch >= U'0' && ch <= U'9') || (ch >= U'A' && ch <= U'Z') ||
         (ch >= U'a' && ch <= U'z') || (ch >= U'\u0410' && ch <= U'\u044F');
}

std::unique_ptr<IFastInplaceEditor> TFastGrid::CreateEditor(int /*col*/, int /*row*/) {
  return std::make_unique<TFastTextEditor>();
}

IFastInplaceEditor* TFastGrid::ShowEditor(int col, int row) {
  // Any open editor is closed, and so commits, before the new cell is checked, even when no new
  // editor opens after all.
  HideEditor();
  if (!CanEditCell(TPoint{col, row})) return nullptr;
  std::unique_ptr<IFastInplaceEditor> editor = CreateEditor(col, row);
  if (!editor) return nullptr;
  TRect merged;
  GetMergedRect(TPoint{col, row}, merged);
  // The whole merged block around the cell is selected, and the editor starts at its top-left
  // cell: Start takes the column, the window rect, then the row.
  SetSelection(merged, false);
  editor->Start(*this, merged.Left, GetEditorRect(merged), merged.Top);
  // The editor counts as open only after Start returns, and only then is OnEditorChange told.
  editor_ = std::move(editor);
  if (OnEditorChange) OnEditorChange(*this);
  return editor_.get();
}

// Focus goes back to the grid's window except while the grid is being destroyed.
void TFastGrid::HideEditor() { CloseEditor(!destroying_); }

void TFastGrid::CloseEditor(bool focusGrid) {
  if (!editor_) return;
  // Off the list before it commits: whatever the commit sets off finds no
  // editor open.
  std::unique_ptr<IFastInplaceEditor> editor = std::move(editor_);
  editor->Commit();
  // The editor is destroyed only after its commit returns.
  editor.reset();
  if (focusGrid && viewport_) viewport_->SetFocus();
  if (OnEditorChange && !destroying_) OnEditorChange(*this);
}

void TFastGrid::EditorExit(IFastInplaceEditor& editor) {
  // An exit from an editor that is not the open one is ignored: during its own commit the editor
  // is already off editor_, so an exit it reports then closes nothing twice.
  if (editor_.get() == &editor) CloseEditor(false);
}

void TFastGrid::EditorChanged(IFastInplaceEditor& editor) {
  if (editor_.get() == &editor && OnEditorChange && !destroying_) OnEditorChange(*this);
}

void TFastGrid::EditorValueRefused(TPoint cell, const std::string& text) {
  if (OnEditorValueRefused && !destroying_) OnEditorValueRefused(*this, cell, text);
}

// Only the rect's top-left cell is looked up.
IFastRange* TFastGrid::GetRangeAt(const TRect& rect) { return RangeAt(TPoint{rect.Left, rect.Top}); }

IFastRange* TFastGrid::GetRangeFor(const TRect& rect) { return static_cast<TFastRange*>(ObtainRange(rect)); }

const TFont& TFastGrid::GetFont() { return GetDefaultStyle().Font; }

void TFastGrid::SendKey(uint16_t key, TShiftState shift, bool post) {
  // Without a viewport a posted key falls through and is handled at once.
  if (post && viewport_) {
    viewport_->PostKey(key, shift);
    return;
  }
  if (viewport_) viewport_->SetFocus();
  KeyDown(key, shift);
}

}  // namespace tarq
