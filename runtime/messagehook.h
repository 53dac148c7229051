// The one routine through which the program shows message boxes, and its
// default. Owner, text, caption and flags go through unchanged, and the
// answer comes back, with the values of the Windows message box: whoever
// shows the box (a dialog of the user interface, the log of batch mode)
// works from the same numbers the callers were written against.
//
// The runtime layer's start-up installs DefaultMessageBox; batch mode puts
// its own routine in place. The default shows the box through the platform
// box that the user interface registers; the runtime layer itself has no
// widgets.
#pragma once

#include <functional>
#include <string>

#include "runtime/questionservice.h"

namespace tarq {

// Buttons (kMbYesNo comes with the question service).
constexpr unsigned kMbOk = 0x00;
constexpr unsigned kMbOkCancel = 0x01;
constexpr unsigned kMbYesNoCancel = 0x03;
// Icons (kMbIconQuestion comes with the question service).
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
// Answers besides kIdYes and kIdNo; 0 is a box that could not be shown.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// owner is the window the box belongs to, null for none.
using TMessageHook = std::function<int(void* owner, const std::string& text,
                                       const std::string& caption, unsigned flags)>;

// Puts hook in place (an empty one leaves no box at all: every message is
// answered 0); returns the one before. Safe from any thread.
TMessageHook SetMessageHook(TMessageHook hook);

// Shows a message through the hook in place and returns its answer.
int MessageHook(void* owner, const std::string& text, const std::string& caption, unsigned flags);

// The platform's message box; the user interface registers it at its start
// (and brings the box to its own thread). Returns the one before.
TMessageHook SetPlatformMessageBox(TMessageHook box);

// Shows the platform box with exactly these values and returns its answer.
// Without a platform box (no display), the caption and text go to standard
// error and the answer is 0, as a box that could not be shown answers.
int DefaultMessageBox(void* owner, const std::string& text, const std::string& caption,
                      unsigned flags);

}  // namespace tarq
