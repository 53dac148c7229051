// Texts the tests compare line by line: window tabs, log entries, cells.
#pragma once

#include <string>
#include <vector>

namespace tarq::test {

using Lines = std::vector<std::string>;

}  // namespace tarq::test
