/*
 * Factory overrides: a facts tree creates concept nodes, each concept's child tree is a version
 * tree, and a version tree creates version nodes.
 */
#include "core/facttrees.h"

namespace tarq {

std::unique_ptr<THashNode> TVersionTree::CreateNode() const { return std::make_unique<TVersionNode>(); }

std::unique_ptr<THashTree> TConceptNode::CreateChildTree() const {
  return std::make_unique<TVersionTree>();
}

std::unique_ptr<THashNode> TFactsTree::CreateNode() const { return std::make_unique<TConceptNode>(); }

}  // namespace tarq
