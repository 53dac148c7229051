// What the editing commands of the report window ask of the user interface
// on Qt Widgets: the text question of "Ширина колонок" and the protocol
// window that runs the check of a part.
#pragma once

namespace tarq {

// Installs both; the report editing window's factory calls it.
void InstallEditCommandViews();

}  // namespace tarq
