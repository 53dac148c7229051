// What the tests of the editor's dialog windows share: acting on the window
// of one class that the next step opens, and clicking its buttons.
#pragma once

#include <QAbstractButton>
#include <functional>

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

}  // namespace tarq
