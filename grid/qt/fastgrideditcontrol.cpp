#include "grid/qt/fastgrideditcontrol.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <exception>
#include <type_traits>

#include "grid/qt/fastgridwidget.h"
#include "platform/qt/qtcanvas.h"

namespace tarq {

namespace {

// What both widgets pass on to the editor: keys before the widget handles
// them, and focus loss after the change is over.
template <class TBase>
class TEditWidget : public TBase {
 public:
  explicit TEditWidget(QWidget* parent) : TBase(parent) {}

  IFastEditEvents* Events = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const uint16_t key = TFastGridWidget::VirtualKey(event->key());
    TShiftState shift = TFastGridWidget::ShiftState(event->modifiers(), Qt::NoButton);
    if (event->key() == Qt::Key_Backtab) shift |= ssShift;
    bool toWidget = true;
    if (Events && key != 0) {
      // The editor may end here, and this widget be scheduled for deletion;
      // it stays usable until the event is over.
      try {
        toWidget = Events->EditKeyDown(key, shift);
      } catch (const std::exception& error) {
        qWarning("Cell editor key failed: %s", error.what());
        toWidget = false;
      }
    }
    if (toWidget) TypedKey(event);
    // Keys stay with the edit; none goes on to the grid's window.
    event->accept();
  }
  // A key with a character: the editor's say on the character first.
  void TypedKey(QKeyEvent* event) {
    const QList<uint> text = event->text().toUcs4();
    if (!Events || text.size() != 1 || text[0] < 0x20 || text[0] == 0x7F) {
      WidgetKey(event);
      return;
    }
    char32_t ch = text[0];
    bool taken = true;
    try {
      taken = Events->EditKeyPress(ch);
    } catch (const std::exception& error) {
      qWarning("Cell editor key failed: %s", error.what());
      taken = false;
    }
    if (!taken) return;
    if (ch == text[0]) {
      WidgetKey(event);
      return;
    }
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString::fromUcs4(&ch, 1),
                      event->isAutoRepeat(), static_cast<quint16>(event->count()));
    WidgetKey(&changed);
  }
  // The edit's own handling of a key, as a multi-line edit control has it:
  // Ctrl+Enter breaks the line.
  void WidgetKey(QKeyEvent* event) {
    if constexpr (std::is_same_v<TBase, QPlainTextEdit>) {
      const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
      if (enter && (event->modifiers() & Qt::ControlModifier)) {
        if (!this->isReadOnly()) this->insertPlainText(QStringLiteral("\n"));
        return;
      }
    }
    TBase::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    TBase::focusOutEvent(event);
    // A menu of the widget's own, or another window, does not end the edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!Events || this->hasFocus()) return;
          try {
            Events->EditFocusLeft();
          } catch (const std::exception& error) {
            qWarning("Cell editor commit failed: %s", error.what());
          }
        },
        Qt::QueuedConnection);
  }
  // Tab is the editor's to route, not the focus chain's.
  bool focusNextPrevChild(bool) override { return false; }
};

using TLineWidget = TEditWidget<QLineEdit>;
using TMemoWidget = TEditWidget<QPlainTextEdit>;

// Lines as shown, a wrapped paragraph counting each of its lines: those
// before the caret's when caret is given, else all of them.
int ShownLines(const QPlainTextEdit& memo, const QTextCursor* caret) {
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo.document()->documentLayout());
  int lines = 0;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    if (layout) layout->ensureBlockLayout(block);
    if (caret && block == caret->block()) {
      const QTextLine at = block.layout()->lineForTextPosition(caret->positionInBlock());
      return lines + (at.isValid() ? at.lineNumber() : 0);
    }
    lines += std::max(1, block.layout()->lineCount());
  }
  return lines;
}

}  // namespace

TFastEditControl::TFastEditControl(QWidget* parent, TEditControlKind kind) {
  if (kind == ekMultiLine) {
    auto* memo = new TMemoWidget(parent);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->document()->setDocumentMargin(1);
    memo->setTabChangesFocus(false);
    memo_ = memo;
    widget_ = memo;
  } else {
    auto* line = new TLineWidget(parent);
    line->setFrame(false);
    line_ = line;
    widget_ = line;
  }
  widget_->hide();
}

TFastEditControl::~TFastEditControl() {
  if (!widget_) return;
  SetEvents(nullptr);
  widget_->hide();
  widget_->deleteLater();
}

void TFastEditControl::SetEvents(IFastEditEvents* events) {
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
  IFastEditEvents* events = memo_ ? static_cast<TMemoWidget*>(memo_)->Events : static_cast<TLineWidget*>(line_)->Events;
  if (events && !events->EditKeyPress(ch)) return;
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
  if (line_ && widget_) line_->setReadOnly(readOnly);
}

void TFastEditControl::SetBounds(int left, int top, int width, int height) {
  if (!widget_) return;
  widget_->setGeometry(left, top, width, height);
  widget_->show();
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
    from = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    to = line_->hasSelectedText() ? from + line_->selectionLength() : from;
  }
  // Characters, not UTF-16 units.
  start = static_cast<int>(text.left(from).toUcs4().size());
  end = static_cast<int>(text.left(to).toUcs4().size());
}

void TFastEditControl::Beep() { QApplication::beep(); }

}  // namespace tarq
