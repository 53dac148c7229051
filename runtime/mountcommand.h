// Runs the desktop's mount tool ("gio mount") with an argument vector, never
// through a shell, and answers its prompts for the user, the domain and the
// password on its standard input, so that the password never shows on a
// command line. Nothing of the dialog is logged.
#pragma once

#include <string>
#include <vector>

namespace tarq {

struct TMountAnswers {
  std::string User;
  std::string Domain;
  std::string Password;
};

// Runs argv (argv[0] is looked up on PATH when it holds no "/") and waits for
// it at most timeoutMs. The tool asks with prompts that end in ": " and begin
// with "User", "Domain" or "Password"; each gets its answer and a line break.
// A second password prompt (the first answer was refused) and any other
// prompt get the end of the input, on which the tool gives up.
//
// Returns 0 when the tool ended with status 0; otherwise the tool's non-zero
// exit status, 128 plus the signal that ended it, the errno of a start that
// failed (ENOENT when it is not installed), ETIMEDOUT when it ran too long
// (it is then killed), or EINVAL, without running it, when an answer holds a
// line break and would answer more than one prompt.
int RunMountCommand(const std::vector<std::string>& argv, const TMountAnswers& answers,
                    int timeoutMs);

}  // namespace tarq
