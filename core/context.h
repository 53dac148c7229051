// TContext: one XBRL context (entity, period, scenario and segment) with the
// facts written in it, its signature (the identity the instance looks
// contexts up by) and the context record that travels to the XBRL runtime.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/dimensions.h"
#include "core/facttrees.h"
#include "core/hashtree.h"
#include "core/period.h"

namespace tarq {

class TInstance;
class TStream;

// Name is the context id. The context owns its period, dimension trees,
// facts and model indexes.
class TContext : public THashNode, public IHashStreamable, public TArenaAllocated {
 public:
  TContext() = default;
  ~TContext() override;

  TInstance* Instance = nullptr;  // not owned
  // A fact of the context was written since the instance's last clean-up
  // pass; the clean-up thread reads and clears it.
  std::atomic<bool> Changed{false};
  // The context's entries under the dates and dimensions of the selection
  // index (under "*" and under its concepts) are still to be made: an
  // instance enters a new context by its signatures at once and makes the
  // rest when a search first needs them. Guarded by the instance's index
  // lock.
  bool IndexPending = false;
  // The order in which the instance added its contexts (from 1). Entries
  // made later are made in this order, so that a signature node shared by
  // several contexts ends with the last one added, as if each had been
  // entered when it was added.
  uint32_t AddedNumber = 0;
  // The identifier's scheme URI, "#" and the identifier; the contexts of a
  // filing mostly share one.
  TInternedText Entity;
  TPeriod Period;
  TDimensionsScenario Scenario{this};
  TDimensionsSegments Segment{this};
  // Concept QName -> version number -> TFact.
  TFactsTree Facts;

  // The identity of the context: two contexts with equal signatures are the
  // same context to the instance. With noEntity the entity is left out, so
  // contexts that differ only in the entity share it.
  std::string GetSignature(bool noEntity) const;

  // 0 when the model has none.
  int32_t GetModelIndex(std::string_view model) const;
  void SetModelIndex(std::string_view model, int32_t index);
  // Model name -> the context's index number in that model (IntValue); null
  // while the context has none, as the contexts of most documents.
  const TMHashTree* ModelIndexes() const { return modelIndexes_.load(std::memory_order_acquire); }

  // The context record: entity text, period, scenario tree, segment tree.
  // Loading fills those four and leaves the id, facts and model indexes
  // alone; a malformed record raises EFormatError and changes nothing.
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

 private:
  // Made on first use; owned.
  std::atomic<TMHashTree*> modelIndexes_{nullptr};
};

// The signature of a context with these parts; entity null leaves the entity
// out. Every part is escaped and the dimensions of the scenario and the
// segment are kept apart, so different contexts never share a signature
// (the entity-less form is shared on purpose by contexts that differ only in
// the entity). An empty entity differs from a left-out one.
std::string ContextSignature(const std::string* entity, const TPeriod& period,
                             const TDimensions* scenario, const TDimensions* segment);
// The entity-less form of a signature with the entity, without making it
// again: its tail from the first TAB.
std::string_view WithoutEntity(std::string_view signature);

// The contexts of an instance by id. Nodes are TContext, owned by the tree.
class TContexts : public TMHashTree {
 public:
  explicit TContexts(TInstance* instance = nullptr) : Instance(instance) {}

  TInstance* Instance;  // given to every context made here

  std::unique_ptr<THashNode> CreateNode() const override;

  TContext* FindContext(std::string_view id) const {
    return static_cast<TContext*>(FindNode(id));
  }
};

// Contexts collected by a search; entries may be null while it filters.
using TContextList = std::vector<TContext*>;

}  // namespace tarq
