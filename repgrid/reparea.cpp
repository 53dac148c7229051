// Areas of report cells: shared attributes, style and reference count.
#include "repgrid/reparea.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "repgrid/repgrid.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

// "Dim=M1" gives "Dim"; an entry with no "=" is returned whole.
std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::string ValuePart(const std::string& entry) {
  const size_t eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

// Out-of-range indexes, including -1 from IndexOfName, give "", so every getter answers "" for a
// missing entry or name.
std::string EntryAt(const TStringList& list, int index) {
  return index >= 0 && index < list.Count() ? list[index] : std::string();
}

// name=value set, added when absent, removed for an empty value.
void SetEntry(TStringList& list, const std::string& name, const std::string& value) {
  const int at = list.IndexOfName(name);
  if (value.empty()) {
    if (at >= 0) list.Delete(at);
  } else if (at >= 0) {
    list.Put(at, name + "=" + value);
  } else {
    list.Add(name + "=" + value);
  }
}

}  // namespace

TXBRLARange::TXBRLARange(TXBRLRepGrid& grid, const TRect& rect)
    : TXBRLRepRange(grid, rect),
      RepGrid(&grid),
      Look(&grid.GetDefaultStyle()),
      dictMap_("@") {
  // The area serves as its own area for the engine code inherited from TXBRLRepRange.
  Area = this;
}

TXBRLARange::~TXBRLARange() = default;

// StyleChanged is handed to Look as what to run when the private style changes.
TFastStyle* TXBRLARange::GetOwnStyle() { return Look.Own(*RepGrid, [this] { StyleChanged(); }); }

// Valid because the styles Look hands out are report styles, whether shared or private.
TXBRLRepStyle* TXBRLARange::GetRepStyle() { return static_cast<TXBRLRepStyle*>(GetOwnStyle()); }

void TXBRLARange::StyleChanged() {
  // An area that left the rows has no cell of its own to log.
  Look.Changed(*RepGrid, Rect, Rect.Top <= Rect.Bottom);
  Changed(this);
}

void TXBRLARange::Detach() {
  // Leaving the rows touches only rows the area was listed in.
  SetRect(TRect{Rect.Left, 1, Rect.Right, 0});
  detached_ = true;
}

void TXBRLARange::Remove() {
  // Cells still hold the area, so it leaves the rows and waits for its last Release.
  if (RefCount > 0) {
    Detach();
    return;
  }
  delete this;
}

void TXBRLARange::AddRef() { ++RefCount; }

void TXBRLARange::Release() {
  // Never goes below zero; an area still in the rows stays at zero until Remove frees it.
  if (RefCount > 0) --RefCount;
  if (RefCount == 0 && detached_) delete this;
}

IFastRangeHost* TXBRLARange::GetGrid() const { return RepGrid; }
int TXBRLARange::GetLevel() const { return Level; }
TFastStyle* TXBRLARange::GetStyleRef() const { return Look.InUse(); }
void TXBRLARange::SetGrid(IFastRangeHost* grid) {
  // A host that is not a report grid is ignored and RepGrid stays as it was.
  if (auto* rep = dynamic_cast<TXBRLRepGrid*>(grid)) RepGrid = rep;
}
void TXBRLARange::SetLevel(int level) { Level = static_cast<int16_t>(level); }
void TXBRLARange::SetStyle(TFastStyle* style) { Look.Set(style); }
int TXBRLARange::GetViewLevel() const { return ViewLevel; }
void TXBRLARange::SetViewLevel(int level) { ViewLevel = static_cast<int16_t>(level); }

TFastStyle& TXBRLARange::GetStyle() { return Look.Ensure(*RepGrid); }

void TXBRLARange::Assign(const TFastRange& source) {
  TXBRLRepRange::Assign(source);
  Look.Assign(*RepGrid, source.GetStyleRef());
  SetViewLevel(source.GetViewLevel());
  SetLevel(source.GetLevel());
  // const_cast only because the report getters are not const.
  auto* from = dynamic_cast<TXBRLRepRange*>(const_cast<TFastRange*>(&source));
  if (!from || from == this) return;
  list_ = from->GetList();
  loadedList_ = from->GetLoadedList();
  listOptions_ = from->GetListOptions();
  listCap_ = from->GetListCap();
  dictMap_ = from->GetDictMap();
  formula_ = from->GetFormula();
  formulaId_ = from->GetFormulaId();
  concept_ = from->GetConcept();
  period_ = from->GetPeriod();
  pattern_ = from->GetPattern();
  SetDuration(from->IsDuration());
  scenario_.Clear();
  for (int i = 0; i < from->ScenarioCount(); ++i) scenario_.Add(from->GetScenario(i));
  taxis_.Clear();
  for (int i = 0; i < from->TaxisCount(); ++i) taxis_.Add(from->GetTaxis(i));
  // Concept, period and scenario were replaced, so the cached fact key is dropped.
  KeyChanged();
}

std::string TXBRLARange::GetScenarioName(int index) { return NamePart(EntryAt(scenario_, index)); }
std::string TXBRLARange::GetScenarioValue(const std::string& dimension) {
  return ValuePart(EntryAt(scenario_, scenario_.IndexOfName(dimension)));
}
std::string TXBRLARange::GetScenarioValueAt(int index) { return ValuePart(EntryAt(scenario_, index)); }
std::string TXBRLARange::GetTaxisName(int index) { return NamePart(EntryAt(taxis_, index)); }
std::string TXBRLARange::GetTaxisValue(const std::string& name) {
  return ValuePart(EntryAt(taxis_, taxis_.IndexOfName(name)));
}
std::string TXBRLARange::GetTaxisValueAt(int index) { return ValuePart(EntryAt(taxis_, index)); }
std::string TXBRLARange::GetScenario(int index) { return EntryAt(scenario_, index); }
std::string TXBRLARange::GetTaxis(int index) { return EntryAt(taxis_, index); }

void TXBRLARange::SetConcept(const std::string& conceptName) {
  concept_ = conceptName;
  KeyChanged();
}

void TXBRLARange::SetPeriod(const std::string& period) {
  period_ = period;
  KeyChanged();
}

void TXBRLARange::SetScenarioValue(const std::string& dimension, const std::string& member) {
  SetEntry(scenario_, dimension, member);
  KeyChanged();
}

void TXBRLARange::SetTaxisValue(const std::string& name, const std::string& value) {
  // Taxis entries are not part of the fact key, so the cache stays.
  SetEntry(taxis_, name, value);
}

void TXBRLARange::PutScenario(int index, const std::string& entry) {
  if (index < 0 || index >= scenario_.Count()) return;
  scenario_.Put(index, entry);
  KeyChanged();
}

void TXBRLARange::PutTaxis(int index, const std::string& entry) {
  if (index >= 0 && index < taxis_.Count()) taxis_.Put(index, entry);
}

void TXBRLARange::AddScenario(const std::string& entry) {
  scenario_.Add(entry);
  KeyChanged();
}

void TXBRLARange::ClearScenarios() {
  scenario_.Clear();
  KeyChanged();
}

// Compares whole entries without regard to case, unlike IndexOfTaxisName, which matches only the
// name.
int TXBRLARange::IndexOfTaxis(const std::string& entry) {
  for (int i = 0; i < taxis_.Count(); ++i)
    if (AnsiSameText(taxis_[i], entry)) return i;
  return -1;
}

bool TXBRLARange::GetDisabled() {
  const THashTree& disabled = RepGrid->DisabledCells;
  // The Count check spares building the key when no cell is disabled.
  return disabled.Count() != 0 && disabled.FindNode(GetFactKey()) != nullptr;
}

void TXBRLARange::SetDisabled(bool disabled) {
  if (disabled)
    RepGrid->DisabledCells.FindOrAdd(GetFactKey());
  else
    RepGrid->DisabledCells.Delete(GetFactKey());
}

std::string TXBRLARange::GetFactKey() {
  // Cached until KeyChanged clears it.
  if (!factKey_.empty()) return factKey_;
  std::string key = concept_ + "#" + period_;
  std::vector<std::string> members;
  for (int i = 0; i < scenario_.Count(); ++i) {
    const std::string dimension = NamePart(scenario_[i]);
    const std::string member = ValuePart(scenario_[i]);
    const int at = RepGrid->dimDefaults.IndexOfName(dimension);
    // A member equal to its dimension's default is left out, so a cell naming the default and a
    // cell omitting it share one key.
    if (at >= 0 && AnsiSameText(RepGrid->dimDefaults.ValueFromIndex(at), member)) continue;
    members.push_back(dimension + "#" + member);
  }
  // Case-insensitive order, so the entry order of a cell does not matter; with "D2=m", "D1=x" and
  // no defaults, concept "C" and period "P" give "C#P#D1#x#D2#m".
  std::stable_sort(members.begin(), members.end(),
                   [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  for (const std::string& member : members) key += "#" + member;
  factKey_ = key;
  return factKey_;
}

}  // namespace tarq
