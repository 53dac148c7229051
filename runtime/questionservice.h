// The questions the runtime access layer puts to the user: whether to stop
// the program after an error of the XBRL runtime or of the lock server. They
// do not go through the message hook; whoever runs the program puts an
// answerer in place: the user interface shows a dialog (and brings the
// question to its own thread), batch mode always answers "stop", tests
// follow a script. Flags and answers keep the Windows message box values.
#pragma once

#include <functional>
#include <string>

namespace tarq {

constexpr unsigned kMbYesNo = 0x04;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Called from any thread, possibly from several at once.
using TQuestionService =
    std::function<int(const std::string& caption, const std::string& text, unsigned flags)>;

// Puts the answerer in place (an empty one removes it); returns the one before.
TQuestionService SetQuestionService(TQuestionService service);

// The answer of the answerer in place. Without one, and when the answerer
// fails, a Yes/No question is answered No: nothing is decided for the user.
int AskQuestion(const std::string& caption, const std::string& text, unsigned flags);

}  // namespace tarq
