// The demo configuration's report forms, for tests that load a real one.
#pragma once

#include <string>

namespace tarq {

inline std::string DemoForm(const char* name) {
  return std::string(TARQ_TEST_DATA) + "/../../demo/forms/" + name;
}

}  // namespace tarq
