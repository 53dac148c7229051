// What the tests of the editor's dialog windows share: acting on the window
// of one class that the next step opens, and clicking its buttons.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "grid/fastgrid.h"
#include "repgrid/qt/repgridwidget.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {

template <class View>
void WhenView(std::function<void(View*)> act) {
  test::WhenModal([act](QWidget* modal) {
    auto* view = qobject_cast<View*>(modal);
    ASSERT_NE(view, nullptr) << modal->metaObject()->className();
    act(view);
  });
}

inline void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Types text into the cell (col, row) of a grid window and leaves it in the
// cell's editor, as a user does who goes on without Enter: the first
// character opens the editor.
inline void TypeIntoEditor(TXBRLRepGridWidget* widget, int col, int row, const QString& text) {
  widget->Grid().SetCursorCell(TPoint{col, row});
  QApplication::setActiveWindow(widget->window());
  widget->setFocus();
  test::TypeText(widget, text.left(1));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, widget);
  test::TypeText(editor, text.mid(1));
  ASSERT_NE(widget->Grid().GetEditor(), nullptr);
}

// Types text into the cell (col, row) of a grid window and commits it: the
// first character opens the cell's editor.
inline void TypeInto(TXBRLRepGridWidget* widget, int col, int row, const QString& text) {
  TypeIntoEditor(widget, col, row, text);
  QWidget* editor = QApplication::focusWidget();
  if (editor != nullptr && editor != widget) QTest::keyClick(editor, Qt::Key_Return);
}

}  // namespace tarq
