// The edit control of an in-place cell editor on Qt Widgets: a frameless
// QLineEdit or, for editors that wrap long texts, a QPlainTextEdit, placed
// in the grid's window. It reports keys and focus loss to its editor and
// otherwise only shows the text; what is committed, when, and where keys go
// is the editor's (grid/inplaceeditor.h).
//
// The editor owns the control through this handle. The widget itself is
// parented to the grid's window and is deleted later, after the event in
// progress: an editor often ends inside the widget's own key handler.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "grid/editorhost.h"

class QLineEdit;
class QPlainTextEdit;

namespace tarq {

class TFastEditControl : public IFastEditControl {
 public:
  // kind ekSingleLine, ekMultiLine or ekButton; ekList is a single line
  // read-only edit with the arrow of its list (grid/qt/fastgridpickers.h).
  TFastEditControl(QWidget* parent, TEditControlKind kind);
  // Hides the widget and deletes it once the event in progress is over.
  ~TFastEditControl() override;

  void SetEvents(IFastEditEvents* events) override;
  std::string GetText() const override;
  void SetText(std::string_view text) override;
  void TypeChar(char32_t ch) override;
  void SetFont(const TCanvasFont& font) override;
  void SetAlignment(TEditAlignment alignment) override;
  void SetReadOnly(bool readOnly) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetFocus() override;
  void SelectAll() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void CutToClipboard() override;
  int CaretLine() const override;
  int LineCount() const override;
  void GetSelection(int& start, int& end) const override;
  void Beep() override;

  // The widget; nullptr once its window has gone.
  QWidget* Widget() const { return widget_; }
  // The "..." button or the list's arrow; nullptr for plain edits.
  QToolButton* Button() const { return button_; }

 protected:
  // A control over widget, made by a derived control.
  explicit TFastEditControl(QWidget* widget);
  // The side of the square button: the style's scroll-bar extent.
  int ButtonSide() const;
  // Passes picker events on to the editor, unless it has gone.
  void Report(const std::function<void(IFastEditEvents&)>& call) const;

  QPointer<QWidget> widget_;
  // One of them is the widget, unless a derived control made another.
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QPointer<QToolButton> button_;
  TEditControlKind kind_ = ekSingleLine;
  IFastEditEvents* events_ = nullptr;
};

}  // namespace tarq
