// The grid's in-place cell editors: TFastInplaceEditor, the base of every
// editor placed over a cell, and TFastTextEditor, the grid's default editor,
// which wraps long texts over several lines. The editor loads the value of
// the cell's range when it opens, routes the keys that belong to the grid
// back to it, and writes the value back exactly once, when the grid ends
// the edit. Typed editors derive from TFastInplaceEditor and override
// LoadValue, SaveValue and the control they ask for.
#pragma once

#include <memory>
#include <string>

#include "grid/editorhost.h"

namespace tarq {

class TFastInplaceEditor : public IFastInplaceEditor, protected IFastEditEvents {
 public:
  TFastInplaceEditor() = default;
  ~TFastInplaceEditor() override;
  TFastInplaceEditor(const TFastInplaceEditor&) = delete;
  TFastInplaceEditor& operator=(const TFastInplaceEditor&) = delete;

  // The control comes from the host's window (a text buffer without one),
  // read-only as the host says, placed at rect and focused; then the range
  // at (col, row) is loaded (none: the host's font and an empty text), and
  // the font size is scaled by the host's zoom.
  void Start(IFastEditorHost& host, int col, const TPixelRect& rect, int row) override;
  // The text emptied, then ch typed into the control.
  void StartTyping(char32_t ch) override;
  // rect is inclusive: width Right - Left + 1, height Bottom - Top + 1.
  void SetEditRect(const TPixelRect& rect) override;
  void Activate() override;
  // SaveValue to the range at Cell, or to a range made for the one cell
  // when there is none; then Committed. A value the grid no longer takes
  // (ValueRefused) goes to the host as its ValueText instead, which keeps
  // it: whatever ends
  // the edit (the focus gone elsewhere, a click on another cell, a save or
  // the window's close committing the editors) loses nothing typed.
  void Commit() override;
  // The user changed the value and the grid turned read-only since the
  // editor opened: the cell would refuse it.
  bool ValueRefused() const;
  // The control's text differs from the text it showed once started.
  bool Changed() const override;

  // The range's font, text (also kept as InitialText) and alignment.
  virtual void LoadValue(IFastRange& range);
  // ValueText, when there is one, into the range.
  virtual void SaveValue(IFastRange& range);
  // The text the edit gives its cell: the control's text. False when the
  // edit puts no text there (nothing was picked; an editor of something
  // else than the cell's value).
  virtual bool ValueText(std::string& text) const;
  // Esc: the value the editor opened with, back in the cell and the control.
  virtual void RevertValue();

  // nullptr before Start.
  IFastEditControl* Control() const { return control_.get(); }
  // Expires when the editor is freed. Code of the editor that runs a loop of
  // events (a dictionary's window, a dialog) holds it across the loop: the
  // grid may end the edit meanwhile, when the focus goes elsewhere.
  std::weak_ptr<const void> Lifetime() const { return lifetime_; }
  // The font the control shows, and its size in points (zoomed).
  const TCanvasFont& EditFont() const { return font_; }
  int EditFontSize() const { return fontSize_; }

  IFastEditorHost* Host = nullptr;
  TEditAlignment Alignment = 0;
  TPoint Cell;
  std::string InitialText;
  bool Committed = false;

 protected:
  // The control this editor is made with.
  virtual TEditControlKind ControlKind() const { return ekSingleLine; }

  // Ctrl+A, C, V and X are the control's clipboard and selection commands.
  // Tab, Enter and Esc go back to the grid, and so do Up and PgUp on the
  // first line and Down and PgDn on the last; Esc first puts the value the
  // editor opened with back. Everything else (and any of them with Ctrl)
  // is the control's.
  bool EditKeyDown(uint16_t key, TShiftState shift) override;
  // Hands a key that ends the edit to the grid, which may free this editor.
  // An edit whose value the grid no longer takes (ValueRefused) ends too:
  // the value goes to the grid's owner (EditorValueRefused).
  void SendEndKey(uint16_t key, TShiftState shift);
  void EditFocusLeft() override;
  // Tells the host when Changed turns.
  void EditChanged() override;
  // Whether Start has finished: what the control reports before is the
  // loading of the value, no change.
  bool Started() const { return started_; }

 private:
  void SetEditFont(const TFont& font);

  std::unique_ptr<IFastEditControl> control_;
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
  TCanvasFont font_;
  int fontSize_ = 0;
  int fontPpi_ = 96;
  // What the control showed when the editor started.
  std::string unchangedText_;
  bool started_ = false;
  bool reportedChanged_ = false;
};

// The range an editor of cell writes to: the one at the cell, or one made
// for the cell when there is none.
IFastRange* EditedRange(IFastEditorHost& host, TPoint cell);

class TFastTextEditor : public TFastInplaceEditor {
 protected:
  TEditControlKind ControlKind() const override { return ekMultiLine; }
};

}  // namespace tarq
