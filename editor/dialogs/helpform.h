// The help window "Подсказка": a text of the system's help shown beside the
// window that asked for it. The texts are HTML kept by the program; the
// window (editor/dialogs/qt/) shows the topic through the installed runner.
#pragma once

#include <functional>
#include <string>

namespace tarq {

constexpr char kHelpCaption[] = "Подсказка";

// The HTML of a topic; empty for a topic the program does not have. The
// system's one topic is "formulas", recalculation formulas.
std::string HelpTopicText(const std::string& topic);

// Shows the HTML without waiting and brings the window to the front.
using THelpRunner = std::function<void(const std::string& html)>;
void SetHelpRunner(THelpRunner runner);

// Nothing for an unknown topic or without a runner.
void ShowHelpTopic(const std::string& topic);

}  // namespace tarq
