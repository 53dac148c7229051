// The trees a context keeps its facts in: concept QName -> version number
// -> the fact that version wrote. Their nodes, the version trees and the
// facts are made in the instance's arena during a base load (core/arena.h),
// where an instance makes most of them.
#pragma once

#include <memory>

#include "core/arena.h"
#include "core/fact.h"
#include "core/hashtree.h"
#include "platform/object.h"

namespace tarq {

// The payload of a version's key node in a concept's version tree: the fact
// that version wrote (key 0: the base fact).
class TVersionFact : public TObject, public TArenaAllocated {
 public:
  TFact Fact;
};

// A version number's key node.
class TVersionNode : public TMHashNode, public TArenaAllocated {};

// A concept's versions: one key node per version number that wrote it.
class TVersionTree : public TMHashTree, public TArenaAllocated {
 public:
  std::unique_ptr<THashNode> CreateNode() const override;
};

// A concept of a context; its child tree is the concept's TVersionTree.
class TConceptNode : public TMHashNode, public TArenaAllocated {
 public:
  std::unique_ptr<THashTree> CreateChildTree() const override;
};

// A context's concepts.
class TFactsTree : public TMHashTree {
 public:
  std::unique_ptr<THashNode> CreateNode() const override;
};

static_assert(alignof(TVersionFact) <= 8 && alignof(TVersionNode) <= 8 &&
              alignof(TVersionTree) <= 8 && alignof(TConceptNode) <= 8);

}  // namespace tarq
