// Batch mode: a task file (an XML list of instructions) run without windows.
// The whole file is checked first and nothing runs when any instruction is
// wrong; then the instructions run in document order through the operations
// the windows use (hidden report grids, the transfer of data into models, the
// import runner, the group operations). Every line goes to standard output
// and to the log file the task names, and the run ends with exit code 0, or
// 2 after an error.
//
// Paths in a task file take "/" or "\", "~" for the home folder, and are
// relative to the task file's folder; each one is checked before use.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarq {

class TStringList;

inline constexpr char kTaskRoot[] = "tarqXBRLReportTaskFile";
// The lock server a task's data root names must be at least this version.
inline constexpr char kBatchMinLocksVersion[] = "3.2";

// The replacement of the message hook: a message with the error icon is a
// log line, any other is dropped; every message is answered 0.
int BatchMessageBox(void* owner, const std::string& text, const std::string& caption,
                    unsigned flags);
// One line through the message hook, with the error icon.
void BatchLog(const std::string& text);
// Every line of the run so far, and the log file ("" while there is none).
const std::vector<std::string>& BatchLogLines();
const std::string& BatchLogFile();

// The operations the instructions call. An empty member is an operation
// this program does not have: an instruction that needs it is refused when
// the task is checked.
struct TBatchOperations {
  std::function<void(const TStringList* models, const std::string& file, const std::string& period,
                     int mode)>
      TransferDataToModels;
  // One ImportTaskLine (eight fields joined by TAB).
  std::function<void(const TStringList& taskLines)> RunDataImport;
  // Whether RunDataImport reads workbooks too.
  bool ImportsWorkbooks = false;
  std::function<void(const std::string& key)> RecalculateModel;
  std::function<void(const std::string& key)> ClearZeroNumerics;
  std::function<bool()> RuntimeProxyAvailable;
  // "" when the lock server of the data root answers with the version.
  std::function<std::string(const std::string& dataPath, const std::string& minVersion)>
      CheckLockServer;
};

// The program's own operations, as far as this build has them.
TBatchOperations ProgramBatchOperations();

// Runs the task with operations and returns the exit code. The message hook
// stays BatchMessageBox afterwards; the log starts afresh (batchlogfile.h),
// and a log that would be written over a file the run needs is refused
// before anything is written (batchlogguard.h): by its path before the
// task is checked, and as the file it opens, which ends the run after the
// instruction under way. A terminal, a pipe or /dev/null as the log takes
// the lines as it is, and its failures fail no run. While it runs, SIGTERM,
// SIGINT and SIGHUP stop it (batchstop.h), as does one noted since the
// program's start: the exit code is then 2. A console whose reader has gone
// takes no more lines; the log file still takes them all.
int RunBatchTask(const std::string& taskFile, const TBatchOperations& operations);

}  // namespace tarq
