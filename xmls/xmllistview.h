// A list of repeated XML elements shown as rows (one per element) and
// columns (one per XPath): the data and behaviour behind the list view
// widget. Rows hold deep copies of their elements, so editing never touches
// the document the list was loaded from until the list is saved back.
// Rows are added and edited through a modal edit dialog found by its class
// name among the registered edit forms; the list itself shows no window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/xmldom.h"
#include "xmls/xmllistcolumn.h"

namespace tarq {

class TXMLListView;

// One row: its element, its caption (a number unique among the list's rows
// while the row exists), the texts of its columns and its check box.
class TXMLListItem {
 public:
  TXMLListItem(TXMLListView& listView, TXmlNode element, std::string caption)
      : listView_(&listView), element_(std::move(element)), caption_(std::move(caption)) {}
  TXMLListItem(const TXMLListItem&) = delete;
  TXMLListItem& operator=(const TXMLListItem&) = delete;

  TXMLListView& ListView() const { return *listView_; }
  // A handle: changes through it change the row's element.
  TXmlNode Element() const { return element_; }
  const std::string& Caption() const { return caption_; }
  // The texts of the columns that have an XPath, in column order.
  const std::vector<std::string>& SubItems() const { return subItems_; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }

  // Both rows then share one element.
  void Assign(const TXMLListItem& other) { element_ = other.element_; }

 private:
  friend class TXMLListView;
  TXMLListView* listView_;
  TXmlNode element_;
  std::string caption_;
  std::vector<std::string> subItems_;
  bool checked_ = false;
};

// What the list needs of an edit dialog; the dialog widgets implement it.
class IXMLEditForm {
 public:
  virtual ~IXMLEditForm() = default;
  // Loads the dialog from the row's element, shows it modally and, on OK,
  // writes it back and refreshes the row's texts. True for OK.
  virtual bool EditItem(TXMLListItem& item, const std::string& data) = 0;
  // The same for any element; data is the caller's (a tree list passes the
  // XPath of the clicked column).
  virtual bool EditNode(const TXmlNode& node, const std::string& data) = 0;
};

using TXMLEditFormFactory = std::function<std::unique_ptr<IXMLEditForm>()>;

// Edit dialog classes by name (compared without regard to case). A class
// registered again replaces the former factory; an empty factory removes
// the class.
void RegisterXMLEditForm(const std::string& className, TXMLEditFormFactory factory);
// Raises EClassNotFound when no class of that name is registered.
std::unique_ptr<IXMLEditForm> CreateXMLEditForm(const std::string& className);

class EClassNotFound : public Exception {
 public:
  explicit EClassNotFound(const std::string& className)
      : Exception("Class " + className + " not found") {}
};

class TXMLListView {
 public:
  static constexpr char kDefaultDelConfirmText[] = "Выбранный элемент будет удален. Продолжить?";
  static constexpr char kDelConfirmCaption[] = "Подтверждение";

  TXMLListView();
  TXMLListView(const TXMLListView&) = delete;
  TXMLListView& operator=(const TXMLListView&) = delete;
  virtual ~TXMLListView();

  // Settings, as the dialog that holds the list sets them.
  std::string collectionTag;  // the collection element below the bound one; empty: none
  std::string itemTag;        // element name of one row
  std::string EditFormClass;  // registered name of the edit dialog
  std::string XMLTag;         // path from the bound element to the collection's holder
  std::string DelConfirmText = kDefaultDelConfirmText;  // empty: delete without asking
  bool EditDblClick = true;
  bool EditEnterKey = true;
  bool Loadable = true;
  bool EnableReorder = false;  // kept with the form; no behaviour
  std::vector<TXMLListColumn> Columns;

  // After every change made through the list (add, edit, delete).
  std::function<void(TXMLListView& sender)> OnModified;
  // For every row that leaves the list (deleted, an added row cancelled, the
  // rows a load replaces), while it is still there.
  std::function<void(TXMLListView& sender, TXMLListItem& item)> OnDeletion;
  // For the widget that shows the list: the rows, their texts, order or
  // selection changed.
  std::function<void()> OnChanged;
  // The window the delete question belongs to (null: none).
  void* OwnerWindow = nullptr;

  int Count() const { return static_cast<int>(rows_.size()); }
  TXMLListItem& Item(int index) const { return *rows_.at(static_cast<size_t>(index)); }
  int IndexOf(const TXMLListItem* item) const;
  // -1 when no row is selected.
  int SelectedIndex() const { return IndexOf(selected_); }
  TXMLListItem* Selected() const { return selected_; }
  void SetSelectedIndex(int index);

  // Binding load: nothing when not Loadable, or when XMLTag finds nothing
  // (the rows stay); otherwise LoadItems.
  void LoadXML(const TXmlNode& node);
  // Binding save (the widget saves only while it is enabled and visible):
  // into XMLTag below node, made when missing, by SaveItems.
  void SaveXML(const TXmlNode& node);
  // The rows become deep copies of the item elements below node.
  void LoadItems(const TXmlNode& node);
  // The item elements below node (in its collection element, made when
  // missing) become copies of the rows' elements; other children stay.
  void SaveItems(const TXmlNode& node);

  // A new row with a new element, edited in the dialog: kept on OK, removed
  // on Cancel. Returns the row kept, or null. Raises EClassNotFound or
  // EXmlError (an invalid itemTag) before anything changes.
  TXMLListItem* AddItem();
  // The selected row in the dialog; true on OK. Nothing without a selection.
  bool EditSelected();
  // The selected row, after the question when DelConfirmText is set; true
  // when it went.
  bool DeleteSelected();
  // The row's texts from its element.
  void UpdateItemTexts(TXMLListItem& item);
  // Rows in ascending order of the column's texts as its SortType compares
  // them (the caption for column 0); nothing for stNone.
  void SortByColumn(int column);
  // The text column shows for item: the caption for column 0, otherwise the
  // sub-item at column - 1 ("" when there is none).
  static std::string ColumnText(const TXMLListItem& item, int column);

 protected:
  virtual void DoModified();

 private:
  TXMLListItem& NewRow(TXmlNode element);
  void RemoveRow(int index);
  void Changed();

  TXmlDocument document_;  // makes the elements of new rows
  std::vector<std::unique_ptr<TXMLListItem>> rows_;
  TXMLListItem* selected_ = nullptr;
  int lastCaption_ = 0;
  int updating_ = 0;  // while above 0, OnChanged waits
};

}  // namespace tarq
