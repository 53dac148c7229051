/*
 * Wraps a QLineEdit or QPlainTextEdit, with an optional tool button, behind the IFastEditControl
 * interface. The constructor picks the widget by kind and routes its textChanged signal to the
 * editor's EditChanged through Report, which logs exceptions instead of letting them out.
 * SetEvents gives the same editor to the widget's key and focus handlers. Most methods check
 * widget_, a QPointer, so calls after the window destroyed the widget do nothing. Caret and line
 * counts follow wrapped lines.
 */
#include "grid/qt/fastgrideditcontrol.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QTextBlock>
#include <QTextLayout>
#include <exception>
#include <type_traits>

#include "grid/qt/editwidget.h"
#include "grid/qt/fastgridwidget.h"
#include "platform/qt/qtcanvas.h"

namespace tarq {

namespace {

using TLineWidget = TEditWidget<QLineEdit>;
using TMemoWidget = TEditWidget<QPlainTextEdit>;

// Lines as shown, a wrapped paragraph counting each of its lines: those
// before the caret's when caret is given, else all of them.
int ShownLines(const QPlainTextEdit& memo, const QTextCursor* caret) {
  // Blocks are laid out on demand, so lineCount is valid for blocks not shown yet.
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo.document()->documentLayout());
  int lines = 0;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    if (layout) layout->ensureBlockLayout(block);
    if (caret && block == caret->block()) {
      const QTextLine at = block.layout()->lineForTextPosition(caret->positionInBlock());
      // The caret's line inside its block is added to all lines above it: after two one-line
      // blocks, the second line of a wrapped block gives 2 + 1 = 3.
      return lines + (at.isValid() ? at.lineNumber() : 0);
    }
    // Each block counts for at least one line, even where its layout reports none.
    lines += std::max(1, block.layout()->lineCount());
  }
  return lines;
}

}  // namespace

TFastEditControl::TFastEditControl(QWidget* widget) : widget_(widget) {}

TFastEditControl::TFastEditControl(QWidget* parent, TEditControlKind kind) : kind_(kind) {
  // ekButton also uses the multi-line widget; every other kind gets a QLineEdit.
  if (kind == ekMultiLine || kind == ekButton) {
    auto* memo = new TMemoWidget(parent);
    memo->setFrameShape(QFrame::NoFrame);
    // Wraps at the widget width with no scroll bars; CaretLine and LineCount count these wrapped
    // lines.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->document()->setDocumentMargin(1);
    // Tab reaches keyPressEvent, where the editor routes it to the grid.
    memo->setTabChangesFocus(false);
    QObject::connect(memo, &QPlainTextEdit::textChanged, [this] { Report([](IFastEditEvents& e) { e.EditChanged(); }); });
    memo_ = memo;
    widget_ = memo;
  } else {
    auto* line = new TLineWidget(parent);
    line->setFrame(false);
    QObject::connect(line, &QLineEdit::textChanged, [this] { Report([](IFastEditEvents& e) { e.EditChanged(); }); });
    line_ = line;
    widget_ = line;
  }
  widget_->hide();
  if (kind == ekButton) {
    // Beside the edit, not in it: the edit keeps its whole width.
    button_ = new QToolButton(parent);
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    // A press on a button that takes no focus gives it to the nearest
    // parent that does: the grid's window. The edit would lose it and end
    // the edit, hiding the button before the release could click it.
    // Through the edit as its proxy the button counts as focused already.
    button_->setFocusProxy(widget_);
    button_->hide();
    QObject::connect(button_, &QToolButton::clicked, [this] { Report([](IFastEditEvents& e) { e.PickerButtonClick(); }); });
  } else if (kind == ekList) {
    // ekList: the line is read-only and the arrow button is its child, so SetBounds places the
    // arrow in the line's coordinates.
    line_->setReadOnly(true);
    button_ = new QToolButton(line_);
    button_->setArrowType(Qt::DownArrow);
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::NoFocus);
  }
}

int TFastEditControl::ButtonSide() const {
  return widget_ ? widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget_) : 16;
}

void TFastEditControl::Report(const std::function<void(IFastEditEvents&)>& call) const {
  // After SetEvents(nullptr), signals still fire but reach no editor.
  if (!events_) return;
  try {
    call(*events_);
  } catch (const std::exception& error) {
    qWarning("Cell editor failed: %s", error.what());
  }
}

TFastEditControl::~TFastEditControl() {
  // A list arrow is a child of the line and goes with it; only a button parented to the window is
  // deleted here.
  if (button_ && button_->parent() != widget_) {
    button_->hide();
    button_->deleteLater();
  }
  if (!widget_) return;
  SetEvents(nullptr);
  // The widget outlives this control until its deletion.
  QObject::disconnect(widget_, nullptr, nullptr, nullptr);
  widget_->hide();
  widget_->deleteLater();
}

void TFastEditControl::SetEvents(IFastEditEvents* events) {
  events_ = events;
  // The widget gets the pointer too, so its key and focus handlers reach the same editor.
  if (memo_ && widget_) static_cast<TMemoWidget*>(memo_)->Events = events;
  if (line_ && widget_) static_cast<TLineWidget*>(line_)->Events = events;
}

std::string TFastEditControl::GetText() const {
  if (!widget_) return {};
  return (memo_ ? memo_->toPlainText() : line_->text()).toStdString();
}

void TFastEditControl::SetText(std::string_view text) {
  if (!widget_) return;
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (memo_) {
    memo_->setPlainText(value);
    memo_->moveCursor(QTextCursor::End);
  } else {
    line_->setText(value);
  }
}

void TFastEditControl::TypeChar(char32_t ch) {
  if (!widget_) return;
  // The editor may refuse the character, and a read-only control ignores it.
  if (events_ && !events_->EditKeyPress(ch)) return;
  const QString typed = QString::fromUcs4(&ch, 1);
  if (memo_) {
    if (!memo_->isReadOnly()) memo_->insertPlainText(typed);
  } else if (!line_->isReadOnly()) {
    line_->insert(typed);
  }
}

void TFastEditControl::SetFont(const TCanvasFont& font) {
  if (!widget_) return;
  widget_->setFont(TQtCanvas::RealiseFont(font));
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Text, TQtCanvas::ToQColor(font.Color));
  widget_->setPalette(palette);
}

void TFastEditControl::SetAlignment(TEditAlignment alignment) {
  if (!widget_) return;
  // Alignment 2 is right and 3 is centre; every other value is left.
  const Qt::Alignment horizontal = alignment == 2 ? Qt::AlignRight : alignment == 3 ? Qt::AlignHCenter : Qt::AlignLeft;
  if (line_) {
    line_->setAlignment(horizontal | Qt::AlignVCenter);
    return;
  }
  QTextOption option = memo_->document()->defaultTextOption();
  option.setAlignment(horizontal);
  memo_->document()->setDefaultTextOption(option);
}

void TFastEditControl::SetReadOnly(bool readOnly) {
  if (memo_ && widget_) memo_->setReadOnly(readOnly);
  // A list edit stays read-only even when the host allows editing.
  if (line_ && widget_) line_->setReadOnly(readOnly || kind_ == ekList);
}

void TFastEditControl::SetBounds(int left, int top, int width, int height) {
  if (!widget_) return;
  widget_->setGeometry(left, top, width, height);
  widget_->show();
  if (!button_) return;
  // The button is square with side ButtonSide, narrowed to the width: at width 12 and extent 16 it
  // is 12 wide.
  const int side = std::min(ButtonSide(), width);
  if (kind_ == ekButton) {
    // At the edit's right edge, top-aligned, over the edit.
    button_->setGeometry(left + width - side, top, side, std::min(side, height));
    button_->show();
    button_->raise();
  } else {
    button_->setGeometry(width - side, 0, side, height);
    // A right margin of side pixels keeps the text clear of the arrow.
    line_->setTextMargins(0, 0, side, 0);
  }
}

void TFastEditControl::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

void TFastEditControl::SelectAll() {
  if (memo_ && widget_) memo_->selectAll();
  if (line_ && widget_) line_->selectAll();
}

void TFastEditControl::CopyToClipboard() {
  if (memo_ && widget_) memo_->copy();
  if (line_ && widget_) line_->copy();
}

void TFastEditControl::PasteFromClipboard() {
  if (memo_ && widget_) memo_->paste();
  if (line_ && widget_) line_->paste();
}

void TFastEditControl::CutToClipboard() {
  if (memo_ && widget_) memo_->cut();
  if (line_ && widget_) line_->cut();
}

int TFastEditControl::CaretLine() const {
  if (!widget_ || !memo_) return 0;
  const QTextCursor caret = memo_->textCursor();
  return ShownLines(*memo_, &caret);
}

int TFastEditControl::LineCount() const {
  if (!widget_ || !memo_) return 1;
  return ShownLines(*memo_, nullptr);
}

void TFastEditControl::GetSelection(int& start, int& end) const {
  start = end = 0;
  if (!widget_) return;
  QString text;
  int from = 0;
  int to = 0;
  if (memo_) {
    const QTextCursor caret = memo_->textCursor();
    text = memo_->toPlainText();
    from = caret.selectionStart();
    to = caret.selectionEnd();
  } else {
    text = line_->text();
    // Without a selection, both ends are the cursor position.
    from = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    to = line_->hasSelectedText() ? from + line_->selectionLength() : from;
  }
  // Characters, not UTF-16 units.
  start = static_cast<int>(text.left(from).toUcs4().size());
  end = static_cast<int>(text.left(to).toUcs4().size());
}

void TFastEditControl::Beep() { QApplication::beep(); }

}  // namespace tarq
