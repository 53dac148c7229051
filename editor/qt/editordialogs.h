// Puts the windows of the editor's small dialogs in place of their models'
// runners, and attaches the shared log window to the process's log. Called
// once the application object exists; the dialogs then open on the active
// window.
#pragma once

namespace tarq {

class ThelpFrmView;
class TlogFormView;

void InstallEditorDialogViews();

// The windows made on first use and reused; null before. The help opened
// from a modal window belongs to that window, and goes with it.
ThelpFrmView* HelpWindow();
TlogFormView* LogWindow();

}  // namespace tarq
