// The names a task file of batch mode knows: its instructions, their
// attributes and the elements inside them. Names are compared exactly, so a
// name that differs from a known one only in case would be taken for an
// unknown one and its value silently lost; such a slip refuses the task, and
// any other unknown name is said with a warning.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TXmlNode;

// Checks the names of the root's attributes, or of an instruction (a child
// of the root) with its attributes and the elements inside it. Each unknown
// name gives a "WARNING " line to warn; the first case slip gives its "ERROR "
// line as the result, "" when there is none.
std::string CheckTaskRootNames(const TXmlNode& root, const std::function<void(const std::string&)>& warn);
std::string CheckInstructionNames(const TXmlNode& instruction,
                                  const std::function<void(const std::string&)>& warn);

// Whether name is an instruction of task files.
bool IsTaskInstruction(const std::string& name);

}  // namespace tarq
