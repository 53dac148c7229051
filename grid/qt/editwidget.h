// The widgets of in-place editors' controls: a Qt edit widget that hands
// its keys, typed characters and focus loss to the editor before handling
// them itself (grid/editorhost.h, IFastEditEvents).
#pragma once

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <exception>
#include <type_traits>

#include "grid/editorhost.h"
#include "grid/qt/fastgridwidget.h"

namespace tarq {

// What the widgets pass on to the editor: keys before the widget handles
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
    // A menu or list of the widget's own does not end the edit.
    if (event->reason() == Qt::PopupFocusReason) return;
    // The user turning to another window ends it as a click elsewhere does,
    // so that nothing the program keeps for the edit's end waits for his
    // return; unless the window is a modal one opened from the edit.
    const bool otherWindow = event->reason() == Qt::ActiveWindowFocusReason;
    QMetaObject::invokeMethod(
        this,
        [this, otherWindow] {
          if (!Events || !TFastGridWidget::FocusLeftEntry(*this, otherWindow)) return;
          if (otherWindow) TFastGridWidget::KeepFocusForReturn(*this);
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

}  // namespace tarq
