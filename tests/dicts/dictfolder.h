// The folder of the sample dictionaries the tests of dictionaries read.
#pragma once

#include <string>

namespace tarq::testing {

inline const std::string kDictFolder = std::string(TARQ_TEST_DATA) + "/dicts";

}  // namespace tarq::testing
