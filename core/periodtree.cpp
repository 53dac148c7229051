/*
 * Reads a node's value from a period tree, and gives empty text when there is no tree.
 */
#include "core/periodtree.h"

namespace tarq {

std::string GetTreeValue(const THashTree* tree, std::string_view name) {
  return tree != nullptr ? tree->GetValue(name) : std::string();
}

}  // namespace tarq
