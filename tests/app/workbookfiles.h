// The workbooks kept with the tests' data, as LibreOffice wrote them.
#pragma once

#include <string>

namespace tarq::testing {

inline std::string WorkbookFile(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/workbook/" + name;
}

}  // namespace tarq::testing
