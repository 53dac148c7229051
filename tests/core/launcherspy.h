// A program launcher for tests whose verdict comes at once, in place of the
// desktop's openers: verdict sees the argument vector; true stands for a
// program that started and ended with success, false for one that could not
// be started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/showfile.h"

namespace tarq::testing {

inline TProgramLauncher ImmediateLauncher(
    std::function<bool(const std::vector<std::string>& argv)> verdict) {
  return [verdict = std::move(verdict)](const std::vector<std::string>& argv, TProgramEnd onEnd) {
    if (!verdict(argv)) return false;
    if (onEnd) onEnd(true);
    return true;
  };
}

}  // namespace tarq::testing
