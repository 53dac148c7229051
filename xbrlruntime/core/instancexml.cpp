/*
 * Moves fact sets in and out of XML instance documents through a TInstance, and rewrites a set's
 * namespace prefixes to match those in a database's namespaces table. WithPlacePrefixes first
 * picks a target prefix for each namespace of the set. Only when some prefix changes does it
 * rebuild the set, passing concepts, dimension QNames and unit measures through one rename map.
 */
#include "xbrlruntime/core/instancexml.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/instance.h"
#include "xbrlruntime/core/instancefacts.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

using TPrefixMap = std::map<std::string, std::string>;

// Only the text before the first colon is looked up, so a name without a colon or with an unmapped
// prefix comes back unchanged; with dem→dem1, "dem:Revenue" becomes "dem1:Revenue".
std::string Renamed(const std::string& qname, const TPrefixMap& renames) {
  const size_t colon = qname.find(':');
  if (colon == std::string::npos) return qname;
  auto found = renames.find(qname.substr(0, colon));
  return found == renames.end() ? qname : found->second + qname.substr(colon);
}

// Measures may be compound ("a * b / c"): each blank-separated QName.
std::string RenamedMeasure(const std::string& measure, const TPrefixMap& renames) {
  std::string result;
  size_t start = 0;
  // The bound is inclusive so the text after the last blank is still taken; "a * b" gives the
  // tokens a, *, b, and "*" passes through since it has no colon.
  while (start <= measure.size()) {
    size_t end = measure.find(' ', start);
    if (end == std::string::npos) end = measure.size();
    result += Renamed(measure.substr(start, end - start), renames);
    if (end < measure.size()) result += ' ';
    start = end + 1;
  }
  return result;
}

void RenameDimensions(std::vector<TStoreDimension>& dimensions, const TPrefixMap& renames) {
  for (TStoreDimension& d : dimensions) {
    d.Dimension = Renamed(d.Dimension, renames);
    // A typed member is a value, not a name.
    if (d.TypedElement.empty())
      d.Member = Renamed(d.Member, renames);
    else
      d.TypedElement = Renamed(d.TypedElement, renames);
  }
}

}  // namespace

TFactSet ReadInstanceDocument(TStream& xml) {
  TInstance instance;
  instance.LoadFromStream(xml, 0);
  return FactSetOfInstance(instance);
}

void WriteInstanceDocument(const TFactSet& set, TStream& xml) {
  TInstance instance;
  FillInstance(set, instance);
  TReadVersion version(instance);
  instance.SaveToStream(version.Number(), xml, nullptr, "", false, true, "");
}

TFactSet WithPlacePrefixes(TSqlDatabase& db, TFactSet set) {
  TPrefixMap placeByUri;
  std::set<std::string> taken;
  {
    TSqlStatement select(db, "SELECT prefix, uri FROM namespaces");
    while (select.Step()) {
      placeByUri[select.Text(1)] = select.Text(0);
      taken.insert(select.Text(0));
    }
  }
  TPrefixMap renames;
  TPrefixMap namespaces;
  // Every prefix of the set is marked taken before any is chosen, so a numbered prefix never lands
  // on one the set itself uses.
  for (const auto& [prefix, uri] : set.Namespaces) taken.insert(prefix);
  for (const auto& [prefix, uri] : set.Namespaces) {
    std::string target;
    if (auto known = placeByUri.find(uri); known != placeByUri.end()) {
      target = known->second;
    } else if (placeByUri.count(uri) == 0 &&
               std::none_of(placeByUri.begin(), placeByUri.end(),
                            [&](const auto& entry) { return entry.second == prefix; })) {
      target = prefix;
    } else {
      // The place gives this prefix to another URI, so dem1, dem2, … are tried until one is in
      // neither the database nor the set.
      for (int n = 1;; ++n) {
        target = prefix + std::to_string(n);
        if (taken.insert(target).second) break;
      }
    }
    // Recording the choice lets later namespaces of the set see this prefix as already used by the
    // place.
    placeByUri[uri] = target;
    namespaces[target] = uri;
    if (target != prefix) renames[prefix] = target;
  }
  if (renames.empty()) return set;

  TFactSet renamed;
  renamed.Namespaces = std::move(namespaces);
  for (const auto& [id, measure] : set.Units) renamed.Units[id] = RenamedMeasure(measure, renames);
  std::vector<size_t> mapped;
  for (TStoreContext& context : set.Contexts) {
    RenameDimensions(context.Scenario, renames);
    RenameDimensions(context.Segment, renames);
    mapped.push_back(renamed.AddContext(std::move(context)));
  }
  for (TStoreFact& fact : set.Facts) {
    fact.Concept = Renamed(fact.Concept, renames);
    // For each old context index, mapped holds the index AddContext returned in the new set; at()
    // throws std::out_of_range for a fact whose context index is past the contexts.
    fact.Context = mapped.at(fact.Context);
    renamed.Facts.push_back(std::move(fact));
  }
  return renamed;
}

}  // namespace tarq
