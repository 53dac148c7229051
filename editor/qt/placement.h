// The position and size of a dialog kept in the user's settings store
// ("Left", "Top", "Width", "Height" under the dialog's key), as the form
// storage of the dialogs keeps them.
#pragma once

#include <string>

class QWidget;

namespace tarq {

class TSettingsStore;

// Moves and sizes window as stored, when stored.
void RestoreWindowRect(QWidget* window, const TSettingsStore& store, const std::string& key);
void SaveWindowRect(const QWidget* window, TSettingsStore& store, const std::string& key);

}  // namespace tarq
