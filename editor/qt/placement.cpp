/*
 * Restores and saves a window's geometry as four string values under one key of a settings store.
 * Position and size are restored separately, each only when both of its values can be read.
 */
#include "editor/qt/placement.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/settingsstore.h"

namespace tarq {

void RestoreWindowRect(QWidget* window, const TSettingsStore& store, const std::string& key) {
  std::string left, top, width, height;
  if (store.ReadValue(key, "Left", left) && store.ReadValue(key, "Top", top))
    window->move(std::atoi(left.c_str()), std::atoi(top.c_str()));
  if (store.ReadValue(key, "Width", width) && store.ReadValue(key, "Height", height))
    window->resize(std::max(300, std::atoi(width.c_str())), std::max(200, std::atoi(height.c_str())));
}

void SaveWindowRect(const QWidget* window, TSettingsStore& store, const std::string& key) {
  store.WriteValue(key, "Left", std::to_string(window->x()));
  store.WriteValue(key, "Top", std::to_string(window->y()));
  store.WriteValue(key, "Width", std::to_string(window->width()));
  store.WriteValue(key, "Height", std::to_string(window->height()));
}

}  // namespace tarq
