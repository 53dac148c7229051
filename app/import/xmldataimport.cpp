/*
 * Reads a user's XML data file through SAX callbacks and writes its values into hidden report
 * grids, one grid per report model. TXMLParser turns element starts, ends and text into
 * TGridImportTask calls. The task finds the template model that covers each form and table pair,
 * loads a grid for it, finds rows by line codes and columns by column codes, and pastes each value
 * into a cell. A value whose row is not yet known waits in a queue until its line ends. Template
 * nodes are deleted from the shared tree as they are used, so a second pass over the file reaches
 * the next template for a shared table. The caller must call FinishModel after Run to save the
 * last model, or DiscardModel after a failure.
 */
#include "app/import/xmldataimport.h"

#include <algorithm>
#include <filesystem>

#include "app/import/importmapping.h"
#include "app/import/xmlimporttemplates.h"
#include "core/hashtree.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repgrid.h"

namespace tarq {

namespace {

// The words of a template key: kind "#" identifier "#" ...
std::string Word(const std::string& key, int index) {
  // Skips index separators before taking the word. For "table#T1#x" with index 1, the first '#' is
  // at 5, so start is 6, the next '#' is at 8, and the result is "T1". An index past the last word
  // gives "", and index 0 gives the text before the first '#', or the whole key when it has none.
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = key.find('#', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  const size_t end = key.find('#', start);
  return key.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The null check lets chained lookups pass a missing node through as null instead of failing.
THashTree* Children(THashNode* node) { return node != nullptr ? node->GetChildren() : nullptr; }

std::string Attr(THashNode* node, const char* name) {
  // A node's attributes are its child entries, so a null node or one without children gives "".
  return node != nullptr && node->HasChildren() ? node->GetChildren()->GetValue(name) : std::string();
}

// The first child (least first) of tree whose key has kind and identifier.
THashNode* FirstOf(THashTree* tree, const std::string& kind, const std::string& id = {}) {
  // An empty id matches any identifier. Setting go to false stops the ascending walk at the first
  // match.
  THashNode* found = nullptr;
  if (tree == nullptr) return nullptr;
  tree->ForEachAscending([&](THashNode& node, bool& go) {
    if (Word(node.GetName(), 0) == kind && (id.empty() || Word(node.GetName(), 1) == id)) {
      found = &node;
      go = false;
    }
  });
  return found;
}

// An open-axis key cell of axis (any axis when empty): one bound to a list
// named by the axis, or one of the axis without a concept, as forms whose
// keys are typed in have them.
bool IsKeyCell(TXBRLRepRange& cell, const std::string& axis) {
  // With no axis given, a cell qualifies when it has an open axis and is either bound to a list or
  // has no concept. With an axis given, the list name must equal it, or a concept-less cell's
  // first open axis must carry that name.
  if (axis.empty()) return cell.TaxisCount() > 0 && (!cell.GetList().empty() || cell.GetConcept().empty());
  return cell.GetList() == axis || (cell.GetConcept().empty() && cell.TaxisCount() > 0 && cell.GetTaxisName(0) == axis);
}

// Only the parse result is used; the parsed value is thrown away.
bool IsNumber(const std::string& text) {
  int value = 0;
  return TryStrToInt(text, value);
}

}  // namespace

// Both references are kept, so host and templates must outlive the task. The templates tree is
// changed as forms and tables finish.
TGridImportTask::TGridImportTask(IXMLImportHost& host, THashTree& templates, TPasteMode mode)
    : host_(host), templates_(templates), mode_(mode) {}

TGridImportTask::~TGridImportTask() = default;

// ---- Models ----------------------------------------------------------------------

THashNode* TGridImportTask::FindModelFor(const std::string& form, const std::string& table,
                                         THashNode* only) const {
  // A model matches when its "form#<form>" child holds a "table" entry with identifier table. When
  // only is set, every other model is skipped, so the call just asks whether that model covers the
  // pair.
  THashNode* found = nullptr;
  templates_.ForEachAscending([&](THashNode& model, bool& go) {
    if (only != nullptr && &model != only) return;
    if (FirstOf(Children(Children(&model)->FindNode("form#" + form)), "table", table) != nullptr) {
      found = &model;
      go = false;
    }
  });
  return found;
}

void TGridImportTask::SwitchModel(const std::string& form, const std::string& table) {
  form_ = form;
  table_ = table;
  // A table that two templates cover is read again in a second pass, for
  // the second template's model.
  bool shared = false;
  // shared becomes true only when a covering template that is not a markedtable2table one is
  // followed, in ascending order, by another covering template.
  bool metOne = false;
  templates_.ForEachAscending([&](THashNode& model, bool& go) {
    THashNode* found = FirstOf(Children(Children(&model)->FindNode("form#" + form)), "table", table);
    if (found == nullptr) return;
    if (metOne) {
      shared = true;
      go = false;
    } else if (Attr(found, "srcType") != "markedtable2table") {
      metOne = true;
    }
  });
  if (shared) secondPass_ = true;
  THashNode* model = nullptr;
  // The current template is kept while it covers the pair. For a shared pair it does not cover,
  // the model is cleared so the pair's elements are skipped until the second pass.
  if (modelNode_ == nullptr) {
    model = FindModelFor(form, table, nullptr);
  } else if (FindModelFor(form, table, modelNode_) != nullptr) {
    model = modelNode_;
  } else if (shared) {
    model_.clear();
    return;
  } else {
    model = FindModelFor(form, table, nullptr);
    if (model == nullptr) return;
  }
  // The error is held back for forms and pairs already finished, so a second pass does not report
  // again tables whose templates the first pass deleted.
  if (model == nullptr) {
    // Said as an error: whatever the table holds is not loaded.
    if (finishedForms_.count(form) == 0 && finishedPairs_.count(form + "=" + table) == 0)
      host_.LogError("Ошибка: модель для формы " + form + " и таблицы (списка) " + table +
                     " не найдена. Данные этой таблицы не будут загружаться (файл " + path_ + ")");
    model_.clear();
    return;
  }
  if (!host_.HasModel(model->GetName())) {
    host_.LogError("Ошибка: модель " + model->GetName() + ", указанная в шаблоне импорта для формы " + form +
                   " и таблицы (списка) " + table + ", отсутствует в текущем периоде. Данные этой таблицы не будут "
                   "загружаться (файл " + path_ + ")");
    model_.clear();
    return;
  }
  modelNode_ = model;
  model_ = model->GetName();
  // When the grid already holds this model, loading simply goes on into it. Otherwise the previous
  // grid is checked and saved before a new grid is loaded.
  if (loaded_ && model_ == loadedModel_) return;
  FinishModel();
  loadedModel_ = model_;
  // Line state from the previous model must not steer row lookup in the new grid.
  xmlLine_.clear();
  lineKind_.clear();
  host_.Log("");
  host_.Log("Загрузка данных в модель " + model_ + " (" + DateTimeToStr(Now()) + ")");
  host_.ProcessMessages();
  LoadModel();
}

void TGridImportTask::LoadModel() {
  // A fresh grid for each model. Duplicate open-axis values only log a line and let saving
  // continue.
  grid_ = std::make_unique<TXBRLRepGrid>();
  grid_->ImportMode = true;
  grid_->onTaxisDuplicate = [this](TXBRLRepGrid&, THashTree&, THashTree&, bool& continueSave) {
    host_.Log("Дублирование значений осей. Данные пропущены\r\n"
              "Возможно, необходимо выполнить настройку идентификаторов открытых осей для раздела.");
    continueSave = true;
  };
  host_.PrepareGrid(*grid_, loadedModel_, mode_);
  grid_->BeginUpdate();
  grid_->SetUndoLogEnabled(false);
  // The guard stays alive until FinishModel or DiscardModel releases it, which keeps the grid in
  // its loading state for every paste.
  loading_ = std::make_unique<TXBRLRepGrid::TLoadingGuard>(*grid_);
  // Reset so that no row or column of the previous grid is used.
  row_ = col_ = -1;
  loaded_ = true;
}

void TGridImportTask::FinishModel() {
  // Does nothing when no grid is loaded, so the call after Run is harmless when every table was
  // skipped.
  if (!loaded_) return;
  // The guard is released before the recalculation and EndUpdate, so both run on a grid that has
  // left its loading state.
  loading_.reset();
  host_.Log("Пересчет вычисляемых открытых осей");
  grid_->taxisProps.Recalculate(*grid_, 1, 0, 0, 1);
  grid_->EndUpdate();
  host_.Log("Загрузка окончена. Сохраняем данные");
  // The grid's own model: the current one may have been cleared by a table
  // that no template of this pass covers.
  if (grid_->CheckTaxisValues() && !host_.SaveGrid(*grid_))
    host_.LogError(kModelNotLoaded + loadedModel_);
  else
    host_.Log("Загрузка данных в модель " + loadedModel_ + " завершена");
  host_.ProcessMessages();
  loaded_ = false;
}

std::string TGridImportTask::DiscardModel() {
  // The guard is reset before the grid because it was built on the grid. The return value names
  // the model for the error message.
  if (!loaded_) return "";
  loading_.reset();
  grid_.reset();
  loaded_ = false;
  return loadedModel_;
}

// ---- Elements ----------------------------------------------------------------------

void TGridImportTask::FormStart(const std::string& form) {
  form_ = form;
  // A form element starts with no second pass requested.
  secondPass_ = false;
}

void TGridImportTask::FormEnd() {
  // A template model serves one form element of a pass.
  if (modelNode_ != nullptr) {
    // The node is removed from the shared tree, so later lookups for this form's tables find the
    // next template that covers them.
    templates_.Delete(modelNode_->GetName());
    modelNode_ = nullptr;
  }
  finishedForms_.insert(form_);
}

void TGridImportTask::TableStart(const std::string& table, bool isTable) {
  // The column cache is cleared for each table because column codes map to different columns per
  // table. A table element, unlike a list, also ends any run of markedtables, so a later
  // markedtable with the same id switches model again.
  metTables_ = true;
  remembered_.clear();
  if (isTable) marked_.clear();
  // The model is switched only when the table changes or no model is active.
  if (table != table_ || model_.empty()) SwitchModel(form_, table);
  // Resetting the counter makes the first line or item of a list take the list's first row.
  itemCounter_ = 0;
}

void TGridImportTask::TableEnd() {
  // The table entry is removed from the template's form, so the second pass does not match this
  // template for the pair again.
  if (modelNode_ == nullptr) return;
  THashTree* forms = Children(Children(modelNode_)->FindNode("form#" + form_));
  if (THashNode* table = FirstOf(forms, "table", table_)) forms->Delete(table->GetName());
  finishedPairs_.insert(form_ + "=" + table_);
}

THashTree* TGridImportTask::FormTables() const {
  // Null when no template is active or the template has no entry for this form.
  return modelNode_ != nullptr ? Children(Children(modelNode_)->FindNode("form#" + form_)) : nullptr;
}

THashNode* TGridImportTask::TemplateTable() const {
  THashTree* tables = FormTables();
  // With no variant chosen, the first table entry for table_ is used, and null when the form has
  // no tables.
  if (variant_.empty() || tables == nullptr) return FirstOf(tables, "table", table_);
  // The variant of the markedtable chosen by its attribute.
  THashNode* found = nullptr;
  // The variant is the table entry for table_ that holds a taxis entry whose id attribute equals
  // variant_. Null when none does.
  tables->ForEachAscending([&](THashNode& table, bool& go) {
    if (Word(table.GetName(), 0) != "table" || Word(table.GetName(), 1) != table_ || !table.HasChildren()) return;
    table.GetChildren()->ForEachAscending([&](THashNode& entry, bool& goOn) {
      if (Word(entry.GetName(), 0) == "taxis" && Attr(&entry, "id") == variant_) {
        found = &table;
        goOn = go = false;
      }
    });
  });
  return found;
}

THashNode* TGridImportTask::TemplateLine(const std::string& lineId) const {
  // A direct "line#<id>" entry counts only when it has a non-empty id attribute. Otherwise the
  // line is looked for inside each taxis entry of the table.
  THashTree* table = Children(TemplateTable());
  if (table == nullptr) return nullptr;
  THashNode* line = table->FindNode("line#" + lineId);
  if (line != nullptr && !Attr(line, "id").empty()) return line;
  // Lines of a fixed open-axis value lie under its taxis entry.
  THashNode* found = nullptr;
  table->ForEachAscending([&](THashNode& node, bool& go) {
    if (Word(node.GetName(), 0) != "taxis" || !node.HasChildren()) return;
    THashNode* inner = node.GetChildren()->FindNode("line#" + lineId);
    if (inner != nullptr && !Attr(inner, "id").empty()) {
      found = inner;
      go = false;
    }
  });
  return found;
}

std::string TGridImportTask::RowCode(const std::string& lineId) {
  THashNode* line = TemplateLine(lineId);
  // Besides returning the row code, this sets lineKind_ and keyColumn_, which FindTableLine,
  // FindCol and PutValue read. For col2lineid the line's id attribute is the number of the column
  // that carries the row code.
  lineKind_ = Attr(line, "srcType");
  keyColumn_ = lineKind_ == "col2lineid" ? Attr(line, "id") : std::string();
  // For a plain line, its id attribute is the code. Without a template line, the identifier of the
  // table's first line entry is used, and without any line entry, lineId itself.
  if (lineKind_.empty()) {
    if (line != nullptr) return Attr(line, "id");
    THashNode* first = FirstOf(Children(TemplateTable()), "line");
    return first != nullptr ? Word(first->GetName(), 1) : lineId;
  }
  // Other kinds are not found by code, and their empty code is not searched.
  if (lineKind_ != "col2lineid") return "";
  if (!IsNumber(keyColumn_)) return "-1";
  const int key = StrToInt(keyColumn_);
  // The queued value of the key column becomes the code and leaves the queue, so it is never
  // pasted as a cell value. When none is queued yet, the code is "".
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (it->Col == key) {
      std::string code = it->Value;
      pending_.erase(it);
      return code;
    }
  return "";
}

bool TGridImportTask::HasValueCells(int row) {
  // Only visible columns count. A row with no value cell is never chosen as a target row.
  for (int c = 1; c <= grid_->GetMaxCol(); ++c) {
    if (!grid_->IsColVisible(c)) continue;
    TXBRLRepRange* cell = grid_->RangeAt(TPoint{c, row}, true);
    if (cell != nullptr && cell->IsValueCell()) return true;
  }
  return false;
}

int TGridImportTask::FirstValueRow(const std::string& prefix, int from) {
  // from is raised to at least 1. An empty prefix matches any row whose prefix is not empty. The
  // result is -1 when no row qualifies.
  for (int r = std::max(from, 1); r <= grid_->GetMaxRow(); ++r) {
    const std::string& code = grid_->RepRow(r)->Prefix;
    if ((prefix.empty() ? !code.empty() : code == prefix) && HasValueCells(r)) return r;
  }
  return -1;
}

void TGridImportTask::FindTableLine(const std::string& lineId, bool inItem) {
  std::string code = RowCode(lineId);
  int first = 1, last = grid_->GetMaxRow();
  if (inItem) {
    // A markedtable's lines stay within the item its keys chose, also
    // after a line that matched no row.
    const int within = inMarked_ && itemRow_ >= 1 ? itemRow_ : row_;
    // Without an anchoring row, the search covers the whole grid.
    if (within < 1) return FindTableLine(lineId, false);
    first = grid_->RowAxis().ItemFirst(within);
    last = grid_->RowAxis().ItemLast(within);
  }
  row_ = -1;
  // Only plain and col2lineid lines are searched. Other kinds leave row_ at -1.
  if (lineKind_ != "" && lineKind_ != "col2lineid") return;
  TXBRLAxis& rows = grid_->RowAxis();
  for (int r = first; r <= last; ++r) {
    const std::string display = rows.DisplayPrefix(r);
    // Codes of the form may carry leading zeros the file leaves out: up to
    // two are added, and kept for the rows that follow.
    if (!display.empty() && (inItem || display.find('.') == std::string::npos) && code.size() < display.size()) {
      const size_t pad = std::min<size_t>(display.size() - code.size(), 2 - std::min(padding_, 2));
      if (pad > 0 && !code.empty()) {
        code.insert(0, pad, '0');
        padding_ += static_cast<int>(pad);
      }
    }
    // A matching row still needs value cells, so a heading row with the same code is passed over.
    if (display == code && HasValueCells(r)) {
      row_ = r;
      return;
    }
  }
}

void TGridImportTask::FirstListRow() {
  // col2lineid rows are chosen later, from the key column's value, so no row is taken here.
  if (lineKind_ == "col2lineid") {
    row_ = -1;
    return;
  }
  THashNode* first = FirstOf(Children(TemplateTable()), "line");
  int row = -1;
  // In a markedtable, the search runs from the bottom for the last row that has a prefix and value
  // cells.
  if (inMarked_) {
    for (int r = grid_->GetMaxRow(); r >= 1 && row < 1; --r)
      if (!grid_->RepRow(r)->Prefix.empty() && HasValueCells(r)) row = r;
  } else {
    row = FirstValueRow(first != nullptr ? Word(first->GetName(), 1) : "");
  }
  if (row < 1) {
    row_ = -1;
    return;
  }
  TXBRLAxis& rows = grid_->RowAxis();
  // row_ moves to the last row of the list that starts at row. When the list extent's Y is greater
  // than its X, an item is added after row_ and row_ moves into it.
  row_ = std::max(row, rows.ListLast(row, false));
  const TPoint extent = rows.ListExtent(row);
  if (extent.Y > extent.X) {
    rows.ExecuteItemCommand(row_, TXBRLAxis::icAddAfter);
    ++row_;
  }
}

void TGridImportTask::NextListItem() {
  // A col2lineid line is placed by its code again, inside the markedtable's item when in one.
  if (lineKind_ == "col2lineid" && !xmlLine_.empty()) {
    FindTableLine(xmlLine_, inMarked_);
    return;
  }
  TXBRLAxis& rows = grid_->RowAxis();
  // Outside a markedtable, each keycols item is appended after the end of the whole list, found
  // anew from the list's first row.
  if (lineKind_ == "keycols" && !inMarked_) {
    FirstListRow();
    if (row_ < 1) return;
    const int last = std::max(row_, rows.ListLast(row_, true));
    rows.ExecuteItemCommand(last, TXBRLAxis::icAddAfter);
    row_ = last + 1;
    return;
  }
  if (row_ >= 1) {
    // ItemLast is read before the add, so last + 1 is the first row of the new item. Nothing
    // happens when no current row exists.
    const int last = rows.ItemLast(row_);
    rows.ExecuteItemCommand(row_, TXBRLAxis::icAddAfter);
    row_ = last + 1;
  }
}

void TGridImportTask::LineStart(const std::string& lineId) {
  lineId_ = lineId;
  // Values still queued from a previous unclosed line are dropped and counted as unplaced.
  DropPending();
  const std::string kind = Attr(TemplateTable(), "srcType");
  // Inside a markedtable, a markedtable2table line is looked for across the whole grid, not within
  // the item.
  if (inMarked_ && kind == "markedtable2table") {
    FindTableLine(lineId, false);
    return;
  }
  // In table2list, each line element becomes a list item. The first one takes the list's first
  // row, and later ones add items.
  if (kind == "table2list") {
    ++itemCounter_;
    xmlLine_ = lineId;
    RowCode(lineId);  // the line's kind
    if (itemCounter_ == 1)
      FirstListRow();
    else
      NextListItem();
    return;
  }
  FindTableLine(lineId, inMarked_);
}

void TGridImportTask::LineEnd() {
  // The row of a col2lineid line is found only now, after its key column's value has been queued.
  // The queued values are then written into that row.
  if (lineKind_ == "col2lineid") FindTableLine(lineId_, inMarked_ && markedCounter_ > 0);
  WritePending();
  lineId_.clear();
}

void TGridImportTask::ItemStart() {
  ++itemCounter_;
  DropPending();
  if (itemCounter_ == 1)
    FirstListRow();
  else
    NextListItem();
  // A non-empty lineId_ lets Text treat the item's column text as being inside a line.
  lineId_ = std::to_string(itemCounter_);
}

void TGridImportTask::ItemEnd() {
  // For col2lineid, the row is chosen at the item's end before the queued values are written.
  if (lineKind_ == "col2lineid") {
    if (inMarked_ && markedCounter_ > 0)
      FirstListRow();
    else
      NextListItem();
  }
  WritePending();
}

void TGridImportTask::SummaryStart() {
  // "0" marks the text as being inside a line.
  lineId_ = "0";
  DropPending();
  summary_ = true;
  THashNode* summary = FirstOf(Children(TemplateTable()), "summary");
  // The row is the first value row with the summary entry's identifier as prefix. It is -1 without
  // a summary entry, and also for an entry with an empty identifier, which would otherwise match
  // any row.
  row_ = summary != nullptr ? FirstValueRow(Word(summary->GetName(), 1)) : -1;
  if (summary != nullptr && Word(summary->GetName(), 1).empty()) row_ = -1;
}

void TGridImportTask::SummaryEnd() {
  WritePending();
  summary_ = false;
}

void TGridImportTask::ColStart(const std::string& colId) {
  colId_ = colId;
  FindCol(colId);
}

void TGridImportTask::FindCol(const std::string& colId) {
  // A cached column, including -1, is returned at once, so the constant columns below are queued
  // only on a column id's first lookup in a table.
  auto known = remembered_.find(colId);
  if (known != remembered_.end()) {
    col_ = known->second;
    return;
  }
  TXBRLAxis& cols = grid_->ColAxis();
  auto columnOf = [&](const std::string& code) {
    for (int c = 1; c <= grid_->GetMaxCol(); ++c)
      if (cols.ItemPrefix(c) == code) return c;
    return -1;
  };
  // A line template with entries of its own is searched, else the table's.
  THashNode* searched = TemplateTable();
  if (THashTree* table = Children(TemplateTable())) {
    THashNode* line = summary_ ? FirstOf(table, "summary") : table->FindNode("line#" + xmlLine_);
    // A line entry is searched only when it holds more than one child entry.
    if (line != nullptr && line->HasChildren() && line->GetChildren()->Count() > 1) searched = line;
  }
  std::string code = colId;
  if (THashTree* entries = Children(searched)) {
    if (THashNode* entry = entries->FindNode("col#" + colId)) {
      // A col entry's id attribute replaces the file's column id as the code. With taxisName and
      // taxisValue set, the code is looked for inside the open-axis item for that value, which may
      // be created.
      if (!Attr(entry, "id").empty()) code = Attr(entry, "id");
      const std::string taxisName = Attr(entry, "taxisName");
      const std::string taxisValue = Attr(entry, "taxisValue");
      if (!taxisName.empty() && !taxisValue.empty()) code = TaxisItemCode(taxisName, taxisValue, code);
    }
    // Constant columns are written with every line.
    entries->ForEachAscending([&](THashNode& node, bool&) {
      if (Word(node.GetName(), 0) == "taxis" || Attr(&node, "srcType") != "fixed") return;
      const std::string id = Attr(&node, "id");
      if (id.empty()) return;
      const int column = columnOf(id);
      // Constants are queued with FromFile false, so they never count as unplaced. Their column is
      // found by prefix, or else taken from the id read as a number, and -1 when neither works.
      pending_.push_back({column > 0 ? column : StrToIntDef(id, -1), Word(node.GetName(), 1), false});
    });
  }
  // The key column of a col2lineid line is addressed by number and is not cached.
  if (lineKind_ == "col2lineid" && colId == keyColumn_) {
    col_ = StrToIntDef(colId, -1);
    return;
  }
  col_ = code.empty() ? -1 : columnOf(code);
  remembered_[colId] = col_;
}

bool TGridImportTask::PutValue(const std::string& value, bool fromFile) {
  // A value without a column is refused, and Text then counts it as unplaced.
  if (col_ < 1) return false;
  if (row_ >= 1) {
    std::string text = value;
    if (LowerCase(text.substr(0, 7)) == "@period") {
      // "@period" alone becomes "@date". Longer forms keep the "@", drop the eighth character, and
      // add "e", so "@period_2" becomes "@2e". A resolved text that parses as an ISO or local date
      // is written as ISO, and otherwise the original text is kept.
      const std::string expression = text.size() == 7 ? "@date" : text.substr(0, 1) + text.substr(std::min<size_t>(8, text.size())) + "e";
      std::string resolved;
      grid_->ResolvePeriod(expression, nullptr, resolved);
      TDateTime date = 0;
      if (TryISOToDate(resolved, date) || TryStrToDate(resolved, date)) text = DateToISO(date);
    }
    TXBRLRepRange* cell = grid_->RangeAt(TPoint{col_, row_}, false);
    if (cell == nullptr) return false;
    std::string result;
    // The paste result is not read, so a cell that rejects the text still returns true.
    cell->PasteValue(text, mode_, result);
    return true;
  }
  // Only a line whose row its key column names waits for it; once its
  // values are written, one without a row has none.
  if (lineKind_ != "col2lineid" || writingPending_) return false;
  // The first value queued for a column is kept, and a later one is refused.
  for (const TPending& queued : pending_)
    if (queued.Col == col_) return false;
  pending_.push_back({col_, value, fromFile});
  return true;
}

void TGridImportTask::WritePending() {
  // The queue is taken out before writing, so PutValue sees it empty. writingPending_ stops a
  // value from being queued again.
  const std::vector<TPending> pending = std::move(pending_);
  pending_.clear();
  writingPending_ = true;
  for (const TPending& item : pending) {
    col_ = item.Col;
    // Only the file's own values count as unplaced when writing fails.
    if (!PutValue(item.Value, item.FromFile) && item.FromFile) ++unplaced_;
  }
  writingPending_ = false;
}

void TGridImportTask::DropPending() {
  // Template constants are dropped without being counted.
  unplaced_ += static_cast<int>(
      std::count_if(pending_.begin(), pending_.end(), [](const TPending& item) { return item.FromFile; }));
  pending_.clear();
}

void TGridImportTask::Text(const std::string& text) {
  // Empty text, a lone "-" and text outside any col element are ignored.
  if (text.empty() || text == "-" || colId_.empty()) return;
  // A column outside any line has no row to go to.
  if (lineId_.empty()) {
    // Whitespace between elements is not counted.
    if (!Trim(text).empty()) ++unplaced_;
    return;
  }
  if (!PutValue(text, true)) ++unplaced_;
}

void TGridImportTask::Run(const std::string& path) {
  path_ = path;
  {
    // The parser is scoped so that it is destroyed before a second one reads the file.
    TXMLParser parser(*this);
    parser.SetFileName(path);
    parser.ParseStrict();
  }
  // secondPass_ is read after the first parse finishes.
  if (secondPass_) {
    // The templates used in the first pass are gone: shared tables now go
    // to the next model.
    table_.clear();
    TXMLParser parser(*this);
    parser.SetFileName(path);
    parser.ParseStrict();
  }
}

// ---- Open-axis items ------------------------------------------------------------------

void TGridImportTask::Paste(TXBRLRepRange& cell, const std::string& value) {
  // The paste result is discarded.
  std::string result;
  cell.PasteValue(value, mode_, result);
}

std::string TGridImportTask::TaxisItemCode(const std::string& taxisName, const std::string& taxisValue,
                                           const std::string& code) {
  TXBRLAxis& cols = grid_->ColAxis();
  // For column c, this gives the first cell down the rows that is a key cell of the axis.
  const auto keyCell = [&](int c) -> TXBRLRepRange* {
    for (int r = 1; r <= grid_->GetMaxRow(); ++r) {
      TXBRLRepRange* cell = grid_->RangeAt(TPoint{c, r}, true);
      if (cell != nullptr && IsKeyCell(*cell, taxisName)) return cell;
    }
    return nullptr;
  };
  int item = -1, lastKey = -1;
  // An empty key cell is filled with the value, which claims that item. The loop stops at the
  // first column whose key text equals the value.
  for (int c = 1; c <= grid_->GetMaxCol() && item < 0; ++c) {
    TXBRLRepRange* key = keyCell(c);
    if (key == nullptr) continue;
    lastKey = c;
    if (key->GetText().empty()) Paste(*key, taxisValue);
    if (key->GetText() == taxisValue) item = c;
  }
  if (item < 0 && lastKey >= 1) {
    // ItemLast is read before the add, so item is the first column of the new item. For example,
    // with key columns at 3 and 6 and ItemLast(6) equal to 8, item is 9. If 3 columns are added, a
    // remembered column 10 becomes 13.
    item = cols.ItemLast(lastKey) + 1;
    const int added = cols.ExecuteItemCommand(lastKey, TXBRLAxis::icAddAfter);
    // Columns already found to the right have moved.
    for (auto& [id, column] : remembered_)
      if (column >= item) column += added;
    for (TPending& queued : pending_)
      if (queued.Col >= item) queued.Col += added;
    if (TXBRLRepRange* key = keyCell(item)) Paste(*key, taxisValue);
  }
  // Empty when no item was found or created.
  if (item < 1 || item > grid_->GetMaxCol()) return "";
  for (int c = cols.ItemFirst(item); c <= cols.ItemLast(item); ++c)
    if (cols.DisplayPrefix(c) == code) return cols.ItemPrefix(c);
  return "";
}

// ---- Markedtables ----------------------------------------------------------------------

void TGridImportTask::MarkedTableStart(const std::string& table, const std::map<std::string, std::string>& attrs) {
  // Markedtables that follow one another with the same id form one run. Only the first element of
  // a run switches model, and a new id first ends the previous run's template table.
  metTables_ = true;
  remembered_.clear();
  inMarked_ = true;
  if (table != marked_) {
    markedCounter_ = 0;
    if (!marked_.empty()) TableEnd();
    marked_ = table;
    SwitchModel(form_, table);
  }
  // Reset so that FindTableLine does not anchor on the previous element's item.
  itemRow_ = -1;
  if (!Active()) return;
  itemCounter_ = 0;
  // The variant must be chosen before KeyCells and KeyValues read TemplateTable.
  if (Attr(TemplateTable(), "srcType") == "markedtable2table") SelectVariant(attrs);
  if (markedCounter_ == 0) keys_ = KeyCells();
  const std::map<std::string, std::string> values = KeyValues(attrs);
  // The run's first element fills the key cells over the whole grid. Later elements find or create
  // the item that matches their key values.
  if (markedCounter_ == 0) {
    row_ = FirstValueRow("");
    PasteKeys(1, grid_->GetMaxRow(), values);
  } else {
    PlaceMarkedItem(values);
  }
  itemRow_ = row_;
}

void TGridImportTask::MarkedTableEnd() {
  inMarked_ = false;
  // Counts the ended elements of the run, which LineEnd and ItemEnd use to tell the first element
  // from later ones.
  ++markedCounter_;
  variant_.clear();
  itemRow_ = -1;
}

void TGridImportTask::SelectVariant(const std::map<std::string, std::string>& attrs) {
  std::string missing, value;
  // Each taxis entry's identifier names an element attribute, and the attribute's value must equal
  // the entry's id attribute. The first match in ascending order chooses the variant.
  FormTables()->ForEachAscending([&](THashNode& table, bool& go) {
    if (Word(table.GetName(), 0) != "table" || Word(table.GetName(), 1) != table_ ||
        Attr(&table, "srcType") != "markedtable2table" || !table.HasChildren())
      return;
    table.GetChildren()->ForEachAscending([&](THashNode& entry, bool& goOn) {
      if (Word(entry.GetName(), 0) != "taxis") return;
      const std::string source = Word(entry.GetName(), 1);
      const auto given = attrs.find(source);
      if (given == attrs.end()) {
        if (missing.empty()) missing = source;
        return;
      }
      if (value.empty()) value = source + " = " + given->second;
      if (given->second == Attr(&entry, "id")) {
        variant_ = given->second;
        goOn = go = false;
      }
    });
  });
  if (!variant_.empty()) return;
  // When none of the named attributes is present, the first missing name is reported. Otherwise
  // the first attribute seen and its value are reported.
  if (value.empty())
    throw Exception("у элемента markedtable " + table_ + " нет атрибута " + missing +
                    ", по которому шаблон выбирает вариант таблицы");
  throw Exception("для элемента markedtable " + table_ + " с атрибутом " + value + " в шаблоне нет варианта таблицы");
}

std::vector<TGridImportTask::TKeyCell> TGridImportTask::KeyCells() {
  std::vector<TKeyCell> keys;
  // No keys are found without a value row whose open-item oid is set.
  const int row = FirstValueRow("");
  TXBRLAxis& rows = grid_->RowAxis();
  if (row < 1 || rows.GetOid(row).empty()) return keys;
  int outer = row;
  // The walk climbs to the outermost item through its owners, stopping at level 1 or at an owner
  // of 0.
  while (rows.Level(outer) > 1) {
    const int owner = rows.OwnerItem(outer);
    if (owner == 0) break;
    outer = owner;
  }
  // Keys are gathered row by row, then column by column, within the outermost item's rows, which
  // fixes the order PlaceMarkedItem narrows in.
  for (int r = rows.ItemFirst(outer); r <= rows.ItemLast(outer); ++r)
    for (int c = 1; c <= grid_->GetMaxCol(); ++c) {
      TXBRLRepRange* cell = grid_->RangeAt(TPoint{c, r}, true);
      if (cell != nullptr && IsKeyCell(*cell, ""))
        keys.push_back({cell->GetTaxisName(0), c, r});
    }
  return keys;
}

std::map<std::string, std::string> TGridImportTask::KeyValues(const std::map<std::string, std::string>& attrs) {
  std::map<std::string, std::string> values;
  THashTree* entries = Children(TemplateTable());
  if (entries == nullptr) return values;
  for (const TKeyCell& key : keys_) {
    // Only the first key cell of each axis name sets its value.
    if (values.count(key.Name) != 0) continue;
    THashNode* axis = nullptr;
    entries->ForEachAscending([&](THashNode& entry, bool& go) {
      if (Word(entry.GetName(), 0) == "taxis" && Attr(&entry, "id") == key.Name) {
        axis = &entry;
        go = false;
      }
    });
    if (axis == nullptr) continue;
    const std::string source = Word(axis->GetName(), 1);
    const std::string kind = Attr(axis, "srcType");
    // A fixed entry's identifier is the value itself. For xml_param_name the identifier names the
    // attribute that carries the value. Other kinds give no value for the key.
    if (kind == "fixed") {
      values[key.Name] = source;
    } else if (kind == "xml_param_name") {
      const auto given = attrs.find(source);
      if (given == attrs.end())
        throw Exception("у элемента markedtable " + table_ + " нет атрибута " + source + " со значением открытой оси " +
                        key.Name);
      values[key.Name] = given->second;
    }
  }
  return values;
}

void TGridImportTask::PasteKeys(int firstRow, int lastRow, const std::map<std::string, std::string>& values) {
  // With no key values, nothing is pasted.
  if (values.empty()) return;
  for (int r = firstRow; r <= lastRow; ++r)
    for (int c = 1; c <= grid_->GetMaxCol(); ++c) {
      TXBRLRepRange* cell = grid_->RangeAt(TPoint{c, r}, true);
      if (cell == nullptr || cell->TaxisCount() == 0) continue;
      // Every cell whose first open axis has a value is pasted, not only those in keys_.
      const auto value = values.find(cell->GetTaxisName(0));
      if (value != values.end()) Paste(*cell, value->second);
    }
}

void TGridImportTask::PlaceMarkedItem(const std::map<std::string, std::string>& values) {
  TXBRLAxis& rows = grid_->RowAxis();
  int first = 1, last = grid_->GetMaxRow();
  // Each key narrows the rows to the item whose key cell holds its value. For example, if key A's
  // value is found at row 10 and that item spans rows 10 to 20, key B is then searched only in
  // rows 10 to 20.
  for (const TKeyCell& key : keys_) {
    const auto value = values.find(key.Name);
    if (value == values.end()) continue;
    int found = -1, carrying = -1;
    for (int r = first; r <= last; ++r) {
      TXBRLRepRange* cell = grid_->RangeAt(TPoint{key.Col, r}, true);
      if (cell == nullptr || cell->TaxisCount() == 0 || cell->GetTaxisName(0) != key.Name) continue;
      carrying = r;
      if (found < 0 && cell->GetText() == value->second) found = r;
    }
    if (found >= 1) {
      first = rows.ItemFirst(found);
      last = rows.ItemLast(found);
      continue;
    }
    // When no row carries the key, narrowing stops and the range found so far is used.
    if (carrying < 1) break;
    // New values: a new item after the last one of this key.
    const int added = rows.ItemLast(carrying) + 1;
    rows.ExecuteItemCommand(carrying, TXBRLAxis::icAddAfter);
    PasteKeys(added, rows.ItemLast(added), values);
    row_ = FirstValueRow("", added);
    return;
  }
  // row_ is -1 when the range has no value row.
  row_ = FirstValueRow("", first);
  if (row_ > last) row_ = -1;
}

// ---- The data file's reader --------------------------------------------------------

namespace {

// An element is known by its local name, whatever prefix binds it: files
// that put their elements in a namespace of their own are read alike.
std::string LocalName(const std::string& name) {
  // "ns:form" gives "form".
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

void TXMLParser::StartElement(const std::string& qualified, TAttrList& attrs) {
  const std::string name = LocalName(qualified);
  // Form, table, list and markedtable elements are always handled, even while no model is active,
  // so model switching goes on. Elements inside them are ignored while inactive.
  if (name == "form") {
    task_.FormStart(attrs.GetValue("id"));
  } else if (name == "table" || name == "list") {
    task_.TableStart(attrs.GetValue("id"), name == "table");
  } else if (name == "markedtable") {
    std::map<std::string, std::string> values;
    // All attributes, including id, are passed so that templates can name any of them.
    for (int i = 0; i < attrs.Count(); ++i) values[attrs.GetName(i)] = attrs.GetValueAt(i);
    task_.MarkedTableStart(attrs.GetValue("id"), values);
  } else if (!task_.Active()) {
    return;
  } else if (name == "line") {
    task_.LineStart(attrs.GetValue("id"));
  } else if (name == "item") {
    task_.ItemStart();
  } else if (name == "summary") {
    task_.SummaryStart();
  } else if (name == "col") {
    task_.ColStart(attrs.GetValue("id"));
  }
}

void TXMLParser::Characters(const std::string& text) {
  // Text is dropped while no model is active.
  if (task_.Active()) task_.Text(text);
}

void TXMLParser::EndElement(const std::string& qualified) {
  const std::string name = LocalName(qualified);
  if (name == "form") {
    task_.FormEnd();
  } else if (name == "table" || name == "list") {
    task_.TableEnd();
  } else if (name == "markedtable") {
    task_.MarkedTableEnd();
  } else if (!task_.Active()) {
    return;
  } else if (name == "line") {
    task_.LineEnd();
  } else if (name == "item") {
    task_.ItemEnd();
  } else if (name == "summary") {
    task_.SummaryEnd();
  } else if (name == "col") {
    task_.ColEnd();
  }
}

void ImportXMLFile(IXMLImportHost& host, IXMLImportOptionsPlace& place, const std::string& path) {
  // If the options fail to load, an error is logged and the function returns without raising.
  TXmlDocument options;
  try {
    options = LoadXMLImportOptions(place);
  } catch (const Exception& error) {
    // Without its templates the file would load nothing.
    host.LogError(error.Message() + ". Загрузка файла " + path + " не выполнена");
    return;
  }
  // The task deletes used entries from this local tree while it reads.
  THashTree templates;
  BuildXMLImportTemplates(options, templates);
  TGridImportTask task(host, templates, pmImport);
  // A missing path or a directory is logged as an error and nothing is raised.
  if (std::filesystem::is_regular_file(path)) {
    try {
      task.Run(path);
      // Saves the model loaded last, which Run leaves open.
      task.FinishModel();
    } catch (const EAbort&) {
      // EAbort passes through unchanged.
      throw;
    } catch (const std::exception& error) {
      // Nothing of the model being loaded is saved; the run ends here.
      const std::string model = task.DiscardModel();
      host.LogError(model.empty() ? std::string(error.what())
                             : "Загрузка данных модели " + model + " прервана ошибкой: " + error.what());
      throw EAbort();
    }
    if (!task.MetTables())
      host.LogError("В файле " + path + " нет ни одного элемента table, list или markedtable внутри элемента "
                    "form: данные не загружены");
    if (task.Unplaced() > 0)
      host.Log("Предупреждение: не загружено значений файла " + path +
               ", для которых в шаблоне импорта нет строки или графы модели: " + std::to_string(task.Unplaced()));
    host.Log("Загрузка файла " + path + " завершена." + " (" + DateTimeToStr(Now()) + ")");
  } else {
    host.LogError("Загрузка файла " + path +
             " невозможна. Если он открыт в какой-либо программе (например, MS Excel), закройте его и повторите "
             "запуск импорта");
  }
}

}  // namespace tarq
