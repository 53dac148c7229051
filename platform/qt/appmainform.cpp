/*
 * Keeps the main window in one QPointer, which Qt sets to null when the window is deleted, so a
 * deleted window reads back as none.
 */
#include "platform/qt/appmainform.h"

#include <QPointer>
#include <QWidget>

namespace tarq {
namespace {

QPointer<QWidget>& MainForm() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void SetApplicationMainForm(QWidget* window) { MainForm() = window; }

QWidget* ApplicationMainForm() { return MainForm().data(); }

bool BringApplicationMainFormToFront() {
  QWidget* window = ApplicationMainForm();
  if (window == nullptr) return false;
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace tarq
