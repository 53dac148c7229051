// Facts with their contexts, units and namespaces as the runtime moves them
// between instance documents and the data file: one block of a save, the
// staged facts of a whole save, or what a model's load returns.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/period.h"

namespace tarq {

struct TStoreDimension {
  std::string Dimension;
  std::string Member;
  // The element around a typed member; empty for an explicit member.
  std::string TypedElement;

  bool operator==(const TStoreDimension&) const = default;
};

struct TStoreContext {
  std::string Entity;  // scheme "#" identifier
  TPeriod Period;
  // Sorted by dimension, one entry per dimension.
  std::vector<TStoreDimension> Scenario;
  std::vector<TStoreDimension> Segment;
  // Model key -> the context's index in that model (open-axis item order).
  std::map<std::string, int32_t> ModelIndexes;
  // The row of the context in a data file; 0 for one not stored yet. Not
  // part of the identity.
  int64_t StoredId = 0;

  // The context's identity in a data file: entity, dates and dimensions in
  // one text that no two different contexts share. Stored in the files, so
  // it must never change its form.
  std::string Signature() const;
  // The member of a scenario (else segment) dimension; null when absent.
  const TStoreDimension* FindDimension(std::string_view dimension) const;
  // Sorts the dimensions and keeps the last entry of a repeated one.
  void Normalize();
};

struct TStoreFact {
  size_t Context = 0;  // index into TFactSet::Contexts
  std::string Concept;
  std::string Value;
  std::string Unit;  // unit id, empty for a non-numeric fact
  std::string Decimals;
  std::string ModelKey;
  int64_t StoredId = 0;  // the row in a data file, 0 when not stored
};

class TFactSet {
 public:
  // Prefix -> namespace URI.
  std::map<std::string, std::string> Namespaces;
  // Unit id -> measure QName.
  std::map<std::string, std::string> Units;
  std::vector<TStoreContext> Contexts;
  std::vector<TStoreFact> Facts;

  // The index of the context with that signature, added when new; model
  // indexes of an existing one are merged, the smaller index winning.
  size_t AddContext(TStoreContext context);
  // Takes over another set's facts (a later block of the same save): its
  // contexts are matched by signature, never by position or id, and a unit
  // id it uses for another measure is renamed.
  void Append(TFactSet&& other);
  bool Empty() const { return Facts.empty(); }

 private:
  std::unordered_map<std::string, size_t> bySignature_;
};

// "dd.mm.yyyy" for an instant, "dd.mm.yyyy-dd.mm.yyyy" for a duration, as
// the client's period restrictions and period values write them.
std::string PeriodValueText(const TPeriod& period);

}  // namespace tarq
