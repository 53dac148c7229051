// TFact, one XBRL fact, and TFactsList, the list of facts that queries fill
// and that travels to and from the XBRL runtime (GET_FACTS2, SET_FACTS).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/intern.h"

namespace tarq {

class TStream;

// The texts a million facts repeat (context id, concept, unit, decimals) are
// interned. The value is the fact's own: values rarely repeat, and a value
// interned would stay in the process-wide table long after its instance is
// gone, besides costing a table lookup per fact read. ModelKey is
// model:row.path:col.path, the report cell the fact belongs to.
class TFact {
 public:
  TInternHandle ContextRef;
  TInternHandle Concept;
  std::string Value;
  TInternHandle UnitRef;  // empty for a non-numeric fact
  TInternHandle Decimals;
  std::string ModelKey;

  const std::string& GetContextRef() const { return ContextRef.Text(); }
  const std::string& GetConcept() const { return Concept.Text(); }
  const std::string& GetValue() const { return Value; }
  const std::string& GetUnitRef() const { return UnitRef.Text(); }
  const std::string& GetDecimals() const { return Decimals.Text(); }
  void SetContextRef(std::string_view text) { ContextRef = InternString(text); }
  void SetConcept(std::string_view text) { Concept = InternString(text); }
  void SetValue(std::string_view text) { Value.assign(text); }
  void SetUnitRef(std::string_view text) { UnitRef = InternString(text); }
  void SetDecimals(std::string_view text) { Decimals = InternString(text); }

  // Seven texts: concept, context id, value, unit id, decimals, an empty
  // text the runtime reserves, model key. Loading ignores the sixth and
  // raises EFormatError for a record that ends early.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);
};

// A list of facts that owns them or only refers to them (query results refer
// to the instance's own facts). Facts that LoadFromStream makes are always
// freed with the list, whatever OwnsFacts says.
class TFactsList {
 public:
  explicit TFactsList(bool ownsFacts = false) : OwnsFacts(ownsFacts) {}
  TFactsList(const TFactsList&) = delete;
  TFactsList& operator=(const TFactsList&) = delete;
  ~TFactsList() { Clear(); }

  bool OwnsFacts;
  // Non-zero when the runtime's answer holds a result.
  uint8_t Status = 0;

  int Count() const { return static_cast<int>(items_.size()); }
  TFact* GetItem(int index) const { return items_.at(static_cast<size_t>(index)); }
  // Appends fact; an owning list takes it over.
  void Add(TFact* fact) { items_.push_back(fact); }
  // Empties the list, freeing the facts it owns.
  void Clear();

  // The status byte, an int32 count and the facts in list order. Loading
  // sets Status and appends the facts read; a count the rest of the stream
  // cannot hold, or a record that breaks off, raises EFormatError and leaves
  // the list as it was.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  std::vector<TFact*> items_;
  // Loaded facts kept here when the list does not own its items.
  std::vector<std::unique_ptr<TFact>> loaded_;
};

}  // namespace tarq
