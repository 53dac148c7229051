#include "platform/qt/windowrect.h"

#include <QWidget>

#include <cstdlib>

#include "platform/qt/windowplacement.h"
#include "platform/settingsstore.h"

namespace tarq {

void RestoreWindowRect(QWidget* window, const TSettingsStore& store, const std::string& key, QSize least) {
  std::string left, top, width, height;
  QRect rect(window->pos(), window->size());
  bool stored = false;
  if (store.ReadValue(key, "Left", left) && store.ReadValue(key, "Top", top)) {
    rect.moveTopLeft(QPoint(std::atoi(left.c_str()), std::atoi(top.c_str())));
    stored = true;
  }
  if (store.ReadValue(key, "Width", width) && store.ReadValue(key, "Height", height)) {
    rect.setSize(QSize(std::atoi(width.c_str()), std::atoi(height.c_str())).expandedTo(least));
    stored = true;
  }
  if (stored) PlaceRestoredWindow(window, rect, TStoredCorner::Frame);
}

void SaveWindowRect(const QWidget* window, TSettingsStore& store, const std::string& key) {
  store.WriteValue(key, "Left", std::to_string(window->x()));
  store.WriteValue(key, "Top", std::to_string(window->y()));
  store.WriteValue(key, "Width", std::to_string(window->width()));
  store.WriteValue(key, "Height", std::to_string(window->height()));
}

}  // namespace tarq
