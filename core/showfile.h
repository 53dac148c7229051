// Opening a file in the program the desktop associates with it (xdg-open,
// started with an argument vector, never through a shell), and the background
// worker that deletes such a file once the viewer has had time to open it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarq {

// How a started program ended: true when it ended with success (exit status
// 0), which for the desktop's openers means that a program took the file.
using TProgramEnd = std::function<void(bool succeeded)>;

// Starts a program from its argument vector (argv[0] is looked up in PATH);
// false when it could not be started. The program is never waited for here:
// the desktop's openers (xdg-open, xdg-email) may take seconds to find that
// no program takes a file, or run as long as the viewer they start. onEnd,
// when given, hears once how the program ended: on the user-interface thread
// while its timers are installed (UiTimers), else on a thread of its own.
// Tests put their own launcher in place.
using TProgramLauncher =
    std::function<bool(const std::vector<std::string>& argv, TProgramEnd onEnd)>;
TProgramLauncher DefaultProgramLauncher();
// Returns the launcher it replaces; an empty one restores the default.
TProgramLauncher SetProgramLauncher(TProgramLauncher launcher);
// Starts argv through the launcher in place.
bool LaunchProgram(const std::vector<std::string>& argv, TProgramEnd onEnd = {});

struct TDeleteFileTimings {
  int FirstWaitMs = 10000;
  int RetryMs = 300;
};

// Runs "xdg-open <absolute path>" unless fileName is empty. xdg-open hands the
// associated program the file alone, so params has nothing to go to. False
// when the opener could not be started. Otherwise onEnd hears (as above)
// whether the opener took the file. With autoDelete a TDeleteFileThread
// deletes the file once the opener has ended with success; a file whose
// opener still runs, or failed, is never deleted.
bool ShowFile(const std::string& fileName, const std::string& params, bool autoDelete,
              const TDeleteFileTimings& timings = {}, TProgramEnd onEnd = {});

// A worker that waits FirstWaitMs, then deletes the file, pausing RetryMs
// between tries, until the file is gone; it then ends and frees itself. It is
// tied to no window.
class TDeleteFileThread {
 public:
  static void Start(const std::string& fileName, const TDeleteFileTimings& timings = {});
  // Wakes every worker and waits until all have ended; called at shutdown.
  // Files they have not deleted yet stay.
  static void StopAll();
  static int Running();
};

}  // namespace tarq
