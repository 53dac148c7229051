// The log switch: a marker file named like the program with the extension
// ".logging" turns on a log file named like the program with the extension
// ".plog", created at start and kept open until the process ends.
//
// Both files sit beside the program. An installed program's folder is usually
// not writable by its users, so the marker is also looked for, and the log
// file is created when it cannot be beside the program, in the per-user data
// folder's "morvanel" subfolder under the same names.
#pragma once

#include <string>

namespace tarq {

class TStream;

// True when the marker file exists beside the program or in the per-user
// folder.
bool LoggingEnabled();

// Creates the log file, emptying an existing one, and keeps it open as the log
// stream; an earlier log stream is closed first. Raises EInOutError when the
// file can be created neither beside the program nor in the per-user folder.
// The program's entry calls it at start when LoggingEnabled is true.
void OpenLogFile();

// The open log stream, or nullptr while logging is off. Not locked: open and
// close it at start and stop, while no other thread is using it.
TStream* LogStream();

// Closes the log stream; part of the process's shutdown.
void CloseLogFile();

}  // namespace tarq
