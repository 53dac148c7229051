/*
 * Keeps the rows of an XML list and the registry of edit dialogs that add and edit them. AddItem,
 * EditSelected and DeleteSelected change rows and then call DoModified. Each change to rows,
 * texts, order or selection calls Changed, which reaches OnChanged only while updating_ is zero.
 */
#include "xmls/xmllistview.h"

#include <algorithm>
#include <map>

#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"
#include "xmls/xmlvalue.h"

namespace tarq {

// ---- Edit form classes ------------------------------------------------------

namespace {

// Orders class names by AnsiCompareText, so names that differ only in case are one key of the
// registry.
struct TNoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return AnsiCompareText(a, b) < 0;
  }
};

// Filled by the dialogs' modules at start; used on the user-interface thread.
std::map<std::string, TXMLEditFormFactory, TNoCase>& EditForms() {
  // A function-local static is built on first use, so registrations made during other modules'
  // start-up find it ready.
  static std::map<std::string, TXMLEditFormFactory, TNoCase> forms;
  return forms;
}

}  // namespace

void RegisterXMLEditForm(const std::string& className, TXMLEditFormFactory factory) {
  if (factory) {
    EditForms()[className] = std::move(factory);
  } else {
    EditForms().erase(className);
  }
}

std::unique_ptr<IXMLEditForm> CreateXMLEditForm(const std::string& className) {
  const auto found = EditForms().find(className);
  // Each call runs the factory again and returns what it makes.
  if (found == EditForms().end()) throw EClassNotFound(className);
  return found->second();
}

// ---- Rows -------------------------------------------------------------------

TXMLListView::TXMLListView() = default;
TXMLListView::~TXMLListView() = default;

int TXMLListView::IndexOf(const TXMLListItem* item) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == item) return static_cast<int>(i);
  return -1;
}

// An index out of range, such as -1, clears the selection; OnChanged fires only when the selected
// row differs.
void TXMLListView::SetSelectedIndex(int index) {
  TXMLListItem* item = index >= 0 && index < Count() ? rows_[static_cast<size_t>(index)].get()
                                                     : nullptr;
  if (item == selected_) return;
  selected_ = item;
  Changed();
}

// lastCaption_ only grows, so captions are not reused: with rows 1, 2, 3 and row 2 deleted, the
// next row gets 4.
TXMLListItem& TXMLListView::NewRow(TXmlNode element) {
  rows_.push_back(std::make_unique<TXMLListItem>(*this, std::move(element),
                                                 IntToStr(++lastCaption_)));
  return *rows_.back();
}

void TXMLListView::RemoveRow(int index) {
  TXMLListItem& item = Item(index);
  if (OnDeletion) OnDeletion(*this, item);
  // The selection is cleared before the erase so it never points at a destroyed row.
  if (selected_ == &item) selected_ = nullptr;
  rows_.erase(rows_.begin() + index);
}

void TXMLListView::Changed() {
  if (OnChanged && updating_ == 0) OnChanged();
}

void TXMLListView::DoModified() {
  if (OnModified) OnModified(*this);
}

void TXMLListView::UpdateItemTexts(TXMLListItem& item) {
  std::vector<std::string> texts;
  // Only columns with an XPath give a sub-item, so sub-item k belongs to the k-th such column.
  for (const TXMLListColumn& column : Columns)
    if (!column.XPath.empty()) texts.push_back(XMLCellText(column, item.Element()));
  item.subItems_ = std::move(texts);
  Changed();
}

// ---- Binding ----------------------------------------------------------------

void TXMLListView::LoadXML(const TXmlNode& node) {
  if (!Loadable) return;
  TXmlNode holder = node;
  if (!XMLTag.empty()) {
    holder = node.SelectSingleNode(XMLTag);
    if (!holder) return;
  }
  LoadItems(holder);
}

void TXMLListView::SaveXML(const TXmlNode& node) {
  SaveItems(XMLTag.empty() ? node : FindOrAppendElement(node, XMLTag));
}

void TXMLListView::LoadItems(const TXmlNode& node) {
  // The query runs first: a bad expression leaves the rows as they were.
  const TXmlNodeList found =
      node.SelectNodes(collectionTag.empty() ? itemTag : collectionTag + "/" + itemTag);
  {
    // One refresh of the widget for the whole load, not one for every row.
    ++updating_;
    // TDone lowers updating_ even when OnDeletion or UpdateItemTexts throws, so OnChanged is not
    // silenced for good.
    struct TDone {
      int& count;
      ~TDone() { --count; }
    } done{updating_};
    while (!rows_.empty()) RemoveRow(Count() - 1);
    // The Changed calls made by UpdateItemTexts are held back here by updating_.
    for (const TXmlNode& element : found) UpdateItemTexts(NewRow(element.CloneNode(true)));
  }
  Changed();
}

void TXMLListView::SaveItems(const TXmlNode& node) {
  TXmlNode collection = collectionTag.empty() ? node : FindOrAppendElement(node, collectionTag);
  // Old items are removed before the copies are appended, so saving twice does not duplicate rows;
  // the copies come after the collection's other children.
  for (const TXmlNode& old : collection.SelectNodes(itemTag)) old.Parent().RemoveChild(old);
  for (const auto& row : rows_) collection.AppendChild(row->Element().CloneNode(true));
}

// ---- Editing ----------------------------------------------------------------

TXMLListItem* TXMLListView::AddItem() {
  // What can fail comes first, so that a failure adds nothing.
  TXmlNode element = document_.CreateElement(itemTag);
  std::unique_ptr<IXMLEditForm> form = CreateXMLEditForm(EditFormClass);
  // The row is in the list before the dialog opens, so the dialog edits a row that already exists.
  TXMLListItem& item = NewRow(element);
  Changed();
  bool ok = false;
  try {
    ok = form->EditItem(item, "");
  } catch (...) {
    // An exception from the dialog removes the new row and then goes on to the caller.
    RemoveRow(IndexOf(&item));
    Changed();
    throw;
  }
  if (!ok) {
    RemoveRow(IndexOf(&item));
    Changed();
    return nullptr;
  }
  UpdateItemTexts(item);
  DoModified();
  return &item;
}

bool TXMLListView::EditSelected() {
  TXMLListItem* item = selected_;
  if (item == nullptr) return false;
  std::unique_ptr<IXMLEditForm> form = CreateXMLEditForm(EditFormClass);
  if (!form->EditItem(*item, "")) return false;
  UpdateItemTexts(*item);
  DoModified();
  return true;
}

bool TXMLListView::DeleteSelected() {
  if (selected_ == nullptr) return false;
  // Any answer other than OK keeps the row.
  if (!DelConfirmText.empty() &&
      MessageHook(OwnerWindow, DelConfirmText, kDelConfirmCaption,
                  kMbOkCancel | kMbIconQuestion) != kIdOk) {
    return false;
  }
  RemoveRow(SelectedIndex());
  Changed();
  DoModified();
  return true;
}

// ---- Sorting ----------------------------------------------------------------

std::string TXMLListView::ColumnText(const TXMLListItem& item, int column) {
  // Column 0 is the caption. With columns Caption, A and B where only A and B have an XPath,
  // column 2 maps to sub-item 1, B's text.
  if (column == 0) return item.Caption();
  const size_t sub = static_cast<size_t>(column - 1);
  return column > 0 && sub < item.SubItems().size() ? item.SubItems()[sub] : std::string();
}

void TXMLListView::SortByColumn(int column) {
  if (column < 0 || column >= static_cast<int>(Columns.size())) return;
  const TSortType type = Columns[static_cast<size_t>(column)].SortType;
  if (type == stNone) return;
  // Text that does not parse as a number sorts as 0, so "abc" ties with "0".
  auto number = [](const std::string& text) {
    double value = 0;
    return TryStrToFloat(text, value) ? value : 0.0;
  };
  // stable_sort keeps rows with equal keys in their current order, so ties keep the order of an
  // earlier sort.
  std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
    const std::string left = ColumnText(*a, column);
    const std::string right = ColumnText(*b, column);
    // stString and stDate both compare as text without regard to case.
    if (type == stNumber) return number(left) < number(right);
    return AnsiCompareText(left, right) < 0;
  });
  Changed();
}

}  // namespace tarq
