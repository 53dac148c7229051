// Small text helpers of the runtime's commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The items between separators; an empty text gives one empty item.
std::vector<std::string> SplitText(std::string_view text, char separator);

}  // namespace tarq
