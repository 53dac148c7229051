// The facts of a data file: reading them into fact sets, writing fact sets
// (contexts matched by signature, a fact replaced at its context and
// concept), and the facts a model covers. Every function works inside the
// caller's transaction.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "xbrlruntime/core/factset.h"

namespace tarq {

class TSqlDatabase;
class TStringList;

// The restrictions of a model's load or save: "name=value" lines, name a
// dimension (member value) or "#period" (a period value).
using TRestrictions = std::vector<std::string>;
TRestrictions RestrictionsOf(const TStringList& lines);

// Every fact of the place, with all its contexts' model indexes.
TFactSet LoadAllFacts(TSqlDatabase& db);
// The facts of one concept.
TFactSet LoadConceptFacts(TSqlDatabase& db, const std::string& conceptName);
// Every fact of the contexts that carry the dimension.
TFactSet LoadDimensionFacts(TSqlDatabase& db, const std::string& dimension);
// Every fact of the contexts that hold a fact of the concept.
TFactSet LoadFactsBeside(TSqlDatabase& db, const std::string& conceptName);
// The facts the model covers (its cells' concepts, periods and dimensions),
// narrowed by the restrictions. For a model the place does not know: the
// facts whose model key begins with the model key and ":". Contexts carry
// only the model's own index.
TFactSet LoadModelFacts(TSqlDatabase& db, const std::string& model,
                        const TRestrictions& restrictions);

// Writes the set: new contexts, namespaces and units are added, facts
// replace the stored ones at (context, concept); the given model indexes
// replace stored ones. Facts get `changed` as their time.
void StoreFacts(TSqlDatabase& db, const TFactSet& set, TDateTime changed);
// Deletes the stored facts of the set (by StoredId), the model's indexes
// on their contexts, and the contexts left without facts.
void DeleteStoredFacts(TSqlDatabase& db, const TFactSet& set, const std::string& model);
// Deletes every fact and context of the place.
void DeleteAllFacts(TSqlDatabase& db);

// The save of a model: what LoadModelFacts gives is replaced by the set.
// The models covering a fact whose value, unit or decimals this changes
// (the model itself among them) have their change counts raised, with
// what (modelchanges.h). Returns the number of facts deleted.
size_t ReplaceModelFacts(TSqlDatabase& db, const std::string& model,
                         const TRestrictions& restrictions, const TFactSet& set,
                         const std::string& what);

// A fact as the change counts judge it: its context and concept.
struct TFactAt {
  const TStoreContext* Context = nullptr;
  std::string Concept;
};
// The models whose cells cover one of the facts.
std::set<std::string> ModelsCovering(TSqlDatabase& db, const std::vector<TFactAt>& facts);

// "C" + row id, the id a stored context has in answers; 0 for a text that
// is no such id.
std::string StoredContextId(int64_t row);
int64_t StoredContextRow(std::string_view id);

}  // namespace tarq
