// Opening a file in the program the desktop associates with it (xdg-open,
// started with an argument vector, never through a shell), and the background
// worker that deletes such a file once the viewer has had time to open it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarq {

// Starts a program from its argument vector (argv[0] is looked up in PATH);
// true when it started and did not fail at once. The desktop's openers
// (xdg-open, xdg-email) end within moments with a failure code when no
// program takes the file; one still running then is on its way and is
// reaped in the background. Tests put their own in place.
using TProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
TProgramLauncher DefaultProgramLauncher(int quickFailureMs = 1500);
// Returns the launcher it replaces; an empty one restores the default.
TProgramLauncher SetProgramLauncher(TProgramLauncher launcher);
// Starts argv through the launcher in place.
bool LaunchProgram(const std::vector<std::string>& argv);

struct TDeleteFileTimings {
  int FirstWaitMs = 10000;
  int RetryMs = 300;
};

// Runs "xdg-open <absolute path>" unless fileName is empty. xdg-open hands the
// associated program the file alone, so params has nothing to go to. With
// autoDelete a TDeleteFileThread deletes the file afterwards. False when no
// program opened the file: then it is never deleted.
bool ShowFile(const std::string& fileName, const std::string& params, bool autoDelete,
              const TDeleteFileTimings& timings = {});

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
