// Processing the pending events of the windows inside long work on the
// user-interface thread. While user input is held (work the user did not
// start and cannot stop, such as an automatic save), the keys, clicks and
// wheel turns that come meanwhile stay in the window system's queue, in
// their order, and reach their windows once the hold ends; painting, timers
// and posted work go on.
#pragma once

namespace tarq {

// Lets the windows handle what is pending, user input included unless held.
void ProcessPendingEvents();

// Holds user input for its lifetime; holds nest.
class TUserInputHold {
 public:
  TUserInputHold();
  ~TUserInputHold();
  TUserInputHold(const TUserInputHold&) = delete;
  TUserInputHold& operator=(const TUserInputHold&) = delete;
};

}  // namespace tarq
