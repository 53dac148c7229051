/*
 * Restores and saves a window's position and size under a settings key as four decimal strings.
 * Restore starts from the window's current rect and replaces the position, and separately the
 * size, only when both values of that pair are read. It hands the result to PlaceRestoredWindow as
 * a frame corner, and leaves the window alone when nothing was stored.
 */
#include "platform/qt/windowrect.h"

#include <QWidget>

#include <algorithm>

#include "platform/qt/windowplacement.h"
#include "platform/settingsstore.h"

namespace tarq {

void RestoreWindowRect(QWidget* window, const TSettingsStore& store, const std::string& key, QSize least) {
  TScreenRect rect{window->x(), window->y(), window->width(), window->height()};
  bool stored = false;
  int left = 0, top = 0, width = 0, height = 0;
  if (ReadPlacementValue(store, key, "Left", left) && ReadPlacementValue(store, key, "Top", top)) {
    rect.Left = left;
    rect.Top = top;
    stored = true;
  }
  if (ReadPlacementValue(store, key, "Width", width) && ReadPlacementValue(store, key, "Height", height)) {
    // Example: a stored width 120 with least width 300 restores as 300.
    rect.Width = std::max(width, least.width());
    rect.Height = std::max(height, least.height());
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
