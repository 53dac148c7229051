// The position and size of a window kept in the user's settings store
// ("Left", "Top", "Width", "Height" under the window's key), as the form
// storage of the dialogs keeps them.
#pragma once

#include <QSize>

#include <string>

class QWidget;

namespace tarq {

class TSettingsStore;

// Moves and sizes window as stored, when stored, whole on the screen; a
// stored size below least grows to it.
void RestoreWindowRect(QWidget* window, const TSettingsStore& store, const std::string& key,
                       QSize least = QSize(300, 200));
void SaveWindowRect(const QWidget* window, TSettingsStore& store, const std::string& key);

}  // namespace tarq
