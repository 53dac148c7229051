#include "core/instance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "core/words.h"
#include "core/xbrlnamespaces.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kKeepModelKey = ":::";

THashTree* VersionTree(const THashNode* conceptNode) {
  return conceptNode != nullptr ? dynamic_cast<THashTree*>(conceptNode->Payload()) : nullptr;
}

TFact* FactOf(const THashNode* entry) {
  auto* payload = entry != nullptr ? dynamic_cast<TVersionFact*>(entry->Payload()) : nullptr;
  return payload != nullptr ? &payload->Fact : nullptr;
}

// The written mark of a concept node. Writers on several threads set it and
// the clean-up pass clears it, so it is only ever touched atomically.
std::atomic_ref<int32_t> WrittenMark(THashNode& conceptNode) {
  return std::atomic_ref<int32_t>(conceptNode.IntValue);
}

// The fact the version (snapshot) sees for a concept: its own entry when it
// has one, else the entry of the greatest number the snapshot holds.
TFact* VisibleFact(const THashNode& conceptNode, const THashTree& snapshot) {
  const THashTree* versions = VersionTree(&conceptNode);
  if (versions == nullptr) return nullptr;
  if (const THashNode* own = versions->FindKey(static_cast<TKey>(snapshot.Tag))) return FactOf(own);
  TFact* found = nullptr;
  versions->ForEach([&](THashNode& entry, bool& proceed) {
    if (snapshot.FindKey(entry.Key) != nullptr) {
      found = FactOf(&entry);
      proceed = false;
    }
  });
  return found;
}

bool UnitMatches(const TFact& fact, std::string_view unitRef) {
  return unitRef.empty() || fact.GetUnitRef() == unitRef;
}

}  // namespace

// Holds the busy flag for one operation; waits for it as the version
// operations do.
class TInstance::TBusyHold {
 public:
  TBusyHold(TInstance& instance, int32_t owner) : instance_(instance) { instance_.TakeBusy(owner); }
  ~TBusyHold() { instance_.ReleaseBusy(); }
  TBusyHold(const TBusyHold&) = delete;
  TBusyHold& operator=(const TBusyHold&) = delete;

 private:
  TInstance& instance_;
};

TInstance::TInstance() {
  ClearUnderBusy();
  // Last, so that the pass never sees a half-built instance.
  thread_ = std::thread([this] { Execute(); });
}

TInstance::~TInstance() {
  destroying_ = true;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Clear();
}

// ---------------------------------------------------------------------------
// The busy flag

void TInstance::TakeBusy(int32_t owner) {
  while (!TryTakeBusy(owner)) std::this_thread::sleep_for(1ms);
}

bool TInstance::TryTakeBusy(int32_t owner) {
  int32_t expected = kFree;
  return busy_.compare_exchange_strong(expected, owner);
}

void TInstance::ReleaseBusy() { busy_.store(kFree); }

// ---------------------------------------------------------------------------
// Whole instance

void TInstance::Clear() {
  TBusyHold busy(*this, kVersionOperation);
  ClearUnderBusy();
}

void TInstance::ClearUnderBusy() {
  changed_ = false;
  Namespaces.Clear();
  Units.Clear();
  {
    std::lock_guard<std::mutex> contexts(contextsMutex_);
    std::unique_lock<std::shared_mutex> index(indexMutex_);
    // The index refers to the contexts, so it goes first.
    index_.Clear();
    pendingContexts_.clear();
    pendingIndex_.Clear();
    indexPending_ = false;
    Contexts.Clear();
    contextsAdded_ = 0;
    // Nothing made in the arena is left.
    arena_.Release();
  }
  committed_.Clear();
  versions_.Clear();
  factCount_ = 0;
  if (!destroying_) {
    AddNamespace("link", kLinkbaseNamespace);
    AddNamespace("xbrli", kInstanceNamespace);
    AddNamespace("xbrldi", kDimensionsInstanceNamespace);
    AddNamespace("xlink", kXLinkNamespace);
    AddNamespace("tarq", kMakerNamespace);
  }
  committed_.FindOrAddKey(0);
}

void TInstance::AddNamespace(std::string_view prefix, std::string_view uri) {
  Namespaces.SetValue(prefix, uri);
}

void TInstance::AddUnit(std::string_view id, std::string_view measure) { Units.SetValue(id, measure); }

void TInstance::SetInfoOption(std::string_view infoId, std::string_view optionId,
                              std::string_view value) {
  InfoOptions.FindOrAdd(infoId)->GetChildren()->SetValue(optionId, value);
}

TDateTime TInstance::GetReportDate() const {
  THashTree counts;
  Contexts.ForEach([&](THashNode& node, bool&) {
    const TPeriod& period = static_cast<const TContext&>(node).Period;
    for (TDateTime date : {period.Instant, period.EndDate})
      if (date != 0) ++counts.FindOrAdd(DateToDotText(date))->IntValue;
  });
  std::string best;
  int32_t bestCount = 0;
  counts.ForEach([&](THashNode& node, bool&) {
    if (node.IntValue > bestCount) {
      best = node.GetName();
      bestCount = node.IntValue;
    }
  });
  // No dated context leaves no text, which is no date.
  return StrToDate(best);
}

// ---------------------------------------------------------------------------
// Versions

int32_t TInstance::BeginReadVersion() { return BeginVersion(false); }
int32_t TInstance::BeginWriteVersion() { return BeginVersion(true); }

int32_t TInstance::BeginVersion(bool write) {
  TBusyHold busy(*this, kVersionOperation);
  const int32_t number = versionCounter_.fetch_add(1) + 1;
  auto snapshot = std::make_unique<THashTree>();
  snapshot->Tag = number;
  snapshot->Assign(&committed_);
  if (write) snapshot->FindOrAddKey(static_cast<TKey>(number));
  versions_.SetKeyObject(static_cast<TKey>(number), std::move(snapshot));
  return number;
}

void TInstance::EndReadVersion(int32_t version) { EndVersion(version, false); }
void TInstance::EndWriteVersion(int32_t version) { EndVersion(version, true); }

void TInstance::EndVersion(int32_t version, bool commit) {
  if (version == 0) return;
  TBusyHold busy(*this, kVersionOperation);
  // Only an open version commits: the number of one that was abandoned or
  // dropped by Clear must never make its entries visible.
  if (commit && versions_.FindKey(static_cast<TKey>(version)) != nullptr)
    committed_.FindOrAddKey(static_cast<TKey>(version));
  versions_.DeleteKey(static_cast<TKey>(version));
}

void TInstance::DropVersion(int32_t version) {
  if (version != 0) versions_.DeleteKey(static_cast<TKey>(version));
}

const THashTree* TInstance::GetVersion(int32_t version) const {
  if (version == 0) return nullptr;
  return dynamic_cast<const THashTree*>(versions_.GetKeyObject(static_cast<TKey>(version)));
}

// ---------------------------------------------------------------------------
// Contexts and facts

std::string TInstance::NextFreeContextId() {
  int32_t number = nextContextNumber_.load();
  std::string id;
  for (;; ++number) {
    id = std::string("A").append(IntToStr(number));
    if (Contexts.FindNode(id) == nullptr) break;
  }
  nextContextNumber_ = number + 1;
  return id;
}

namespace {

void StoreModelIndexes(const THashTree* modelIndexes, TContext& context) {
  if (modelIndexes != nullptr)
    modelIndexes->ForEach([&](THashNode& pair, bool&) {
      context.SetModelIndex(pair.GetName(), pair.IntValue);
    });
}

}  // namespace

TContext* TInstance::FindBySignature(const std::string& signature) const {
  std::shared_lock<std::shared_mutex> index(indexMutex_);
  const int pending = pendingIndex_.Find(
      signature, [this](size_t position) { return pendingContexts_[position]->GetSignature(false); });
  if (pending >= 0) return pendingContexts_[static_cast<size_t>(pending)];
  return index_.FindSignature(signature);
}

TContext* TInstance::FindOrAddContext(const std::string& entity, const TPeriod& period,
                                      const THashTree* modelIndexes, std::string_view id,
                                      const TDimensions* segment, const TDimensions* scenario) {
  const std::string signature = ContextSignature(&entity, period, scenario, segment);
  std::lock_guard<std::mutex> lock(contextsMutex_);
  TContext* context = FindBySignature(signature);
  if (context == nullptr) {
    // Built whole before it is entered, so that a search on another thread
    // never meets a context without its parts.
    std::unique_ptr<THashNode> node = Contexts.CreateNode();
    auto* made = static_cast<TContext*>(node.get());
    made->Entity = entity;
    made->Period = period;
    made->Scenario.Assign(scenario);
    made->Segment.Assign(segment);
    context = InsertContext(std::move(node), id, signature);
  }
  StoreModelIndexes(modelIndexes, *context);
  return context;
}

TContext* TInstance::FindOrAdoptContext(std::unique_ptr<TContext>& made, std::string_view id) {
  const std::string signature = made->GetSignature(false);
  std::lock_guard<std::mutex> lock(contextsMutex_);
  if (TContext* found = FindBySignature(signature)) {
    StoreModelIndexes(made->ModelIndexes(), *found);
    return found;
  }
  made->Instance = this;
  return InsertContext(std::unique_ptr<THashNode>(made.release()), id, signature);
}

// The signature goes to the index with the context's other entries; until
// then the pending signatures find it.
TContext* TInstance::InsertContext(std::unique_ptr<THashNode> node, std::string_view id,
                                   std::string_view signature) {
  auto* context = static_cast<TContext*>(node.get());
  AddToContexts(node, id);
  std::unique_lock<std::shared_mutex> index(indexMutex_);
  pendingIndex_.Add(signature, pendingContexts_.size());
  pendingContexts_.push_back(context);
  indexPending_ = true;
  return context;
}

void TInstance::AddToContexts(std::unique_ptr<THashNode>& node, std::string_view id) {
  auto* context = static_cast<TContext*>(node.get());
  context->IndexPending = true;
  context->AddedNumber = ++contextsAdded_;
  // A node is keyed when it is inserted and never again, so a name given
  // after a refused insertion needs its key cleared to be keyed afresh.
  bool inserted = false;
  if (!id.empty()) {
    // A context the reader built is named by its id already.
    if (context->GetName() != id) context->SetName(id);
    context->Key = 0;
    inserted = Contexts.InsertNode(node);
  }
  // Only code that fills Contexts by hand can take a generated id meanwhile.
  while (!inserted) {
    context->SetName(NextFreeContextId());
    context->Key = 0;
    inserted = Contexts.InsertNode(node);
  }
}

TFact* TInstance::GetFact(int32_t version, std::string_view contextId, bool create,
                          std::string_view conceptName) {
  const THashTree* snapshot = GetVersion(version);
  if (snapshot == nullptr || contextId.empty()) return nullptr;
  TContext* context = FindContext(contextId);
  if (context == nullptr) return nullptr;
  if (create) return WriteEntry(*context, conceptName, version);
  const THashNode* conceptNode = context->Facts.FindNode(conceptName);
  return conceptNode != nullptr ? VisibleFact(*conceptNode, *snapshot) : nullptr;
}

// Only the version's own entry is written: committed entries are never
// copied, so readers of older versions keep what they saw.
TFact* TInstance::WriteEntry(TContext& context, std::string_view conceptName, int32_t version) {
  THashNode* conceptNode = context.Facts.FindNode(conceptName);
  if (conceptNode == nullptr) {
    // The node first: entries made meanwhile from the context's concepts
    // then include it, and the context is entered under it either way.
    conceptNode = context.Facts.FindOrAdd(conceptName);
    EnterConcept(context, conceptNode->GetName());
  }
  THashNode* entry = conceptNode->GetChildren()->FindOrAddKey(static_cast<TKey>(version));
  TFact* fact = FactOf(entry);
  if (fact == nullptr) fact = StoreNewFact(*entry, context, conceptNode->Name);
  WrittenMark(*conceptNode).store(1);
  context.Changed = true;
  changed_ = true;
  return fact;
}

TFact* TInstance::StoreNewFact(THashNode& entry, const TContext& context,
                               TInternHandle conceptName) {
  auto made = std::make_unique<TVersionFact>();
  made->Fact.ContextRef = context.Name;
  made->Fact.Concept = conceptName;
  TFact* fact = &made->Fact;
  entry.SetPayload(std::move(made));
  ++factCount_;
  return fact;
}

TFact* TInstance::SetFact(int32_t version, std::string_view contextId, std::string_view modelKey,
                          std::string_view decimals, std::string_view unitRef,
                          std::string_view value, std::string_view conceptName) {
  TFact* fact = GetFact(version, contextId, true, conceptName);
  if (fact == nullptr) return nullptr;
  fact->SetValue(value);
  if (!unitRef.empty()) fact->SetUnitRef(unitRef);
  if (!decimals.empty()) fact->SetDecimals(decimals);
  if (modelKey != kKeepModelKey && modelKey != fact->ModelKey) fact->ModelKey = modelKey;
  return fact;
}

void TInstance::GetContextFacts(int32_t version, std::string_view contextId, TFactsList& list,
                                std::string_view unitRef) const {
  const THashTree* snapshot = GetVersion(version);
  if (snapshot == nullptr || contextId.empty()) return;
  const TContext* context = FindContext(contextId);
  if (context == nullptr) return;
  context->Facts.ForEach([&](THashNode& conceptNode, bool&) {
    TFact* fact = VisibleFact(conceptNode, *snapshot);
    if (fact != nullptr && UnitMatches(*fact, unitRef)) list.Add(fact);
  });
}

TFact* TInstance::AddBaseFact(std::string_view contextId, std::string_view conceptName) {
  TContext* context = FindContext(contextId);
  return context != nullptr
             ? AddBaseFact(*context, InternString(conceptName), THashTree::KeyOf(conceptName))
             : nullptr;
}

// The concept's node is built whole (its version tree with the base entry
// and the fact) and then inserted, which is also the test for a repeated
// concept. The index is left alone: the end of the base load has every
// context's entries made afresh when they are first needed, concepts
// included.
TFact* TInstance::AddBaseFact(TContext& context, TInternHandle conceptName, TKey conceptKey) {
  // The arena serves one thread; other threads adding base facts meanwhile
  // use the heap. Only the four objects below go there: they live in the
  // instance's own trees, which a Clear empties before the arena goes.
  std::optional<TArena::TScope> arena(std::in_place, BaseLoadArena());
  std::unique_ptr<THashNode> node = context.Facts.CreateNode();
  node->Name = conceptName;
  node->Key = conceptKey;
  std::unique_ptr<THashTree> versions = node->CreateChildTree();
  std::unique_ptr<THashNode> entry = versions->CreateNode();
  THashNode* base = entry.get();
  versions->InsertNode(entry);
  auto made = std::make_unique<TVersionFact>();
  TFact* fact = &made->Fact;
  fact->ContextRef = context.Name;
  fact->Concept = conceptName;
  base->SetPayload(std::move(made));
  node->SetPayload(std::move(versions));
  arena.reset();
  if (!context.Facts.InsertNode(node)) return nullptr;
  ++factCount_;
  return fact;
}

TArena* TInstance::BaseLoadArena() {
  return arenaThread_.load(std::memory_order_relaxed) == CurrentThreadTag() ? &arena_ : nullptr;
}

TInstance::TBaseLoad::TBaseLoad(TInstance& instance) : instance_(instance) {
  instance_.TakeBusy(kVersionOperation);
  try {
    instance_.ClearUnderBusy();
  } catch (...) {
    instance_.ReleaseBusy();
    throw;
  }
  instance_.arenaThread_ = CurrentThreadTag();
}

TInstance::TBaseLoad::~TBaseLoad() {
  instance_.arenaThread_ = 0;
  {
    // Contexts of the load are still to be entered, but a search that ran
    // during the load (outside any version) may have entered some before
    // all their facts were there: those are entered again.
    std::unique_lock<std::shared_mutex> index(instance_.indexMutex_);
    instance_.Contexts.ForEach([](THashNode& node, bool&) { static_cast<TContext&>(node).IndexPending = true; });
    instance_.indexPending_ = instance_.Contexts.Count() != 0;
  }
  instance_.changed_ = false;
  instance_.ReleaseBusy();
}

// ---------------------------------------------------------------------------
// Selection index

void TInstance::EnsureIndex() const {
  if (!indexPending_.load(std::memory_order_acquire)) return;
  std::unique_lock<std::shared_mutex> index(indexMutex_);
  MakePendingEntries();
}

// Entering the same entry twice changes nothing, so a pass that a failure
// cut short is simply run again.
void TInstance::MakePendingEntries() const {
  if (!indexPending_) return;
  // Kept in the order the contexts were added.
  for (TContext* context : pendingContexts_) index_.EnterSignature(*context, context->GetSignature(false));
  pendingContexts_.clear();
  pendingIndex_.Clear();
  THashNodesList nodes;
  Contexts.GetNodeList(nodes);
  std::vector<TContext*> pending;
  for (THashNode* node : nodes)
    if (static_cast<TContext*>(node)->IndexPending) pending.push_back(static_cast<TContext*>(node));
  std::sort(pending.begin(), pending.end(),
            [](const TContext* a, const TContext* b) { return a->AddedNumber < b->AddedNumber; });
  index_.AddEntries(pending);
  for (TContext* context : pending) context->IndexPending = false;
  indexPending_ = false;
}

const TSelectionIndex& TInstance::Index() const {
  EnsureIndex();
  return index_;
}

void TInstance::EnterConcept(TContext& context, std::string_view conceptName) {
  std::unique_lock<std::shared_mutex> index(indexMutex_);
  if (!context.IndexPending) index_.AddToIndex(context, conceptName);
}

// Changes go to an index whose pending entries are made first, so that
// the index ends as if every entry had been made when its context was added.
void TInstance::AddToIndex(TContext& context, std::string_view root) {
  std::unique_lock<std::shared_mutex> index(indexMutex_);
  MakePendingEntries();
  index_.AddToIndex(context, root);
}

void TInstance::RemoveFromIndex(TContext& context, std::string_view root) {
  if (destroying_) return;
  std::unique_lock<std::shared_mutex> index(indexMutex_);
  MakePendingEntries();
  index_.RemoveFromIndex(context, root);
}

void TInstance::FindContexts(TContextList& list, const std::string& entity,
                             const TStringList* concepts, bool partial, const TDimensions* segment,
                             const TDimensions* scenario, const TPeriod* period) const {
  EnsureIndex();
  std::shared_lock<std::shared_mutex> index(indexMutex_);
  index_.FindContexts(list, entity, concepts, partial, segment, scenario, period);
}

void TInstance::FindFacts(int32_t version, TFactsList& list, const TStringList* concepts,
                          bool partial, std::string_view unitRef, const TDimensions* segment,
                          const TDimensions* scenario, const TPeriod* period,
                          const std::string& entity, std::string_view conceptName) const {
  const THashTree* snapshot = GetVersion(version);
  if (snapshot == nullptr) return;
  const bool oneConcept = !conceptName.empty() && conceptName != TSelectionIndex::kAll;
  TStringList single;
  if (oneConcept) single.Add(std::string(conceptName));
  TContextList contexts;
  FindContexts(contexts, entity, oneConcept ? &single : concepts, partial, segment, scenario, period);

  auto append = [&](const TContext& context, std::string_view name) {
    const THashNode* conceptNode = context.Facts.FindNode(name);
    TFact* fact = conceptNode != nullptr ? VisibleFact(*conceptNode, *snapshot) : nullptr;
    if (fact != nullptr && UnitMatches(*fact, unitRef)) list.Add(fact);
  };
  for (const TContext* context : contexts) {
    if (oneConcept) {
      append(*context, conceptName);
    } else if (concepts != nullptr) {
      for (int i = 0; i < concepts->Count(); ++i) append(*context, concepts->Strings(i));
    } else {
      GetContextFacts(version, context->GetName(), list, unitRef);
    }
  }
}

// ---------------------------------------------------------------------------
// Clean-up

bool TInstance::CleanUp() {
  TBusyHold busy(*this, kCleanUpPass);
  return MergeUnderBusy();
}

void TInstance::Execute() {
  auto last = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(wakeMutex_);
  while (!terminated_) {
    // Destruction wakes the wait at once; otherwise it runs out after 10 ms.
    if (wake_.wait_for(lock, 10ms, [this] { return terminated_; })) break;
    if (std::chrono::steady_clock::now() - last < 1s) continue;
    lock.unlock();
    // One try: while a version operation holds the flag the pass skips its
    // turn rather than delay the operation.
    if (TryTakeBusy(kCleanUpPass)) {
      try {
        MergeUnderBusy();
      } catch (...) {
        // Out of memory half way: what was merged stays merged, the rest is
        // left for the next pass.
      }
      ReleaseBusy();
    }
    last = std::chrono::steady_clock::now();
    lock.lock();
  }
}

bool TInstance::MergeUnderBusy() {
  // Merging under an open version would take away entries its snapshot
  // still refers to.
  if (!changed_ || versions_.Count() != 0) return false;
  changed_ = false;
  std::lock_guard<std::mutex> lock(contextsMutex_);
  THashNodesList contexts;
  Contexts.GetNodeList(contexts);
  for (THashNode* node : contexts) {
    auto* context = static_cast<TContext*>(node);
    if (context->Changed.exchange(false)) MergeContext(*context);
  }
  for (THashNode* node : contexts) {
    auto* context = static_cast<TContext*>(node);
    if (context->Facts.Count() != 0) continue;
    RemoveFromIndex(*context, TSelectionIndex::kAll);
    Contexts.Delete(context->GetName());
    // Freed ids are handed out again.
    nextContextNumber_ = 1;
  }
  committed_.Clear();
  committed_.FindOrAddKey(0);
  return true;
}

void TInstance::MergeContext(TContext& context) {
  THashNodesList concepts;
  context.Facts.GetNodeList(concepts);
  for (THashNode* conceptNode : concepts)
    if (WrittenMark(*conceptNode).exchange(0) != 0) MergeConcept(*conceptNode);
  // A concept left with a single entry and no base fact holds nothing anyone
  // can see: the entry of a version that was never committed, or none.
  for (THashNode* conceptNode : concepts) {
    const THashTree* versions = VersionTree(conceptNode);
    if (versions != nullptr && (versions->Count() >= 2 || FactOf(versions->FindKey(0)) != nullptr))
      continue;
    const std::string& name = conceptNode->GetName();
    RemoveFromIndex(context, name);
    context.Facts.Delete(name);
  }
}

// The newest committed entry becomes the base fact and every other committed
// entry goes; entries of versions never committed stay, seen by nobody.
void TInstance::MergeConcept(THashNode& conceptNode) {
  THashTree* versions = VersionTree(&conceptNode);
  if (versions == nullptr) return;
  THashNode* newest = nullptr;
  versions->ForEach([&](THashNode& entry, bool& proceed) {
    if (committed_.FindKey(entry.Key) != nullptr) {
      newest = &entry;
      proceed = false;
    }
  });
  if (newest == nullptr || newest->Key == 0) return;
  std::unique_ptr<TObject> fact = newest->SetPayload(nullptr);
  THashNodesList committed;
  committed_.GetNodeList(committed);
  for (const THashNode* key : committed) versions->DeleteKey(key->Key);
  versions->FindOrAddKey(0)->SetPayload(std::move(fact));
}

}  // namespace tarq
