// The platform message box on Qt Widgets: the box behind the message hook
// once the user interface registers it. It takes the Windows values the
// callers use (buttons in the low four bits, the icon in the next four, the
// default button in 0x100/0x200) and answers with theirs (IDOK 1 ...).
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tarq {

// owner is the QWidget the box belongs to, or null. Once answered, the
// window that was active before the box is active again.
int ShowQtMessageBox(void* owner, const std::string& text, const std::string& caption,
                     unsigned flags);

// An answer (IDYES ...) to a message of text, caption and flags.
using TMessageBoxAnswer =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

// shown, when it is a box that ShowQtMessageBox shows, is answered as
// answer says for its message: the button of that answer is clicked.
// False for any other widget.
bool AnswerQtMessageBox(QWidget* shown, const TMessageBoxAnswer& answer);

// Makes ShowQtMessageBox the platform box of the message hook.
void InstallQtMessageBox();

}  // namespace tarq
