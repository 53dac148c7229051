// Driving a modal window from a test: the steps run once its loop has
// started, and a window they leave open is closed, so that a failing test
// never hangs. Screenshots go to <build>/screens.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace tarq::testing {

inline void SaveScreen(QWidget& widget, const QString& name) {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  // Pending layout first, as the user's next look would find it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  widget.grab().save(folder + "/" + name + ".png");
}

inline void WhenShown(QDialog& dialog, std::function<void()> steps) {
  QTimer::singleShot(0, &dialog, [&dialog, steps] {
    steps();
    if (dialog.isVisible()) dialog.reject();
  });
}

// Runs steps on the next modal window to open (given up on after 10 s,
// leaving the test's own checks to fail), then closes it. With wanted, only
// a modal window it accepts counts (a dialog over a modal window).
inline void WhenModalShown(std::function<void(QWidget&)> steps,
                           std::function<bool(QWidget&)> wanted = {}) {
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, steps, wanted] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && wanted && !wanted(*modal)) modal = nullptr;
    if (modal == nullptr && clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (modal == nullptr) return;
    steps(*modal);
    if (!modal->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  poll->start(10);
}

}  // namespace tarq::testing
