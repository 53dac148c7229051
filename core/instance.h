// TInstance: the in-memory XBRL instance through which every fact passes
// between the XBRL runtime and the report grids. It holds contexts, units,
// namespaces, info options and facts; facts are kept per numbered version so
// that readers and writers on several threads each see a stable set, and a
// clean-up thread that lives as long as the instance merges committed
// versions back into the base and drops what became empty.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/arena.h"
#include "core/context.h"
#include "core/fact.h"
#include "core/hashtree.h"
#include "core/period.h"
#include "core/selindex.h"
#include "core/textindex.h"
#include "platform/datetime.h"
#include "platform/object.h"

namespace tarq {

class TDimensions;
class TStream;
class TStringList;

// Unit id -> measure QName (value); prefix -> namespace URI (value).
using TUnitTree = TMHashTree;
using TNamespaceTree = TMHashTree;

// Facts live in the contexts: TContext::Facts has one node per concept QName
// whose boolean (IntValue) marks it written since the last clean-up pass and
// whose child tree has one key node per version number that wrote it, with
// that version's TVersionFact as payload.
//
// A version snapshot is a plain THashTree whose Tag is the version number and
// whose key nodes are the versions it may see: the committed set when it
// opened, plus its own number for a write version. A version sees, for a
// concept of a context, the fact under its own number when there is one,
// else the fact under the greatest number its snapshot holds.
//
// Threads: every query runs inside an open version and every fill inside an
// open write version (use TReadVersion and TWriteVersion, which cannot leave
// a version open). The clean-up pass runs only while no version is open and
// never at the same time as opening or closing a version, Clear or a base
// load. Contexts may be added from several threads at once. Facts in a
// TFactsList filled by a query belong to the instance and are valid only
// while the query's version is open.
class TInstance {
 private:
  // Where a base load makes the nodes and facts of its concepts (and its
  // reader the contexts with their dimensions); released
  // when the instance is cleared. First, so that it outlives every tree.
  TArena arena_;
  // The thread of the base load under way (CurrentThreadTag), 0 when none:
  // only its calls use the arena.
  std::atomic<uint32_t> arenaThread_{0};

 public:
  // Builds the trees, clears, and starts the clean-up thread last.
  TInstance();
  // Stops the clean-up thread at once (it is never waited out of a sleep)
  // and frees everything.
  ~TInstance();
  TInstance(const TInstance&) = delete;
  TInstance& operator=(const TInstance&) = delete;

  // ---- Whole instance ----

  // Empties the namespaces, units, contexts with their facts, the committed
  // set, the selection index and the open versions; declares the default
  // namespaces (link, xbrli, xbrldi, xlink, tarq, in that order) again.
  // Keeps the info options, SchemaRef, the version counter and the next
  // context number. Waits for a running clean-up pass to end first.
  void Clear();

  // Set the node Prefix or Id to that value, adding it when absent.
  void AddNamespace(std::string_view prefix, std::string_view uri);
  void AddUnit(std::string_view id, std::string_view measure);
  // Sets option optionId of info infoId, adding both when absent.
  void SetInfoOption(std::string_view infoId, std::string_view optionId, std::string_view value);

  // The date most contexts use as instant or end date; ties go to the date
  // first met in the walk order of their dd.mm.yyyy texts. Raises
  // EConvertError when no context has an instant or end date.
  TDateTime GetReportDate() const;

  // Facts made since the instance was last cleared: the base facts of a
  // load and each version's first write of a concept in a context. After a
  // load into the base it tells whether facts arrived.
  int64_t FactCount() const { return factCount_.load(); }

  // ---- Instance XML (defined with the instance XML reader and writer) ----

  // Version 0 clears the instance, stores the facts read as base facts and
  // leaves it unchanged (as a TBaseLoad); another version is an open write
  // version that every fact read is written under. Returns the problems the
  // reader found in the document, among them every fact it could not keep
  // (empty for a document read whole and without loss). Raises EXmlError
  // for a document that does not parse to its end.
  // prefixes, when given, are the prefixes names take for their namespaces
  // ("prefix=URI" lines; TXBRLReader::OwnPrefixes).
  std::vector<std::string> LoadFromStream(TStream& stream, int32_t version,
                                          const TStringList* prefixes = nullptr);
  // Writes what version sees: filter (null for all) names the contexts and,
  // in each context node's child tree, the concepts to write; schemaHref,
  // when not empty, replaces SchemaRef.
  void SaveToStream(int32_t version, TStream& stream, const THashTree* filter,
                    const std::string& comment, bool shortTexts, bool extended,
                    const std::string& schemaHref);

  // ---- Versions ----
  // Prefer TReadVersion and TWriteVersion to calling these by hand: one
  // version left open stops merging for good.

  // Open a version that sees the committed facts as they are now (a write
  // version also sees what it writes); return its number, from 1 up.
  int32_t BeginReadVersion();
  int32_t BeginWriteVersion();
  // Close a version; 0 and numbers that are not open do nothing.
  // EndWriteVersion commits first: versions opened afterwards see its facts.
  void EndReadVersion(int32_t version);
  void EndWriteVersion(int32_t version);
  // Abandons a version like EndReadVersion without waiting for the busy
  // flag (a write version after a failed save).
  void DropVersion(int32_t version);
  // The snapshot of an open version, or null.
  const THashTree* GetVersion(int32_t version) const;
  bool VersionExists(int32_t version) const { return GetVersion(version) != nullptr; }

  // ---- Contexts and facts ----

  TContext* FindContext(std::string_view id) const { return Contexts.FindContext(id); }
  // The context with the signature of these parts, or a new one with copies
  // of them, entered in the selection index. A new context is named id, or
  // the first free "A" + n from the next context number on when id is empty
  // or already names a context. Each pair of modelIndexes (name, IntValue),
  // when given, is stored in the context returned.
  TContext* FindOrAddContext(const std::string& entity, const TPeriod& period,
                             const THashTree* modelIndexes, std::string_view id,
                             const TDimensions* segment, const TDimensions* scenario);
  // FindOrAddContext for a context built whole by the caller (its entity,
  // period, dimensions and model indexes): when the instance has none with
  // its signature, made itself becomes the new context (the instance takes
  // it over) rather than a copy of it; otherwise made stays with the caller
  // and its model indexes are stored in the context found.
  TContext* FindOrAdoptContext(std::unique_ptr<TContext>& made, std::string_view id);

  // The fact of conceptName in the context as version sees it, or null.
  // With create, the version's own entry, made empty when absent (and the
  // concept marked written). Null for a version that is not open, an empty or
  // unknown context id, or (reading) an unknown concept.
  TFact* GetFact(int32_t version, std::string_view contextId, bool create,
                 std::string_view conceptName);
  // Writes the fact under version and returns it (null as for GetFact). The
  // value is always set; unitRef and decimals only when not empty; modelKey
  // unless it is ":::" (an empty one clears the key). A version's first
  // write makes a fresh fact, so pass unit and decimals again to keep them.
  TFact* SetFact(int32_t version, std::string_view contextId, std::string_view modelKey,
                 std::string_view decimals, std::string_view unitRef, std::string_view value,
                 std::string_view conceptName);
  // Appends the fact version sees for every concept of the context, in the
  // descending walk order of its concepts; only facts of unitRef when that is
  // not empty.
  void GetContextFacts(int32_t version, std::string_view contextId, TFactsList& list,
                       std::string_view unitRef) const;

  // ---- Selection index ----
  //
  // A new context is found by its signature at once (FindOrAddContext needs
  // that); its signature nodes and its entries under dates, dimensions and
  // concepts are made, for all new contexts in the order they were added,
  // when a search, Index() or a change of the index first needs them. A
  // load that is never searched never pays for them.

  // Enter a context under root (a concept QName, or "*" for the context and
  // all its concepts), or remove it; removing does nothing while the
  // instance is being destroyed.
  void AddToIndex(TContext& context, std::string_view root);
  void RemoveFromIndex(TContext& context, std::string_view root);
  // See TSelectionIndex::FindContexts.
  void FindContexts(TContextList& list, const std::string& entity, const TStringList* concepts,
                    bool partial, const TDimensions* segment, const TDimensions* scenario,
                    const TPeriod* period) const;
  // Appends the facts version sees in the contexts that match: of
  // conceptName when it is neither empty nor "*", else of each of concepts in list order
  // when given, else of every concept; only facts of unitRef when that is not
  // empty. entity empty and period null match any.
  void FindFacts(int32_t version, TFactsList& list, const TStringList* concepts, bool partial,
                 std::string_view unitRef, const TDimensions* segment,
                 const TDimensions* scenario, const TPeriod* period, const std::string& entity,
                 std::string_view conceptName) const;

  // ---- Clean-up ----

  // Runs the pass the clean-up thread runs once a second, now: when facts
  // were written and no version is open, merges every concept's committed
  // entries into its base fact, drops concepts left without a fact and
  // contexts left without concepts, and resets the committed set to {0}.
  // Waits for the busy flag. True when it merged.
  bool CleanUp();

  // ---- State ----

  TContexts Contexts{this};
  TUnitTree Units;
  TNamespaceTree Namespaces;
  // Info id -> child tree of option id -> value.
  TMHashTree InfoOptions;
  // The href of the schema reference; set by the owner before writing.
  std::string SchemaRef;

  // The last version number handed out.
  int32_t VersionCounter() const { return versionCounter_.load(); }
  // One key node per version whose facts count as committed; 0 always.
  const TMHashTree& Committed() const { return committed_; }
  // A fact was written under a version since the last clean-up pass.
  bool Changed() const { return changed_.load(); }
  // The first number tried for a generated context id.
  int32_t NextContextNumber() const { return nextContextNumber_.load(); }
  // The selection index with every entry made.
  const TSelectionIndex& Index() const;

  // A load into the base: clears the instance and keeps the clean-up pass
  // away until it ends, then marks the instance unchanged. Only AddBaseFact
  // and the operations that take no busy flag (contexts, namespaces, units,
  // info options) may run meanwhile; opening a version or Clear would wait
  // for ever.
  class TBaseLoad {
   public:
    explicit TBaseLoad(TInstance& instance);
    ~TBaseLoad();
    TBaseLoad(const TBaseLoad&) = delete;
    TBaseLoad& operator=(const TBaseLoad&) = delete;

   private:
    TInstance& instance_;
  };

  // Inside a TBaseLoad: a new base fact of conceptName in the context, entered
  // in the selection index under the concept. Null when the context is
  // unknown or already holds the concept.
  TFact* AddBaseFact(std::string_view contextId, std::string_view conceptName);
  // conceptKey: THashTree::KeyOf of the name, which a caller adding many
  // facts of one concept works out once.
  TFact* AddBaseFact(TContext& context, TInternHandle conceptName, TKey conceptKey);
  // Inside a TBaseLoad, on its thread: the arena the load's contexts and
  // their dimensions may be made in (under a TArena::TScope), which goes
  // when the instance is cleared, so nothing made there may outlive that.
  // Null on any other thread or outside a base load.
  TArena* BaseLoadArena();

 private:
  // Owners of the busy flag.
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kVersionOperation = 1;
  static constexpr int32_t kCleanUpPass = -1;

  class TBusyHold;

  void TakeBusy(int32_t owner);
  bool TryTakeBusy(int32_t owner);
  void ReleaseBusy();
  int32_t BeginVersion(bool write);
  void EndVersion(int32_t version, bool commit);
  void ClearUnderBusy();
  std::string NextFreeContextId();
  // Inserts a new context named id (or a generated id) and keeps its
  // signature among the pending ones; under contextsMutex_.
  TContext* InsertContext(std::unique_ptr<THashNode> node, std::string_view id, std::string_view signature);
  // Names the context and inserts it; node is empty afterwards, or keeps the
  // context when this raises. Under contextsMutex_.
  void AddToContexts(std::unique_ptr<THashNode>& node, std::string_view id);
  TContext* FindBySignature(const std::string& signature) const;
  TFact* WriteEntry(TContext& context, std::string_view conceptName, int32_t version);
  // A new empty fact of the concept in the context, made the entry's payload.
  TFact* StoreNewFact(THashNode& entry, const TContext& context, TInternHandle conceptName);
  // Enters the context under a concept it now has facts of, unless its
  // entries are still to be made (they will include the concept).
  void EnterConcept(TContext& context, std::string_view conceptName);
  // Makes the entries of every context whose entries are still to be made.
  void EnsureIndex() const;
  void MakePendingEntries() const;  // under the exclusive index hold
  bool MergeUnderBusy();
  void MergeContext(TContext& context);
  void MergeConcept(THashNode& conceptNode);
  // The clean-up thread.
  void Execute();

  std::atomic<int32_t> busy_{kFree};
  std::atomic<bool> destroying_{false};
  std::atomic<int32_t> versionCounter_{0};
  TMHashTree versions_;
  TMHashTree committed_;
  // Searches are const but may have to make pending entries first.
  mutable TSelectionIndex index_{Contexts};
  // Some context's entries are still to be made. Set and cleared under the
  // exclusive index hold; read without it to skip taking it.
  mutable std::atomic<bool> indexPending_{false};
  // The contexts added since the index was last completed, in the order
  // they were added, found by their signatures (with the entity) until
  // then; under the index hold. A signature is made again where its hash
  // matches rather than kept: a base load adds a context for every few
  // facts, and the texts would outweigh the facts.
  mutable std::deque<TContext*> pendingContexts_;
  mutable TTextIndex pendingIndex_;
  std::atomic<bool> changed_{false};
  std::atomic<int32_t> nextContextNumber_{1};
  std::atomic<int64_t> factCount_{0};

  // Adding a context (id choice, signature lookup, insertion) is one step
  // for concurrent writers and for the pass that removes contexts.
  std::mutex contextsMutex_;
  // Contexts added since the contexts were last cleared; under
  // contextsMutex_. No instance holds 2^32 contexts at once.
  uint32_t contextsAdded_ = 0;
  // The index's counters and nodes change under the exclusive hold; searches
  // take the shared one.
  mutable std::shared_mutex indexMutex_;

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

// An open read version for the life of the guard.
class TReadVersion {
 public:
  explicit TReadVersion(TInstance& instance)
      : instance_(instance), number_(instance.BeginReadVersion()) {}
  ~TReadVersion() { instance_.EndReadVersion(number_); }
  TReadVersion(const TReadVersion&) = delete;
  TReadVersion& operator=(const TReadVersion&) = delete;

  int32_t Number() const { return number_; }

 private:
  TInstance& instance_;
  const int32_t number_;
};

// An open write version for the life of the guard. Commit makes its facts
// visible to versions opened afterwards; a guard that ends without Commit
// (an error on the way) abandons them, and nobody else ever sees them.
class TWriteVersion {
 public:
  explicit TWriteVersion(TInstance& instance)
      : instance_(instance), number_(instance.BeginWriteVersion()) {}
  ~TWriteVersion() { instance_.EndReadVersion(number_); }
  TWriteVersion(const TWriteVersion&) = delete;
  TWriteVersion& operator=(const TWriteVersion&) = delete;

  // The version number; 0 once committed or dropped.
  int32_t Number() const { return number_; }
  void Commit() {
    instance_.EndWriteVersion(number_);
    number_ = 0;
  }
  // Abandons the version without waiting for the busy flag.
  void Drop() {
    instance_.DropVersion(number_);
    number_ = 0;
  }

 private:
  TInstance& instance_;
  int32_t number_;
};

}  // namespace tarq
