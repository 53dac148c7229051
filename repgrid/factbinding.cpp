// The exchange between a report grid and an instance: the facts of an
// instance laid out into the cells, open axes growing an item for every
// set of open-axis values met; the open-axis checks before a save; the
// cells written back as facts; and the changes of key open-axis values
// since the last load or save.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/progress.h"
#include "core/words.h"
#include "grid/undoscope.h"
#include "platform/exceptions.h"
#include "repgrid/factrules.h"
#include "repgrid/inputcheck.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

constexpr const char* kIso4217 = "http://www.xbrl.org/2003/iso4217";
constexpr int kProgressStep = 500;
constexpr int kMaxReported = 10;

// The cells starting in a row, left to right.
std::vector<TXBRLRepRange*> RowCells(TXBRLRepGrid& grid, int row) {
  std::vector<TXBRLRepRange*> cells;
  for (TFastRangeBase* base : grid.GetRow(row).Ranges) {
    auto* cell = dynamic_cast<TXBRLRepRange*>(base);
    if (cell && cell->Rect.Top == row) cells.push_back(cell);
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const TXBRLRepRange* a, const TXBRLRepRange* b) { return a->Rect.Left < b->Rect.Left; });
  return cells;
}

bool IsKeyCell(TXBRLRepRange& cell) {
  return cell.IsValueCell() && cell.GetConcept().empty() && cell.TaxisCount() > 0;
}

// ---- Loading ------------------------------------------------------------------------------

// One set of open-axis values met in the facts of one template item: an
// item of the laid-out grid.
struct TItemGroup;
struct TItemNode {
  int Number = 0;
  // The smallest model index of its contexts (hash keys of their ids for
  // contexts without one): items are laid out in this order.
  int64_t Order = 0;
  int64_t Created = 0;
  TDateTime Start = 0;
  // Nested items of the item, by the first index of their template item.
  std::map<int, TItemGroup> Nested;
};

// The item nodes of one template item, by item key.
struct TItemGroup {
  std::unordered_map<std::string, std::unique_ptr<TItemNode>> ByKey;
  std::vector<TItemNode*> Nodes;
};

// What one fact found for a template cell leaves for the cells laid out:
// the fact (the instance's, kept while the load's read version is open) and
// its context.
struct TSlot {
  const TFact* Fact = nullptr;
  TContext* Context = nullptr;
};

struct TSlotKey {
  int RowItem, ColItem, RowOffset, ColOffset;
  bool operator==(const TSlotKey&) const = default;
};

struct TSlotKeyHash {
  size_t operator()(const TSlotKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.RowItem);
    for (int v : {k.ColItem, k.RowOffset, k.ColOffset}) h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(v);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// One direction of the grid while facts are laid out.
class TItemTree {
 public:
  TItemTree(TXBRLRepGrid& grid, TXBRLAxis& axis, int& counter) : grid_(grid), axis_(axis), counter_(counter) {
    // The template as the facts are grouped: item first indexes and owners.
    const int count = axis.Count();
    first_.assign(static_cast<size_t>(count) + 1, 0);
    for (int i = 1; i <= count; ++i) first_[static_cast<size_t>(i)] = axis.ItemFirst(i);
  }

  // The number of the item of index that the context belongs to, made on
  // first use. A context has a fact for each of several cells of an item:
  // its item is worked out once.
  int NumberOf(int index, TContext& context) {
    const TNumberKey key{First(index), &context};
    if (auto known = numbers_.find(key); known != numbers_.end()) return known->second;
    const int number = NodeOf(index, context).Number;
    numbers_.emplace(key, number);
    return number;
  }

  // Lays every item out: the first item node of a template item takes the
  // template itself, each further one a clone added after the one before.
  void LayOut() {
    int added = 0;
    for (auto& [first, group] : roots_) added += LayOutGroup(group, first + added, first);
    // Where each laid-out index's item starts and how far in it lies.
    const int count = axis_.Count();
    first_.assign(static_cast<size_t>(count) + 1, 0);
    offset_.assign(static_cast<size_t>(count) + 1, 0);
    for (int i = 1; i <= count; ++i) {
      const int first = axis_.ItemFirst(i);
      first_[static_cast<size_t>(i)] = first;
      const std::string oid = axis_.GetOid(first);
      int offset = 0;
      for (int j = first; j < i; ++j)
        if (CountsInItem(oid, axis_.GetOid(j))) ++offset;
      offset_[static_cast<size_t>(i)] = offset;
    }
  }

  // Before LayOut: the template's offsets; after it: the laid-out ones.
  int First(int index) const { return first_[static_cast<size_t>(index)]; }
  int Offset(int index) const {
    return offset_.empty() ? index - First(index) : offset_[static_cast<size_t>(index)];
  }
  // After LayOut: the number of the item laid out at index, 0 for none.
  int PlacedNumber(int index) const {
    auto found = placed_.find(First(index));
    return found == placed_.end() ? 0 : found->second;
  }

 private:
  // A row of the item counts in its offsets unless it belongs to a nested
  // item other than the first of its list.
  static bool CountsInItem(const std::string& itemOid, const std::string& oid) {
    if (oid.size() <= itemOid.size()) return true;
    size_t at = itemOid.size() + 1;
    while (at < oid.size()) {
      const size_t dot = oid.find('.', at);
      const std::string part = oid.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
      if (part != "1") return false;
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    return true;
  }

  // The key of the context among the items of the template item at first.
  std::string ItemKey(int first, const TContext& context, const TItemGroup& group, bool& isLong) {
    const THashTree& aspects = axis_.Aspects(first);
    isLong = false;
    if (aspects.Count() == 0) return {};
    const TPeriod& period = context.Period;
    const bool duration = period.Instant == 0;
    const auto build = [&](bool longForm) {
      std::string key = "@";
      aspects.ForEach([&](THashNode& node, bool&) {
        key += '\t';
        const std::string& name = node.GetName();
        if (name == kPeriodAspect) {
          if (!duration)
            key += DateToIsoText(period.Instant);
          else if (longForm)
            key += DateToIsoText(period.StartDate) + "-" + DateToIsoText(period.EndDate);
          else
            key += DateToIsoText(period.EndDate);
        } else {
          key += name + "=" + context.Scenario.GetMember(name) + context.Segment.GetMember(name);
        }
      });
      return key;
    };
    std::string key = build(false);
    if (!duration || aspects.FindNode(kPeriodAspect) == nullptr) return key;
    // The short key names the end of a duration: one of another start is
    // another item.
    auto found = group.ByKey.find(key);
    if (found != group.ByKey.end() && found->second->Start != period.StartDate) {
      isLong = true;
      key = build(true);
    }
    return key;
  }

  TItemNode& NodeOf(int index, TContext& context) {
    const int first = First(index);
    const int owner = axis_.OwnerItem(first);
    std::map<int, TItemGroup>& groups = owner != 0 ? NodeOf(owner, context).Nested : roots_;
    TItemGroup& group = groups[first];
    bool isLong = false;
    const std::string key = ItemKey(first, context, group, isLong);
    std::unique_ptr<TItemNode>& slot = group.ByKey[key];
    int64_t order = context.GetModelIndex(grid_.modelId);
    if (order == 0) order = static_cast<int64_t>(THashTree::KeyOf(context.GetName()));
    if (!slot) {
      slot = std::make_unique<TItemNode>();
      slot->Number = counter_++;
      slot->Order = order;
      slot->Created = static_cast<int64_t>(group.Nodes.size());
      slot->Start = context.Period.StartDate;
      group.Nodes.push_back(slot.get());
    } else {
      slot->Order = std::min(slot->Order, order);
    }
    return *slot;
  }

  // The item nodes of group from index at on, where the template item that
  // started at templateFirst now starts; the count of indexes added.
  int LayOutGroup(TItemGroup& group, int at, int templateFirst) {
    std::vector<TItemNode*> nodes = group.Nodes;
    std::stable_sort(nodes.begin(), nodes.end(), [](const TItemNode* a, const TItemNode* b) {
      return a->Order != b->Order ? a->Order < b->Order : a->Created < b->Created;
    });
    int added = 0;
    int current = at;
    for (size_t k = 0; k < nodes.size(); ++k) {
      if (k > 0) {
        const int next = axis_.ItemLast(current) + 1;
        added += axis_.ExecuteItemCommand(current, TXBRLAxis::icAddAfter);
        current = next;
      }
      placed_[current] = nodes[k]->Number;
      int nestedAdded = 0;
      for (auto& [nestedFirst, nested] : nodes[k]->Nested)
        nestedAdded += LayOutGroup(nested, current + (nestedFirst - templateFirst) + nestedAdded, nestedFirst);
      added += nestedAdded;
    }
    return added;
  }

  struct TNumberKey {
    int First;
    const TContext* Context;
    bool operator==(const TNumberKey&) const = default;
  };
  struct TNumberKeyHash {
    size_t operator()(const TNumberKey& k) const {
      const uint64_t h = reinterpret_cast<uintptr_t>(k.Context) * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.First);
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };

  TXBRLRepGrid& grid_;
  TXBRLAxis& axis_;
  int& counter_;
  std::map<int, TItemGroup> roots_;
  // Item numbers already given, by template item and context.
  std::unordered_map<TNumberKey, int, TNumberKeyHash> numbers_;
  std::vector<int> first_;
  std::vector<int> offset_;
  std::unordered_map<int, int> placed_;
};

}  // namespace

TMemberFilter::TMemberFilter(TXBRLRepGrid& grid, TXBRLRepRange& cell) : grid_(grid), cell_(cell) {}

const THashTree* TMemberFilter::KeysOf(const std::string& dimension) const {
  for (const auto& [name, keys] : seen_)
    if (name == dimension) return keys;
  const THashTree* keys = nullptr;
  if (cell_.GetScenarioValue(dimension) == "*") {
    THashNode* node = grid_.ListTaxisKeys.FindNode(dimension);
    if (node && node->HasChildren() && node->GetChildren()->Count() != 0) keys = node->GetChildren();
  }
  seen_.emplace_back(dimension, keys);
  return keys;
}

bool TMemberFilter::Passes(const TContext& context) const {
  for (int i = 0; i < context.Scenario.Count(); ++i) {
    const TDimension* dimension = context.Scenario.GetItem(i);
    const THashTree* keys = KeysOf(dimension->GetName());
    if (!keys) continue;
    const std::string member = dimension->GetMember();
    if (member.empty() || member == kNotStated) continue;
    if (!keys->FindNode(member)) return false;
  }
  return true;
}

bool PassesMemberFilter(TXBRLRepGrid& grid, TXBRLRepRange& cell, const TContext& context) {
  return TMemberFilter(grid, cell).Passes(context);
}

void DeclareFactUnit(TInstance& instance, const std::string& unit) {
  if (unit.empty()) return;
  if (unit == "pure" || unit == "shares") {
    instance.AddUnit(unit, "xbrli:" + unit);
  } else {
    instance.AddNamespace("iso4217", kIso4217);
    instance.AddUnit(unit, "iso4217:" + unit);
  }
}

const TPeriod* TFactWriteMemo::Period(const std::string& text) const {
  auto found = periods_.find(text);
  return found == periods_.end() ? nullptr : &found->second;
}

void TFactWriteMemo::KeepPeriod(const std::string& text, const TPeriod& period) { periods_.emplace(text, period); }

std::string TFactWriteMemo::ItemPrefix(const TXBRLAxis& axis, int index) {
  if (index < 0) return axis.ItemPrefix(index);
  std::vector<std::optional<std::string>>& known = prefixes_[&axis];
  const auto at = static_cast<size_t>(index);
  if (at >= known.size()) known.resize(at + 1);
  if (!known[at]) known[at] = axis.ItemPrefix(index);
  return *known[at];
}

std::string TFactWriteMemo::ContextKey(const std::string& entity, const TPeriod& period,
                                       const std::vector<TMember>& scenario) {
  // Each text with its length in front, so that no text can run into the
  // next one.
  std::string key;
  const auto add = [&key](std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  };
  add(entity);
  for (const TDateTime date : {period.Instant, period.StartDate, period.EndDate})
    key.append(reinterpret_cast<const char*>(&date), sizeof date);
  for (const TMember& member : scenario) {
    add(member.Dimension);
    add(member.Member);
    key += member.Typed ? 'T' : 'E';
    add(member.Element);
  }
  return key;
}

TContext* TFactWriteMemo::Context(const std::string& key) const { return last_ && key == lastKey_ ? last_ : nullptr; }

void TFactWriteMemo::KeepContext(std::string key, TContext* context) {
  lastKey_ = std::move(key);
  last_ = context;
}

namespace {

// A "#period" aspect from the context's period.
void FillPeriodAspect(THashTree& aspects, const TPeriod& period) {
  THashNode* node = aspects.FindNode(kPeriodAspect);
  if (!node) return;
  if (period.Instant != 0) {
    const std::string instant = DateToDotText(period.Instant);
    const std::string held = node->GetValue();
    node->SetValue(WordCount(held, "-") == 2 ? GetWord(held, 1, "-") + "-" + instant : instant);
  } else {
    node->SetValue(DateToDotText(period.StartDate) + "-" + DateToDotText(period.EndDate));
  }
}

void SetAspect(THashTree& aspects, const std::string& name, const std::string& value) {
  if (THashNode* node = aspects.FindNode(name)) node->SetValue(value);
}

// "yyyy-mm-dd" of a fact as a date cell shows it; other texts stay.
std::string DotDateOrText(const std::string& value) {
  try {
    const TDateTime date = TextToDate(value);
    return date != 0 ? DateToDotText(date) : value;
  } catch (const EConvertError&) {
    return value;
  }
}

class TFactLoader {
 public:
  TFactLoader(TXBRLRepGrid& grid, TInstance& instance, int32_t version)
      : grid_(grid),
        instance_(instance),
        version_(version),
        rows_(grid, grid.RowAxis(), counter_),
        cols_(grid, grid.ColAxis(), counter_) {}

  bool Run() {
    Group();
    ShowProgress(3, "Определение порядка элементов", 0, 0);
    ShowProgress(3, "Подготовка шаблона", 0, 0);
    rows_.LayOut();
    cols_.LayOut();
    const bool placed = Fill();
    FillKeyCells();
    ShowProgress(3, "Построение карты открытых осей", 0, 0);
    return placed;
  }

 private:
  bool Bound(TXBRLRepRange& cell) { return cell.IsValueCell() && !cell.GetConcept().empty() && cell.HasPeriod(); }

  void Group() {
    ShowProgress(3, "Группировка фактов", 0, 0);
    for (int r = 1; r <= grid_.GetMaxRow(); ++r)
      for (TXBRLRepRange* cell : RowCells(grid_, r)) {
        if (!Bound(*cell)) continue;
        TFactsList facts;
        cell->FindFacts(facts, version_, nullptr, true, instance_);
        const int c = cell->Rect.Left;
        const TMemberFilter filter(grid_, *cell);
        slots_.reserve(slots_.size() + static_cast<size_t>(facts.Count()));
        for (int i = 0; i < facts.Count(); ++i) {
          const TFact* fact = facts.GetItem(i);
          TContext* context = instance_.FindContext(fact->GetContextRef());
          if (!context || !filter.Passes(*context)) continue;
          const TSlotKey key{rows_.NumberOf(r, *context), cols_.NumberOf(c, *context), rows_.Offset(r),
                             cols_.Offset(c)};
          slots_[key] = TSlot{fact, context};
        }
      }
  }

  // The text of the progress of the fill, from 0 to 50 % and on to 100 %.
  void Progress(int row, int base) {
    if (row % kProgressStep != 0) return;
    const int max = std::max(grid_.GetMaxRow(), 1);
    ShowProgress(3, "Заполнение клеток " + std::to_string(base + 50 * row / max) + "%", 0, 0);
  }

  bool Fill() {
    bool placed = false;
    for (int r = 1; r <= grid_.GetMaxRow(); ++r) {
      Progress(r, 0);
      const int rowItem = rows_.PlacedNumber(r);
      for (TXBRLRepRange* cell : RowCells(grid_, r)) {
        if (!cell->IsValueCell()) continue;
        const int c = cell->Rect.Left;
        auto found = slots_.find(TSlotKey{rowItem, cols_.PlacedNumber(c), rows_.Offset(r), cols_.Offset(c)});
        if (found == slots_.end() || cell->GetConcept().empty() || !cell->HasPeriod()) continue;
        const TSlot& slot = found->second;
        const std::string& unit = slot.Fact->GetUnitRef();
        const std::string& value = slot.Fact->GetValue();
        if (!cell->StyleUnit().empty() && !unit.empty() && unit != cell->CellUnit()) cell->SetUnit(unit);
        cell->SetText(value.empty() || cell->ItemType() != itDate ? value : DotDateOrText(value));
        placed = true;
        FillAspects(*cell, *slot.Context);
      }
    }
    return placed;
  }

  void FillAspects(TXBRLRepRange& cell, const TContext& context) {
    THashTree& rowAspects = grid_.RepRow(cell.Rect.Top)->Aspects();
    THashTree& colAspects = grid_.RepCol(cell.Rect.Left)->Aspects();
    FillPeriodAspect(rowAspects, context.Period);
    FillPeriodAspect(colAspects, context.Period);
    for (int i = 0; i < context.Scenario.Count(); ++i) {
      const TDimension* dimension = context.Scenario.GetItem(i);
      const std::string member = dimension->GetMember();
      SetAspect(rowAspects, dimension->GetName(), member);
      SetAspect(colAspects, dimension->GetName(), member);
    }
    for (int i = 0; i < cell.ScenarioCount(); ++i) {
      const std::string name = cell.GetScenarioName(i);
      if (context.Scenario.FindDimension(name)) continue;
      const std::string member = grid_.dimDefaults.Values(name);
      SetAspect(rowAspects, name, member);
      SetAspect(colAspects, name, member);
    }
  }

  // Empty key cells take their axis's value from the aspects of their
  // item, a row's winning over a column's.
  void FillKeyCells() {
    for (int r = 1; r <= grid_.GetMaxRow(); ++r) {
      Progress(r, 50);
      for (TXBRLRepRange* cell : RowCells(grid_, r)) {
        if (!IsKeyCell(*cell) || !cell->GetText().empty()) continue;
        const std::string name = cell->GetTaxisName(0);
        std::string value;
        const TPoint cols = grid_.ColAxis().ItemSpan(cell->Rect.Left);
        for (int c = cols.X; c <= cols.Y && value.empty(); ++c)
          if (const THashNode* aspect = grid_.RepCol(c)->Aspects().FindNode(name)) value = aspect->GetValue();
        const TPoint rows = grid_.RowAxis().ItemSpan(r);
        for (int row = rows.X; row <= rows.Y; ++row) {
          const THashNode* aspect = grid_.RepRow(row)->Aspects().FindNode(name);
          if (aspect && !aspect->GetValue().empty()) {
            value = aspect->GetValue();
            break;
          }
        }
        if (!value.empty()) cell->SetText(value);
      }
    }
  }

  TXBRLRepGrid& grid_;
  TInstance& instance_;
  const int32_t version_;
  // Item numbers start at 2.
  int counter_ = 2;
  TItemTree rows_;
  TItemTree cols_;
  std::unordered_map<TSlotKey, TSlot, TSlotKeyHash> slots_;
};

// ---- Key open axes --------------------------------------------------------------------------

// The codes of the items one set of values was met in, in the order met:
// nearly always one, kept without a list of its own.
struct TItemCodes {
  bool Met = false;
  std::string First;
  std::vector<std::string> Rest;

  void Add(const std::string& code) {
    if (!Met) {
      Met = true;
      First = code;
    } else if (code != First && std::find(Rest.begin(), Rest.end(), code) == Rest.end()) {
      Rest.push_back(code);
    }
  }
  template <typename F>
  void ForEach(F&& each) const {
    if (Met) each(First);
    for (const std::string& code : Rest) each(code);
  }
};

// Per key open axis: value -> identity of the column or row whose aspects
// hold it, columns first.
void BuildKeyTaxisMap(TXBRLRepGrid& grid, THashTree& map) {
  map.Clear();
  for (int i = 0; i < grid.KeyTaxis.Count(); ++i) {
    const std::string& name = grid.KeyTaxis[i];
    if (name.empty()) continue;
    THashTree* values = map.FindOrAdd(name)->GetChildren();
    const auto take = [&](const THashTree& aspects, int id) {
      const THashNode* aspect = aspects.FindNode(name);
      if (!aspect || aspect->GetValue().empty() || values->FindNode(aspect->GetValue())) return;
      values->FindOrAdd(aspect->GetValue())->IntValue = id;
    };
    for (int c = 1; c <= grid.GetMaxCol(); ++c) take(grid.RepCol(c)->Aspects(), grid.RepCol(c)->Id());
    for (int r = 1; r <= grid.GetMaxRow(); ++r) take(grid.RepRow(r)->Aspects(), grid.RepRow(r)->Id());
  }
}

}  // namespace

// ---- The grid's operations -------------------------------------------------------------------

bool TXBRLRepGrid::LoadFacts(TInstance& instance, bool undoable) {
  std::optional<TUndoGroup<TFastGrid>> group;
  std::optional<TUndoSuspension<TFastGrid>> quiet;
  if (undoable)
    group.emplace(*this);
  else
    quiet.emplace(*this);
  TReadVersion version(instance);
  BeginUpdate();
  bool placed = false;
  try {
    {
      TLoadingGuard loading(*this);
      KeyTaxisMap.Clear();
      ClearData();
      if (!undoable) ClearUndoLog();
      placed = TFactLoader(*this, instance, version.Number()).Run();
      BuildKeyTaxisMap(*this, KeyTaxisMap);
    }
    if (RecalcTaxisOnLoad) taxisProps.Recalculate(*this, 1, 1, 0, 0);
  } catch (...) {
    // The grid is left consistent as far as it got; a formula that fails
    // again here says nothing new.
    if (RecalcTaxisOnLoad && !Loading()) try {
        taxisProps.Recalculate(*this, 1, 1, 0, 0);
      } catch (...) {
      }
    EndUpdate();
    throw;
  }
  EndUpdate();
  return placed;
}

bool TXBRLRepGrid::CheckTaxisValues() {
  // The aspects anew from the key cells.
  for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->ClearAspectValues();
  for (int c = 1; c <= GetMaxCol(); ++c) RepCol(c)->ClearAspectValues();
  IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
               [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) { cell.PushTaxisValue(); },
               nullptr);
  for (int i = 0; i < FixedTaxisValues.Count(); ++i) {
    const std::string name = FixedTaxisValues.Names(i);
    const std::string value = FixedTaxisValues.ValueFromIndex(i);
    for (int r = 1; r <= GetMaxRow(); ++r) SetAspect(RepRow(r)->Aspects(), name, value);
    for (int c = 1; c <= GetMaxCol(); ++c) SetAspect(RepCol(c)->Aspects(), name, value);
  }

  // Values their cells' types refuse (letters in an amount): they are shown
  // and marked, and no fact is written of them.
  std::string refused;
  int count = 0;
  for (int r = 1; r <= GetMaxRow() && count < kMaxReported; ++r)
    for (TXBRLRepRange* cell : RowCells(*this, r)) {
      const std::string text = cell->GetText();
      const std::string expected = ExpectedItemText(cell->ItemType());
      if (cell->GetConcept().empty() || cell->GetDisabled() || text == "-" || text == "#" || expected.empty() ||
          IsFactText(cell->ItemType(), text) || count == kMaxReported)
        continue;
      const std::string where = CellPlaceText(*cell);
      refused += "\r\n" + std::to_string(++count) + ". " + (where.empty() ? "" : where + " ") + "\"" + text +
                 "\": " + expected;
    }
  if (count > 0) {
    MessageHook(nullptr, "Значения не соответствуют типу клеток:" + refused + "\r\nСохранение прервано.", "Ошибка",
                kMbIconError);
    return false;
  }

  // Required values: an explicit open axis of a row with data must be named.
  std::vector<std::pair<std::string, TStringList>> groups;
  for (int r = 1; r <= GetMaxRow() && static_cast<int>(groups.size()) <= kMaxReported; ++r) {
    const std::vector<TXBRLRepRange*> cells = RowCells(*this, r);
    const bool hasData = std::any_of(cells.begin(), cells.end(), [](TXBRLRepRange* cell) {
      return !cell->GetConcept().empty() && !cell->GetText().empty();
    });
    if (!hasData) continue;
    for (TXBRLRepRange* cell : cells) {
      if (!IsKeyCell(*cell) || !cell->GetText().empty() || cell->TaxisCount() != 1 ||
          typedDomains.IndexOfName(cell->GetTaxisName(0)) >= 0)
        continue;
      const std::string caption = cell->GetListCap();
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == caption; });
      if (it == groups.end()) it = groups.insert(groups.end(), {caption, TStringList()});
      const std::string code = RowAxis().ItemPrefix(r);
      if (it->second.IndexOf(code) < 0) it->second.Add(code);
    }
  }
  if (!groups.empty()) {
    std::string text = "Не заполнены обязательные значения открытых осей:";
    for (size_t n = 0; n < groups.size(); ++n)
      text += "\r\n" + std::to_string(n + 1) + ". \"" + groups[n].first + "\", строки [" +
              groups[n].second.CommaText() + "]";
    MessageHook(nullptr, text + "\r\nСохранение прервано.", "Ошибка", kMbIconError);
    return false;
  }

  // Duplicates: two items of one axis with the same values and data in
  // the same cells of the form.
  THashTree xAxis;
  THashTree yAxis;
  // The aspect texts of the rows and the columns, each made once: the
  // check below visits every cell twice.
  const auto aspectsOf = [&](bool columns, int i) -> const THashTree& {
    return columns ? RepCol(i)->Aspects() : RepRow(i)->Aspects();
  };
  const auto aspectTexts = [&](bool columns) {
    const int count = columns ? GetMaxCol() : GetMaxRow();
    std::vector<std::string> texts(static_cast<size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) texts[static_cast<size_t>(i)] = AspectText(aspectsOf(columns, i), &typedDomains);
    return texts;
  };
  const std::vector<std::string> colTexts = aspectTexts(true);
  const std::vector<std::string> rowTexts = aspectTexts(false);
  const auto findDuplicates = [&](bool columns, THashTree& found) {
    const int count = columns ? GetMaxCol() : GetMaxRow();
    const std::vector<std::string>& ownTexts = columns ? colTexts : rowTexts;
    const std::vector<std::string>& otherTexts = columns ? rowTexts : colTexts;
    const int across = columns ? GetMaxRow() : GetMaxCol();
    // A key begins with its item's own values, so only items whose values
    // another item shares can meet one key: the values are hashed first,
    // and keys are made only for the items whose hash recurs.
    std::vector<size_t> hashes(static_cast<size_t>(count) + 1, 0);
    std::vector<size_t> sorted;
    for (int i = 1; i <= count; ++i) {
      if (aspectsOf(columns, i).Count() == 0) continue;
      hashes[static_cast<size_t>(i)] = std::hash<std::string>()(ownTexts[static_cast<size_t>(i)]);
      sorted.push_back(hashes[static_cast<size_t>(i)]);
    }
    std::sort(sorted.begin(), sorted.end());
    const auto recurs = [&](int i) {
      const auto same = std::equal_range(sorted.begin(), sorted.end(), hashes[static_cast<size_t>(i)]);
      return same.second - same.first > 1;
    };
    std::unordered_map<std::string, TItemCodes> codes;
    int shown = 0;
    for (int i = 1; i <= count && shown <= kMaxReported; ++i) {
      // Items of an open axis count also with every value empty: their
      // facts still go to one context per set of values.
      if (aspectsOf(columns, i).Count() == 0 || !recurs(i)) continue;
      const std::string& own = ownTexts[static_cast<size_t>(i)];
      const std::string code = columns ? ColAxis().ItemPrefix(i) : RowAxis().ItemPrefix(i);
      bool duplicate = false;
      for (int j = 1; j <= across; ++j) {
        TXBRLRepRange* cell = RangeAt(columns ? TPoint{i, j} : TPoint{j, i}, true);
        if (!cell || cell->GetConcept().empty() || cell->GetText().empty()) continue;
        TItemCodes& where = codes[own + otherTexts[static_cast<size_t>(j)] + cell->GetFactKey()];
        where.Add(code);
        if (where.Rest.empty()) continue;
        duplicate = true;
        TStringList* list = found.FindOrAdd(own)->GetStrings();
        where.ForEach([list](const std::string& c) {
          if (list->IndexOf(c) < 0) list->Add(c);
        });
      }
      if (duplicate) ++shown;
    }
  };
  findDuplicates(true, xAxis);
  findDuplicates(false, yAxis);
  if (xAxis.Count() == 0 && yAxis.Count() == 0) return true;
  bool continueSave = false;
  if (onTaxisDuplicate)
    onTaxisDuplicate(*this, xAxis, yAxis, continueSave);
  else
    MessageHook(nullptr, "Дублирование наборов значений открытых осей. Сохранение прервано.", "Ошибка",
                kMbIconError);
  return continueSave;
}

void TXBRLRepGrid::WriteFacts(TInstance& instance, int32_t version, int& counter, int toRow, int fromRow) {
  const int last = std::min(toRow, GetMaxRow());
  if (last < fromRow) return;
  std::vector<std::string> units;
  for (int r = std::max(fromRow, 1); r <= last; ++r)
    for (TXBRLRepRange* cell : RowCells(*this, r)) {
      // Key cells only: a check before the save has made the aspects, and
      // a concept cell that adds its value to its item's key would add it
      // once more.
      if (cell->GetConcept().empty()) cell->PushTaxisValue();
      if (cell->GetConcept().empty() || cell->StyleUnit().empty()) continue;
      const std::string unit = cell->CellUnit();
      if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    }
  const TStringList& namespaces = GetNamespaces();
  for (int i = 0; i < namespaces.Count(); ++i) instance.AddNamespace(namespaces.Names(i), namespaces.ValueFromIndex(i));
  for (const std::string& unit : units) DeclareFactUnit(instance, unit);
  instance.SchemaRef = Schema;
  int32_t next = counter;
  TFactWriteMemo memo;
  for (int r = std::max(fromRow, 1); r <= last; ++r)
    for (TXBRLRepRange* cell : RowCells(*this, r)) cell->WriteFact(version, instance, &next, &memo);
  counter = next;
}

void TXBRLRepGrid::CheckTaxisKeyChanges() {
  THashTree current;
  BuildKeyTaxisMap(*this, current);
  for (int i = 0; i < KeyTaxis.Count(); ++i) {
    const std::string& name = KeyTaxis[i];
    THashNode* before = KeyTaxisMap.FindNode(name);
    THashNode* now = current.FindNode(name);
    if (!before || !before->HasChildren()) continue;
    // Identity -> value now.
    std::unordered_map<int64_t, std::string> byId;
    if (now && now->HasChildren())
      now->GetChildren()->ForEach([&](THashNode& node, bool&) { byId.emplace(node.IntValue, node.GetName()); });
    THashNodesList old;
    before->GetChildren()->GetNodeList(old);
    for (THashNode* node : old) {
      const std::string& oldValue = node->GetName();
      auto moved = byId.find(node->IntValue);
      if (moved != byId.end() && moved->second != oldValue) {
        if (onKeyTaxisChanged) onKeyTaxisChanged(*this, name, oldValue, moved->second);
      } else if (!now || !now->HasChildren() || !now->GetChildren()->FindNode(oldValue)) {
        if (onKeyTaxisChanged) onKeyTaxisChanged(*this, name, oldValue, "");
      }
    }
  }
  KeyTaxisMap.Assign(&current);
}

bool TXBRLRepGrid::SaveFacts(TInstance& instance, bool checkOnly) {
  if (!CheckTaxisValues()) return false;
  if (checkOnly) return true;
  TWriteVersion version(instance);
  int counter = 1;
  try {
    WriteFacts(instance, version.Number(), counter, GetMaxRow(), 1);
    CheckTaxisKeyChanges();
  } catch (...) {
    version.Commit();
    throw;
  }
  version.Commit();
  return true;
}

}  // namespace tarq
