// Driving a modal window from a test: the steps run once its loop has
// started, and a window they leave open is closed, so that a failing test
// never hangs. Screenshots go to <build>/screens.
#pragma once

#include <QDialog>
#include <QDir>
#include <QTimer>

#include <functional>

namespace tarq::testing {

inline void SaveScreen(QWidget& widget, const QString& name) {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  widget.grab().save(folder + "/" + name + ".png");
}

inline void WhenShown(QDialog& dialog, std::function<void()> steps) {
  QTimer::singleShot(0, &dialog, [&dialog, steps] {
    steps();
    if (dialog.isVisible()) dialog.reject();
  });
}

}  // namespace tarq::testing
