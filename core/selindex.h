// The selection index of an instance's contexts and the context search over
// it. A report grid asks, cell by cell, for the contexts of a concept that
// match an entity, a period and dimension filters; the index answers from
// the most selective filter instead of visiting every context, and finds a
// context by its signature when contexts are added.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/hashtree.h"

namespace tarq {

class TStringList;

// Layout of Index (every level below the first is the child tree of a node
// of the level above; all of them TMHashTree):
//   1. roots: one per concept QName that has facts, and "*" for all contexts;
//   2. axes: "#instant", "#startDate", "#endDate" and one per dimension
//      QName; an axis's IntValue counts the entries under it;
//   3. values: the date as yyyy-mm-dd, or the member;
//   4. one node per context id, Data = the context.
// Under "*" the node "*" maps the signatures of every context, with and
// without the entity, to the context (Data). A member "#" or "##" stored in a
// context stands for any member except in exclusion tests.
//
// The index belongs to an instance and refers to its contexts tree for the
// searches that start from all contexts. Searches and changes lock only the
// tree they touch; the instance keeps changes away from running searches.
class TSelectionIndex {
 public:
  explicit TSelectionIndex(const TContexts& contexts) : contexts_(contexts) {}
  TSelectionIndex(const TSelectionIndex&) = delete;
  TSelectionIndex& operator=(const TSelectionIndex&) = delete;

  // Names of the index's own nodes.
  static constexpr std::string_view kAll = "*";
  static constexpr std::string_view kInstant = "#instant";
  static constexpr std::string_view kStartDate = "#startDate";
  static constexpr std::string_view kEndDate = "#endDate";

  TMHashTree Index;

  // Enters context under root (a concept QName, or "*", which also enters it
  // under every concept of its facts).
  void AddToIndex(TContext& context, std::string_view root);
  // The reverse. Entries that now belong to another context are left alone.
  void RemoveFromIndex(TContext& context, std::string_view root);
  void Clear() { Index.Clear(); }

  // AddToIndex under "*" in two steps, for an owner that takes the second
  // later: the node of the signature with the entity (signature: the
  // context's GetSignature(false)), by which contexts are found when they
  // are added; then the rest: the node of the signature without the entity
  // and the entries under the dates and dimensions, under "*" and under
  // every concept of its facts.
  void EnterSignature(TContext& context, std::string_view signature);
  void AddEntries(TContext& context);
  // The same for many contexts, in their order, at less cost each.
  void AddEntries(std::span<TContext* const> contexts);

  // The context entered with the signature (entity included) of these parts;
  // null when there is none.
  TContext* FindContext(const std::string& entity, const TPeriod& period,
                        const TDimensions* scenario, const TDimensions* segment) const;
  // The context entered with that signature (ContextSignature); null when
  // there is none.
  TContext* FindSignature(const std::string& signature) const;

  // Appends to list the contexts that match. entity: empty for any entity.
  // concepts: null or the concepts one of which a context must have facts
  // of. partial false: a context may carry no dimension that the filters do
  // not name (a null filter names none). A filter dimension asks for its
  // members (GetMembers: "*" for any member), rules out its exclusions, and
  // with its default member among the members also accepts contexts without
  // the dimension. period: null or empty for any period, else every set date
  // must match.
  void FindContexts(TContextList& list, const std::string& entity, const TStringList* concepts,
                    bool partial, const TDimensions* segment, const TDimensions* scenario,
                    const TPeriod* period) const;

 private:
  THashTree& SignatureTree();

  const TContexts& contexts_;
};

}  // namespace tarq
