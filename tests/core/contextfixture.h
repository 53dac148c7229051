// Small helpers for tests of contexts and their index: periods made in one
// call and the node at the end of a path of names in an index tree.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hashtree.h"
#include "core/period.h"
#include "platform/datetime.h"

namespace tarq {

// Dimension and member pairs, in the order they are written.
using Dims = std::vector<std::pair<std::string, std::string>>;

inline const TDateTime kDec31 = EncodeDate(2024, 12, 31);
inline const TDateTime kJun30 = EncodeDate(2024, 6, 30);
inline const TDateTime kJan1 = EncodeDate(2024, 1, 1);

inline TPeriod Instant(TDateTime date) {
  TPeriod period;
  period.Instant = date;
  return period;
}

inline TPeriod Duration(TDateTime start, TDateTime end) {
  TPeriod period;
  period.StartDate = start;
  period.EndDate = end;
  return period;
}

// Null when a name on the way is missing.
inline const THashNode* NodeAtPath(const THashTree& root, std::initializer_list<std::string_view> path) {
  const THashTree* tree = &root;
  const THashNode* node = nullptr;
  for (std::string_view name : path) {
    if (tree == nullptr) return nullptr;
    node = tree->FindNode(name);
    if (node == nullptr) return nullptr;
    tree = dynamic_cast<const THashTree*>(node->Payload());
  }
  return node;
}

}  // namespace tarq
