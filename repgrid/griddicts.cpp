// The report grid as a dictionary of its own: "YesNo" and the lists of its
// lists section serve list cells of a form that no registered dictionary
// serves. Also the cell commands and the binding of open-axis key cells to
// lists and to the open-axis member dictionaries.
#include <string>
#include <vector>

#include "grid/undoscope.h"
#include "platform/codepage.h"
#include "repgrid/axis.h"
#include "repgrid/griddicts.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

// Each "=" starts a new part: "a=b=c" gives {"a", "b", "c"}, "a" gives {"a"}, and "a=" gives {"a",
// ""}.
std::vector<std::string> SplitParts(const std::string& line) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t eq = line.find('=', start);
    parts.push_back(line.substr(start, eq - start));
    if (eq == std::string::npos) return parts;
    start = eq + 1;
  }
}

bool IsListHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

// The list id of a header line "[id]"; empty for any other line.
std::string ListIdOf(const std::string& line) {
  // Both "[" with no closing "]" and "[]" give empty. UpdateListIndex takes an empty id as the end
  // of any list.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
  return line.substr(1, line.size() - 2);
}

bool IsYes(const std::string& value) {
  return value == "1" || value == "Д" || value == "д" || value == "Y" || value == "y";
}

}  // namespace

std::string ListItemPart(const std::string& line, int n) {
  // "k=a=b" gives "k" for 1, "a" for 2, "b" for 3, empty for 4 and the whole line for 0.
  if (n < 1) return line;
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t eq = line.find('=', start);
    if (eq == std::string::npos) return {};
    start = eq + 1;
  }
  return line.substr(start, line.find('=', start) - start);
}

// ---- The list index ------------------------------------------------------------------

void TXBRLRepGrid::UpdateListIndex() {
  if (!ListIndexStale) return;
  ListIndex.Clear();
  const TStringList& lists = GetLists();
  std::string id;
  bool inList = false;
  for (int i = 0; i < lists.Count(); ++i) {
    const std::string& line = lists[i];
    if (IsListHeader(line)) {
      id = ListIdOf(line);
      // A bad header ends the current list, and its lines are skipped until the next good header.
      inList = !id.empty();
      // Added even when it has no items, so FindNode finds an empty list and CheckValue reports it
      // as known.
      if (inList) ListIndex.FindOrAdd(id);
      continue;
    }
    if (!inList || line.empty()) continue;
    const size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const auto put = [&](const std::string& list, const std::string& name, const std::string& value) {
      THashNode* node = ListIndex.FindOrAdd(list);
      node->GetChildren()->SetValue(name, value);
    };
    // A line without "=" is both key and text: "X" is filed as if it were "X=X" under id,
    // id_COLS_1 and id_COLS_2.
    if (eq == std::string::npos) {
      const std::string whole = key + "=" + key;
      put(id, key, key);
      put(id + "_COLS_1", key, whole);
      put(id + "_COLS_2", key, whole);
      continue;
    }
    // In list L, "01=Alpha=A" files key 01 with text "Alpha=A" under L. It also files the whole
    // line under L_COLS_1 by 01, under L_COLS_2 by Alpha and under L_COLS_3 by A.
    put(id, key, line.substr(eq + 1));
    put(id + "_COLS_1", key, line);
    const std::vector<std::string> parts = SplitParts(line);
    for (size_t n = 1; n < parts.size(); ++n) put(id + "_COLS_" + std::to_string(n + 1), parts[n], line);
  }
  ListIndexStale = false;
}

// ---- IFastDictionary -------------------------------------------------------------------

bool TXBRLRepGrid::CheckValue(const std::string& dictId, int column, bool /*verify*/, TStringList& fields,
                              const std::string& key) {
  if (dictId == kYesNoDict) {
    // The yes/no list needs no index. Its fields are "1" and "Да" for yes and "0" and "-"
    // otherwise, and the check always succeeds.
    const bool yes = IsYes(key);
    fields.Add(yes ? "1" : "0");
    fields.Add(yes ? "Да" : "-");
    return true;
  }
  UpdateListIndex();
  // An empty key gives five empty fields and succeeds only when the list is known.
  if (key.empty()) {
    for (int i = 0; i < 5; ++i) fields.Add("");
    return ListIndex.FindNode(dictId) != nullptr;
  }
  // column picks the part the key is matched on. With "01=Alpha=A", key "Alpha" is found only with
  // column 2, and the fields are then "01", "Alpha" and "A".
  THashNode* columnNode = ListIndex.FindNode(dictId + "_COLS_" + std::to_string(column));
  if (!columnNode || !columnNode->HasChildren()) return false;
  THashNode* item = columnNode->GetChildren()->FindNode(key);
  if (!item) return false;
  const std::vector<std::string> parts = SplitParts(item->GetValue());
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    // Only the second part, the item's text, may be rewritten by onGetDictText before it is added.
    if (i == 1 && onGetDictText) onGetDictText(*this, dictId, key, part);
    fields.Add(part);
  }
  return true;
}

bool TXBRLRepGrid::SelectValue(const std::string& dictId, int /*column*/, const std::string& caption,
                               std::string& key) {
  // Without OnSelectFromList nothing is offered and key is left unchanged; the call still reports
  // success. Column -1 hands over whole lines.
  if (OnSelectFromList) {
    TStringList items;
    FillList(dictId, -1, items);
    OnSelectFromList(*this, dictId, items, key, caption);
  }
  return true;
}

void TXBRLRepGrid::FillList(const std::string& dictId, int column, TStringList& list) {
  if (dictId == kYesNoDict) {
    // For yes/no, column 1 gives the keys and column 2 the texts, in the same order; any other
    // column gives nothing.
    if (column == 1) {
      list.Add("0");
      list.Add("1");
    } else if (column == 2) {
      list.Add("Нет");
      list.Add("Да");
    }
    return;
  }
  // Straight from the lists section: the order of the items is the form's.
  const TStringList& lists = GetLists();
  // Reads the lists section itself, not the index, so a repeated key appears as often as it is
  // written. An unknown id leaves i at Count, and nothing is added.
  const std::string header = "[" + dictId + "]";
  int i = 0;
  while (i < lists.Count() && lists[i] != header) ++i;
  for (++i; i < lists.Count() && !IsListHeader(lists[i]); ++i) {
    const std::string& line = lists[i];
    if (line.empty()) continue;
    list.Add(column == -1 ? line : ListItemPart(line, column));
  }
}

bool TXBRLRepGrid::FindDictionary(const std::string& id, std::shared_ptr<IFastDictionary>& dict) {
  dict.reset();
  try {
    // A registered dictionary with the same id wins over the grid's own. A registry lookup that
    // throws counts as no match.
    if (tarq::FindDictionary(id, dict)) return true;
  } catch (const std::exception&) {
    dict.reset();
  }
  if (NoOwnDictionaries) return false;
  // The index may be stale here, so on a miss the grid looks for the header line in the lists
  // section itself.
  bool own = id == kYesNoDict || ListIndex.FindNode(id) != nullptr;
  if (!own) own = GetLists().IndexOf("[" + id + "]") >= 0;
  if (!own) return false;
  // The grid outlives the cells and editors that ask it: a reference that
  // owns nothing.
  dict = std::shared_ptr<IFastDictionary>(std::shared_ptr<IFastDictionary>(), this);
  return true;
}

// ---- Cell commands ---------------------------------------------------------------------------

void TXBRLRepGrid::DoCellCommand(const std::string& command, TXBRLRepRange& cell) {
  const int row = cell.Rect.Top;
  // The rest of the command after "sh_" is a tag toggled in VisibilityTags, compared without
  // regard to case: a present tag is removed and an absent one is added. Unlike the row commands,
  // this command then also reaches OnCellCommand.
  if (command.starts_with("sh_")) {
    const std::string tag = command.substr(3);
    bool found = false;
    for (int i = 0; i < VisibilityTags.Count(); ++i)
      if (AnsiSameText(VisibilityTags[i], tag)) {
        VisibilityTags.Delete(i);
        found = true;
        break;
      }
    if (!found) VisibilityTags.Add(tag);
    UpdateView();
    Invalidate();
  } else if (command == "clear_list") {
    // Row commands act on the cell's top row and return without calling OnCellCommand.
    RowItemCommand(row, TXBRLAxis::icClearList);
    return;
  } else if (command == "clear_line") {
    RowItemCommand(row, TXBRLAxis::icClear);
    return;
  } else if (command == "del_line") {
    // The clear and the delete both run while one TUndoGroup lives, the clear first.
    TUndoGroup<TFastGrid> group(*this);
    RowItemCommand(row, TXBRLAxis::icClear);
    RowItemCommand(row, TXBRLAxis::icDelete);
    return;
  } else if (command == "ins_line_before") {
    RowItemCommand(row, TXBRLAxis::icAddBefore);
    return;
  } else if (command == "ins_line_after") {
    RowItemCommand(row, TXBRLAxis::icAddAfter);
    return;
  }
  if (OnCellCommand) OnCellCommand(*this, cell, command);
}

// ---- Open-axis bindings ------------------------------------------------------------------------

void TXBRLRepGrid::BindTaxisCells(const std::string& name, const std::string& list, const std::string& options,
                                  const std::string& map, bool withOptions, const TRect& rect) {
  IterateCells(rect,
               [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                 const std::string conceptName = cell.GetConcept();
                 // A cell is bound by its concept. Only when it has no concept is it bound by one
                 // of its open-axis names.
                 bool bound = conceptName == name;
                 // Open-axis entries are names alone or name=value.
                 for (int i = 0; conceptName.empty() && !bound && i < cell.TaxisCount(); ++i)
                   bound = cell.GetTaxisName(i) == name;
                 if (!bound) return;
                 // A cell already bound the same way is left alone, so a second call does not
                 // overwrite its loaded list with the bound one. Options are compared only when
                 // withOptions is set.
                 if (cell.ItemType() == itDictButton && cell.GetList() == list && cell.GetDictMap() == map &&
                     (!withOptions || cell.GetListOptions() == options))
                   return;
                 cell.GetRepStyle()->SetItemType(itDictButton);
                 // The list the cell had is kept as its loaded list before the new one replaces
                 // it.
                 cell.SetLoadedList(cell.GetList());
                 cell.SetList(list);
                 cell.SetDictMap(map);
                 if (withOptions) cell.SetListOptions(options);
               },
               nullptr);
}

void TXBRLRepGrid::SetTaxisDictionary(const std::string& name, const std::string& options,
                                      const std::string& map) {
  // An empty name is ignored. The member dictionary is the name plus kTaxisDictSuffix, so "Region"
  // gives "Region.taxis". The binding is kept in TaxisBindings and applied to every cell of the
  // grid.
  if (name.empty()) return;
  const std::string list = name + kTaxisDictSuffix;
  THashTree* binding = TaxisBindings.FindOrAdd(name)->GetChildren();
  binding->SetValue("list", list);
  binding->SetValue("options", options);
  binding->SetValue("map", map);
  BindTaxisCells(name, list, options, map, true, TRect{1, 1, GetMaxCol(), GetMaxRow()});
}

void TXBRLRepGrid::SetTaxisList(const std::string& name, const std::string& listId, const std::string& map) {
  if (name.empty()) return;
  // Unlike the dictionary form, no options are stored, and the cells' existing options are neither
  // compared nor changed.
  THashTree* binding = TaxisBindings.FindOrAdd(name)->GetChildren();
  binding->SetValue("list", listId);
  binding->SetValue("map", map);
  BindTaxisCells(name, listId, "", map, false, TRect{1, 1, GetMaxCol(), GetMaxRow()});
}

void TXBRLRepGrid::SetTaxisList(const std::string& /*modelKey*/, const std::string& conceptName,
                                const std::string& editor, const std::string& map) {
  SetTaxisList(conceptName, editor, map);
}

void TXBRLRepGrid::SetTaxisDictionary(const std::string& /*modelKey*/, const std::string& taxis,
                                      const std::string& options, const std::string& map) {
  SetTaxisDictionary(taxis, options, map);
}

}  // namespace tarq
