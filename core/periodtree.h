// The tree in which a report grid keeps its named period parameters (a name
// to a date or date-range text), and the lookup callers read them with.
#pragma once

#include <string>
#include <string_view>

#include "core/hashtree.h"

namespace tarq {

class TPeriodTree : public THashTree {};

// The value text of the named node of tree; empty when the node is absent or
// there is no tree.
std::string GetTreeValue(const THashTree* tree, std::string_view name);

}  // namespace tarq
