/*
 * Gives contexts a textual identity and merges fact sets by it. Signature writes the entity, three
 * dates and the two dimension lists, each field closed by 0x1F with its parts escaped, so equal
 * texts mean equal contexts. Normalize must run first so the order of dimensions does not matter.
 * AddContext keeps one context per signature through bySignature_. Append moves a later set's
 * contexts, units and facts in, remapping fact context indexes and unit ids.
 */
#include "xbrlruntime/core/factset.h"

#include <algorithm>

#include "core/words.h"

namespace tarq {

namespace {

// Control characters and the backslash become "\" and two hex digits, so the
// separators below never occur inside a part.
void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    // 0x1D, 0x1E and 0x1F all fall below 0x20, so a part holding one becomes for instance "\1F"
    // and cannot end a field early.
    if (c < 0x20 || c == '\\') {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void AppendDate(std::string& out, TDateTime date) {
  // A zero date writes nothing but its separator, so an instant context leaves the start and end
  // fields empty.
  if (date != 0) out += DateToIsoText(date);
  out += '\x1F';
}

void AppendDimensions(std::string& out, const std::vector<TStoreDimension>& dimensions) {
  for (const TStoreDimension& d : dimensions) {
    AppendEscaped(out, d.Dimension);
    out += '\x1D';
    AppendEscaped(out, d.Member);
    out += '\x1D';
    AppendEscaped(out, d.TypedElement);
    out += '\x1E';
  }
  // Closing each list keeps a dimension in the scenario apart from the same dimension in the
  // segment.
  out += '\x1F';
}

void SortDimensions(std::vector<TStoreDimension>& dimensions) {
  // Stable, so entries of one dimension keep their given order and the loop below can keep the
  // last.
  std::stable_sort(dimensions.begin(), dimensions.end(),
                   [](const TStoreDimension& a, const TStoreDimension& b) {
                     return a.Dimension < b.Dimension;
                   });
  // The last entry of a dimension given twice wins, as in a context's tree.
  std::vector<TStoreDimension> unique;
  for (TStoreDimension& d : dimensions) {
    if (!unique.empty() && unique.back().Dimension == d.Dimension)
      unique.back() = std::move(d);
    else
      unique.push_back(std::move(d));
  }
  dimensions = std::move(unique);
}

}  // namespace

std::string TStoreContext::Signature() const {
  std::string signature;
  AppendEscaped(signature, Entity);
  signature += '\x1F';
  AppendDate(signature, Period.Instant);
  AppendDate(signature, Period.StartDate);
  AppendDate(signature, Period.EndDate);
  AppendDimensions(signature, Scenario);
  AppendDimensions(signature, Segment);
  return signature;
}

const TStoreDimension* TStoreContext::FindDimension(std::string_view dimension) const {
  // The scenario is searched before the segment.
  for (const auto* part : {&Scenario, &Segment})
    for (const TStoreDimension& d : *part)
      if (d.Dimension == dimension) return &d;
  return nullptr;
}

void TStoreContext::Normalize() {
  SortDimensions(Scenario);
  SortDimensions(Segment);
}

size_t TFactSet::AddContext(TStoreContext context) {
  context.Normalize();
  std::string signature = context.Signature();
  auto found = bySignature_.find(signature);
  if (found == bySignature_.end()) {
    Contexts.push_back(std::move(context));
    bySignature_.emplace(std::move(signature), Contexts.size() - 1);
    return Contexts.size() - 1;
  }
  TStoreContext& existing = Contexts[found->second];
  for (const auto& [model, index] : context.ModelIndexes) {
    auto [it, added] = existing.ModelIndexes.emplace(model, index);
    // An existing model index wins unless the new one is smaller, so {m: 5} merged with {m: 3}
    // becomes {m: 3}.
    if (!added && index < it->second) it->second = index;
  }
  return found->second;
}

void TFactSet::Append(TFactSet&& other) {
  // emplace keeps this set's URI for a prefix both sets use.
  for (auto& [prefix, uri] : other.Namespaces) Namespaces.emplace(prefix, uri);
  std::map<std::string, std::string> renamed;
  for (auto& [id, measure] : other.Units) {
    auto [it, added] = Units.emplace(id, measure);
    if (added || it->second == measure) continue;
    std::string fresh;
    // Tries id_2, id_3 and so on until one is free: u1, taken by another measure, becomes u1_2, or
    // u1_3 if u1_2 is taken too.
    for (int n = 2; fresh.empty() || Units.count(fresh) != 0; ++n) fresh = id + "_" + std::to_string(n);
    Units.emplace(fresh, measure);
    renamed.emplace(id, fresh);
  }
  std::vector<size_t> mapped;
  for (TStoreContext& context : other.Contexts) mapped.push_back(AddContext(std::move(context)));
  for (TStoreFact& fact : other.Facts) {
    // Contexts were added in order, so mapped turns other's index into this set's. at() raises
    // std::out_of_range for an index other had no context for.
    fact.Context = mapped.at(fact.Context);
    if (auto unit = renamed.find(fact.Unit); unit != renamed.end()) fact.Unit = unit->second;
    Facts.push_back(std::move(fact));
  }
  // Leaves other an empty set, its signature lookup included.
  other = TFactSet();
}

std::string PeriodValueText(const TPeriod& period) {
  if (period.Instant != 0) return DateToDotText(period.Instant);
  // A period with no instant and no dates gives an empty text.
  if (period.StartDate == 0 && period.EndDate == 0) return {};
  return DateToDotText(period.StartDate) + "-" + DateToDotText(period.EndDate);
}

}  // namespace tarq
