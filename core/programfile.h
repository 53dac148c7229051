// The path of the running program's own file, from which the files that sit
// beside the program (the log switch, the payload) are found.
#pragma once

#include <string>

namespace tarq {

// The absolute path of the running executable; empty when the system cannot
// tell it.
std::string ProgramFileName();

// Makes ProgramFileName return fileName, so that tests can stand a program
// file of their own in place; an empty name restores the real one. Returns the
// name set before (empty when none was).
std::string SetProgramFileName(const std::string& fileName);

}  // namespace tarq
