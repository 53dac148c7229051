// Work that a test hands to the next modal dialog, once it shows.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tarq::test {

inline void WhenModal(std::function<void(QWidget*)> work) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, work] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      work(modal);
    }
  });
  timer->start(20);
}

}  // namespace tarq::test
