// The menu of the current period as an XML tree list with three-state check
// boxes (items holding items and forms, forms holding pages; the caption and
// the description as columns), as the dialogs that choose models show it.
#pragma once

#include <functional>

namespace tarq {

class TVXMLTreeList;
class TVXMLTreeNode;

// Gives tree the menu's rules, check boxes and columns.
void SetupMenuTree(TVXMLTreeList& tree);

// Every node, each one's children before it and siblings in order: the
// order in which the dialogs read their choices.
void WalkChildrenFirst(TVXMLTreeList& tree, const std::function<void(TVXMLTreeNode&)>& visit);

}  // namespace tarq
