// The member dictionary of an open axis, loaded lazily from the runtime.
#include "repgrid/taxismembers.h"

#include <string>
#include <vector>

#include "dicts/dictform.h"
#include "repgrid/griddicts.h"
#include "runtime/facade.h"

namespace tarq {

namespace {

// Attribute columns per member and sources per dictionary, matching n_map1 to n_map20 and sources
// 0 to 10.
constexpr int kColumns = 20;
constexpr int kSources = 11;
// A failed or empty load is tried again only after this long (20 seconds).
constexpr double kRetryDays = 1.0 / 4320;

// Empty text gives no parts, while a single tab gives two empty parts, so a value has one column
// more than it has tabs.
std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  for (size_t start = 0;;) {
    const size_t tab = text.find('\t', start);
    parts.push_back(text.substr(start, tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

}  // namespace

TXBRLTaxisDict::TXBRLTaxisDict()
    : Lister([](TStringList& members, const std::string& axis, const TStringList& maps,
                const std::string& conceptName) {
        TProxy* proxy = Proxy();
        // Without a runtime proxy the lister answers false and leaves the lines empty; Refresh
        // ignores the answer.
        return proxy != nullptr && proxy->ListTaxisMembers(members, axis, maps, conceptName);
      }),
      Clock(Now) {}

void TXBRLTaxisDict::SetTaxis(const std::string& name) {
  if (name == taxis_) return;
  taxis_ = name;
  // An empty name gives the link an empty id.
  link_.SetId(name.empty() ? std::string() : name + kTaxisDictSuffix);
}

void TXBRLTaxisDict::Refresh() {
  const TDateTime now = Clock();
  // The time is stored before the load is tried, so a failed or empty load blocks new attempts for
  // 20 seconds. The first call, with lastRefresh_ at 0, always proceeds.
  if (lastRefresh_ != 0 && now - lastRefresh_ < kRetryDays) return;
  lastRefresh_ = now;
  if (members_.Count() != 0 || taxis_.empty()) return;
  members_.Clear();
  for (int n = 0; n < kSources; ++n) {
    const std::string prefix = std::to_string(n) + "_";
    const std::string axisOption = options_.Values(prefix + "taxis");
    const std::string conceptOption = options_.Values(prefix + "taxisConcept");
    // Source 0 always runs. A later source without an axis or a concept ends the loop, so a
    // numbering gap hides every source after it.
    if (n > 0 && axisOption.empty() && conceptOption.empty()) break;
    // Only source 0 without options falls back to the dictionary's own axis; a concept without an
    // axis passes an empty axis.
    const std::string axis = axisOption.empty() && conceptOption.empty() ? taxis_ : axisOption;
    TStringList maps;
    for (int m = 1; m <= kColumns; ++m) maps.Add(options_.Values(prefix + "map" + std::to_string(m)));
    while (maps.Count() > 0 && maps[maps.Count() - 1].empty()) maps.Delete(maps.Count() - 1);
    TStringList lines;
    Lister(lines, axis, maps, conceptOption);
    Merge(lines);
  }
}

// A line without '=' removes that member. A new key with empty columns is not added. An existing
// member keeps its filled columns and takes only its empty ones from the line, so earlier sources
// win. For example, "a\t\tc" merged with "x\ty" becomes "a\ty\tc".
void TXBRLTaxisDict::Merge(const TStringList& lines) {
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      members_.Delete(line);
      continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string columns = line.substr(eq + 1);
    THashNode* member = members_.FindNode(key);
    if (!member) {
      if (!columns.empty()) members_.SetValue(key, columns);
      continue;
    }
    std::vector<std::string> merged = SplitTabs(member->GetValue());
    const std::vector<std::string> added = SplitTabs(columns);
    if (added.size() > merged.size()) merged.resize(added.size());
    std::string text;
    for (size_t p = 0; p < merged.size(); ++p) {
      if (merged[p].empty() && p < added.size()) merged[p] = added[p];
      if (p > 0) text += '\t';
      text += merged[p];
    }
    // A member left with only empty columns is removed.
    if (text.find_first_not_of('\t') == std::string::npos)
      members_.Delete(key);
    else
      member->SetValue(text);
  }
}

void TXBRLTaxisDict::MemberLines(TStringList& list) const {
  members_.ForEachAscending([&](THashNode& node, bool&) { list.Add(node.GetName() + "=" + node.GetValue()); });
}

bool TXBRLTaxisDict::CheckValue(const std::string& /*dictId*/, int /*column*/, bool /*verify*/, TStringList& fields,
                                const std::string& key) {
  // Without map1 for source 0 or 1 there are no columns to check, so any key passes without a
  // load.
  if (options_.Values("0_map1").empty() && options_.Values("1_map1").empty()) return true;
  if (options_.Values("required").empty() && (key.empty() || key == "НП")) return true;
  Refresh();
  THashNode* member = members_.FindNode(key);
  if (!member) return false;
  fields.Add(key);
  std::vector<std::string> columns = SplitTabs(member->GetValue());
  // Padded or cut to 20, so fields always hold the key and exactly 20 entries.
  columns.resize(kColumns);
  for (const std::string& column : columns) fields.Add(column);
  return true;
}

bool TXBRLTaxisDict::SelectValue(const std::string& /*dictId*/, int /*column*/, const std::string& caption,
                                 std::string& key) {
  Refresh();
  TStringList lines;
  MemberLines(lines);
  std::string chosen;
  // Editing the list is allowed unless 0_disableListEdit is set.
  if (!SelectFromList(lines, key, options_.Values("0_disableListEdit").empty(), chosen,
                      options_.Values("0_showInfo"), caption))
    return false;
  key = chosen;
  if (key.empty()) return false;
  // A typed key that is not a member is added with itself as its value; it stays until Reset.
  if (!members_.FindNode(key)) members_.SetValue(key, key);
  return true;
}

void TXBRLTaxisDict::FillList(const std::string& /*dictId*/, int /*column*/, TStringList& list) {
  Refresh();
  list.Clear();
  MemberLines(list);
}

}  // namespace tarq
