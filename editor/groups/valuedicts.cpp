/*
 * Builds and edits the value dictionaries for the lists of the model's report forms. Timer1Timer
 * copies the configuration's menu and parses each form's file with TListsParser. For every used
 * list it appends an "element" under the form or page, keeps the list's item lines in FormLists by
 * form key, prunes branches left without elements and loads the copy into the tree. Focusing an
 * element fills the grid with that list's items and their values, the user file's over the base
 * file's. Grid edits go to the user file through GridDataChange, and UpdateFile writes it; Reset
 * drops lists and files so the next showing rebuilds them.
 */
#include "editor/groups/valuedicts.h"

#include <filesystem>

#include "editor/groups/groupoperations.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "repgrid/reparea.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/repstyle.h"
#include "runtime/facade.h"
#include "runtime/locksinifile.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

// Function-local static, made on first use; empty until SetImportDictsRunner sets it, in which
// case EditValueDictionaries shows nothing.
TImportDictsRunner& Runner() {
  static TImportDictsRunner runner;
  return runner;
}

// Selects form and page elements at any depth whose xmlm and key attributes are both present and
// non-empty; a missing attribute fails the comparison in XPath.
constexpr char kFormsAndPagesPath[] = ".//*[(self::form or self::page) and @xmlm!='' and @key!='']";

// Only these children keep an ancestor alive during RemoveEmptyMenuBranch's upward walk.
bool IsMenuBranch(const TXmlNode& node) {
  const std::string name = node.Name();
  return name == "form" || name == "page" || name == "item";
}

// "id" and "caption" of a list's concept or axis.
void StoreUse(THashTree& uses, const std::string& list, const std::string& id, const std::string& caption) {
  // FindOrAdd keeps one entry per list id, so a later cell of the same list overwrites id and
  // caption.
  THashTree& use = *uses.FindOrAdd(list)->GetChildren();
  use.SetValue("id", id);
  use.SetValue("caption", caption);
}

}  // namespace

// ---- The form reader ----------------------------------------------------------

TListsParser::TListsParser(const std::string& fileName) {
  std::error_code error;
  // A missing or non-regular file, or a filesystem error (reported through error, not thrown),
  // leaves Tree empty; the accessors then create empty branches.
  if (!std::filesystem::is_regular_file(fileName, error)) return;
  SetFileName(fileName);
  Parse();
}

void TListsParser::StartElement(const std::string& name, TAttrList& attrs) {
  // A cell with both concept and taxis_1 is recorded in both branches.
  if (name == "cell") {
    const std::string list = attrs.GetValue("list");
    if (list.empty()) return;
    const std::string conceptName = attrs.GetValue("concept");
    const std::string taxis = attrs.GetValue("taxis_1");
    const std::string caption = attrs.GetValue("list_cap");
    if (!conceptName.empty()) StoreUse(Concepts(), list, conceptName, caption);
    if (!taxis.empty()) StoreUse(Axes(), list, taxis, caption);
  } else if (name == "list") {
    // Item text goes into this list's lines until the list closes; a repeated id finds the same
    // node and appends to it.
    list_ = Lists().FindOrAdd(attrs.GetValue("id"))->GetStrings();
  } else if (name == "item" && list_ != nullptr) {
    // Items outside a list are ignored because list_ is null there.
    collecting_ = true;
  }
}

void TListsParser::EndElement(const std::string& name) {
  if (name == "list") {
    list_ = nullptr;
  } else if (name == "item" && list_ != nullptr) {
    collecting_ = false;
  }
}

void TListsParser::Characters(const std::string& text) {
  // Each text becomes one line, expected as "key=caption", which VXMLTreeList1Change splits at the
  // first '='.
  if (collecting_ && list_ != nullptr) list_->Add(text);
}

void RemoveEmptyMenuBranch(TXmlNode node) {
  while (node) {
    TXmlNode parent = node.Parent();
    // The document element's parent is not an Element, so the root itself is never removed.
    if (!parent || parent.NodeType() != TXmlNodeType::Element) return;
    parent.RemoveChild(node);
    // Any remaining form, page or item child stops the walk; otherwise the emptied parent is
    // removed next. Example: item > form > page, page removed and form has no other branch, so
    // form goes and item is checked.
    for (const TXmlNode& child : parent.ChildElements())
      if (IsMenuBranch(child)) return;
    node = parent;
  }
}

// ---- The window's model ------------------------------------------------------------

TimportDictsFrm::TimportDictsFrm() : grid_(std::make_unique<TXBRLRepGrid>()) {
  // The model owns a tree until the window supplies one, so tree_ is never null.
  SetTree(nullptr);
  TXBRLRepGrid& grid = *grid_;
  grid.SetWorkMode(wmWork);
  grid.SetHeaderSize(TPoint{5, 5});
  grid.NotifyBulkChanges = true;
  // Every edited cell is routed to GridDataChange, which writes it to the user file.
  grid.OnDataChange = [this](TXBRLRepGrid&, TXBRLRepRange* cell) { GridDataChange(cell); };
}

TimportDictsFrm::~TimportDictsFrm() = default;

void TimportDictsFrm::SetTree(TVXMLTreeList* tree) {
  if (tree == nullptr) {
    // The owned tree is made once and reused whenever SetTree(nullptr) is called again.
    if (!ownTree_) ownTree_ = std::make_unique<TVXMLTreeList>();
    tree = ownTree_.get();
  }
  tree_ = tree;
  TVXMLTreeList& t = *tree_;
  t.XMLTag = "menu";
  t.RootTags = {"item", "form"};
  t.AllTags.clear();
  // Each rule names a tag and the child tags it may hold; "element" is a leaf.
  auto rule = [&t](const char* tag, std::vector<std::string> children) {
    TVTagItem item;
    item.TagName = tag;
    item.Tags = std::move(children);
    t.AllTags.push_back(item);
  };
  rule("item", {"item", "form"});
  rule("form", {"page", "element"});
  rule("page", {"element"});
  rule("element", {});
  t.Columns.clear();
  TXMLColumnItem column;
  column.XPath = "@caption";
  column.Width = 300;
  t.Columns.push_back(column);
  t.AutoMenu = false;
  t.EnableReorder = false;
  t.EnableChecks = false;
  // Called after the rules and the column are all set so the tree takes them together.
  t.Loaded();
  t.OnChange = [this](TVXMLTreeList&) { VXMLTreeList1Change(); };
  // A tree supplied after the build is loaded with the existing menu copy at once.
  if (hasMenu_) LoadTree();
}

TStructure& TimportDictsFrm::Config() const {
  return Configuration != nullptr ? *Configuration : Structure();
}

std::string TimportDictsFrm::Caption() const { return IsFDicts() ? kEditDictsCaption : kImportDictsCaption; }

void TimportDictsFrm::OpenFiles() {
  TStructure& config = Config();
  TtarqXBRLServer* server = Server;
  // Only the user file gets the server; the shipped file is always opened without one.
  if (server == nullptr && Proxy() != nullptr) server = &Proxy()->Server();
  const std::string prefix = config.GetPrefix();
  // For example prefix "abc" and Kind ".dicts" give "<folder>/abc.dicts"; the user file uses the
  // same name in the preferences folder.
  const std::string shipped = config.Folder() + "/" + prefix + Kind;
  UserFile.reset();
  BaseFile.reset();
  // In configurator mode the shipped file itself is the user file and there is no base file, so an
  // emptied value is deleted rather than marked kDeletedValue.
  if (config.ConfiguratorMode()) {
    UserFile = std::make_unique<TLocksIniFile>(shipped, nullptr, FileTimings);
    return;
  }
  UserFile = std::make_unique<TLocksIniFile>(config.GetPreferencesFolder() + "/" + prefix + Kind, server,
                                             FileTimings);
  BaseFile = std::make_unique<TLocksIniFile>(shipped, nullptr, FileTimings);
}

bool TimportDictsFrm::FormShow() {
  // Lists not built yet: nothing is opened here, since the build that the window runs next opens
  // the files itself.
  if (!FormLists) return true;
  OpenFiles();
  SelectModelNode(tree_->GetFirstNode());
  return false;
}

void TimportDictsFrm::Timer1Timer() {
  if (FormLists) return;
  // Set before the menu check, so a configuration without a menu set is not retried until Reset.
  FormLists = std::make_unique<THashTree>();
  TXmlNode set = Config().GetMenuSet();
  if (!set) return;
  // The build adds to and prunes a copy; the configuration stays as it is.
  menu_ = TXmlDocument();
  // Loading from the XML text gives an independent copy to append to and prune.
  menu_.LoadXML(set.Xml());
  hasMenu_ = true;
  OpenFiles();
  const TXmlNode root = menu_.DocumentElement();

  AddAlternativeRepresentations(root);

  const TXmlNodeList nodes = root.SelectNodes(kFormsAndPagesPath);
  const int count = static_cast<int>(nodes.size());
  if (OnProgress) OnProgress(0, count);
  int done = 0;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    TXmlNode node = *it;
    const std::string formKey = node.GetAttribute("key");
    const std::string form = node.GetAttribute("xmlm");
    if (!form.empty()) {
      TListsParser parser(Config().ConfigFileName(form));
      THashTree& lists = parser.Lists();
      auto addElements = [&](THashTree& uses, const char* captionPrefix) {
        uses.ForEach([&](THashNode& use, bool&) {
          // Only uses whose list the file actually defines get an element.
          if (lists.FindNode(use.GetName()) == nullptr) return;
          const THashTree& values = *use.GetChildren();
          // The element's key is the form's or page's key, which VXMLTreeList1Change uses to find
          // the lines in FormLists.
          TXmlNode element = node.AppendChild(menu_.CreateElement("element"));
          element.SetAttribute("id", values.GetValue("id"));
          element.SetAttribute("caption", captionPrefix + values.GetValue("caption"));
          element.SetAttribute("list", use.GetName());
          element.SetAttribute("key", formKey);
        });
      };
      // Axes are appended first, so they come before the concepts under the node.
      addElements(parser.Axes(), "Ось: ");
      addElements(parser.Concepts(), "Показатель: ");
      // FormLists outlives the parser, which goes out of scope each iteration; two nodes with one
      // key share an entry, a later list of the same id replacing the earlier lines.
      THashTree& formLists = *FormLists->FindOrAdd(formKey)->GetChildren();
      lists.ForEach([&](THashNode& list, bool&) {
        formLists.FindOrAdd(list.GetName())->GetStrings()->Assign(*list.GetStrings());
      });
    }
    if (OnProgress) OnProgress(++done, count);
  }

  // Reverse document order reaches pages before the form holding them, so the form is checked
  // after its pages are gone; only nodes without a direct "element" child are pruned.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (!it->SelectSingleNode("element")) RemoveEmptyMenuBranch(*it);

  LoadTree();
  // Runs after LoadTree so the tree nodes to search exist.
  SelectModelNode(tree_->GetFirstNode());
}

void TimportDictsFrm::LoadTree() { tree_->LoadXML(menu_.DocumentElement()); }

bool TimportDictsFrm::SelectModelNode(TVXMLTreeNode* first) {
  // An empty ModelKey selects nothing.
  if (ModelKey.empty()) return false;
  std::function<TVXMLTreeNode*(TVXMLTreeNode*)> search = [&](TVXMLTreeNode* node) -> TVXMLTreeNode* {
    for (; node != nullptr; node = node->GetNextSibling()) {
      // Children are searched before the node itself, so a form's element, which carries the
      // form's key, is focused instead of the form.
      if (TVXMLTreeNode* found = search(node->GetFirstChild())) return found;
      if (node->Element && node->Element.GetAttribute("key") == ModelKey) return node;
    }
    return nullptr;
  };
  TVXMLTreeNode* found = search(first);
  if (found == nullptr) return false;
  // Expands the found node and each ancestor up to the top.
  for (TVXMLTreeNode* node = found; node != nullptr; node = node->GetParent()) node->SetExpanded(true);
  tree_->SetFocusedNode(found);
  return true;
}

std::string TimportDictsFrm::ValueOf(const std::string& list, const std::string& key) const {
  std::string value = UserFile ? UserFile->ReadString(list, key, "") : std::string();
  if (value.empty() && BaseFile) value = BaseFile->ReadString(list, key, "");
  // A non-empty user value wins, an empty one falls back to the base; kDeletedValue from either
  // file reads empty, so a user marker hides the base value.
  return value == kDeletedValue ? std::string() : value;
}

void TimportDictsFrm::FillCell(int col, int row, const std::string& text, bool editable,
                               const std::string& list, const std::string& key) {
  auto* cell = dynamic_cast<TXBRLRepRange*>(grid_->RangeForRect(TRect{col, row, col, row}));
  if (cell == nullptr) return;
  TXBRLRepStyle& style = *cell->GetRepStyle();
  // Editable cells carry list and key (the key in ListCap) so GridDataChange knows where to write;
  // read-only cells have an empty list and are ignored there.
  style.SetItemType(editable ? itText : itNone);
  style.SetWordWrap(true);
  style.SetAutosize(true);
  if (editable) {
    cell->SetList(list);
    cell->SetListCap(key);
  }
  cell->SetText(text);
}

void TimportDictsFrm::VXMLTreeList1Change() {
  TVXMLTreeNode* node = tree_->GetFocusedNode();
  if (node == nullptr || !node->Element) return;
  TXBRLRepGrid& grid = *grid_;
  grid.Clear();
  grid.SetMaxRow(1);
  grid.SetMaxCol(ColumnCount());
  // Any non-element node leaves the grid cleared with one row.
  if (node->Element.Name() != "element") return;
  const std::string list = node->Element.GetAttribute("list");
  const std::string formKey = node->Element.GetAttribute("key");
  TStringList* items = nullptr;
  // items stays null when the lists are not built or this form or list is missing; the grid then
  // shows the heading only.
  if (FormLists)
    if (THashNode* form = FormLists->FindNode(formKey))
      if (THashNode* found = form->GetChildren()->FindNode(list)) items = found->GetStrings();
  const int heading = IsFDicts() ? 1 : 0;
  {
    TXBRLRepGrid::TLoadingGuard filling(grid);
    grid.BeginUpdate();
    grid.SetMaxRow(heading + (items != nullptr ? items->Count() : 0));
    if (IsFDicts()) {
      FillCell(2, 1, "На форме", false, "", "");
      FillCell(3, 1, "При выборе", false, "", "");
    }
    for (int i = 0; items != nullptr && i < items->Count(); ++i) {
      const std::string& line = (*items)[i];
      const size_t equals = line.find('=');
      // The row count already includes a line without '=', so its row stays empty.
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      // Example: ".fdicts" has heading 1, so the third line (i = 2) fills row 4: caption in column
      // 1, value of key in 2, value of key + "_cap" in 3.
      const int row = heading + i + 1;
      FillCell(1, row, line.substr(equals + 1), false, "", "");
      FillCell(2, row, ValueOf(list, key), true, list, key);
      if (IsFDicts()) FillCell(3, row, ValueOf(list, key + "_cap"), true, list, key + "_cap");
    }
    grid.EndUpdate();
  }
  // Selects the first value cell, column 2.
  grid.SetSelection(TRect{2, heading + 1, 2, heading + 1}, true);
}

void TimportDictsFrm::GridDataChange(TXBRLRepRange* cell) {
  if (cell == nullptr || !UserFile) return;
  const std::string list = cell->GetList();
  const std::string name = cell->GetListCap();
  if (list.empty() || name.empty()) return;
  const std::string value = cell->GetText();
  // Equal to the base value: the key is dropped so the base shows through. Non-empty and
  // different: written. Emptied with a base file: kDeletedValue hides the base. An emptied cell
  // whose base lacks the key matches the base's "" and is deleted.
  if (BaseFile && value == BaseFile->ReadString(list, name, "")) {
    UserFile->DeleteKey(list, name);
  } else if (!value.empty()) {
    UserFile->WriteString(list, name, value);
  } else if (BaseFile) {
    UserFile->WriteString(list, name, kDeletedValue);
  } else {
    UserFile->DeleteKey(list, name);
  }
}

void TimportDictsFrm::SpreadColumns(int width) {
  const int n = ColumnCount();
  // Integer division, columns from 1: width 600 with 3 columns gives 198 each.
  for (int c = 1; c <= n; ++c) grid_->SetColWidth(c, width / n - 2);
}

void TimportDictsFrm::UpdateFile() {
  // Only the user file is written; the base file never is.
  if (UserFile) UserFile->UpdateFile();
}

void TimportDictsFrm::Reset() {
  // The tree and menu copy stay; with FormLists null FormShow asks for a build, which remakes the
  // copy.
  FormLists.reset();
  UserFile.reset();
  BaseFile.reset();
}

// ---- The process's window ----------------------------------------------------------------

void SetImportDictsRunner(TImportDictsRunner runner) { Runner() = std::move(runner); }

TimportDictsFrm& ImportDictsFrm() {
  static TimportDictsFrm form;
  return form;
}

void ResetImportDictsForm() { ImportDictsFrm().Reset(); }

void EditValueDictionaries(const std::string& kind, const std::string& modelKey) {
  TimportDictsFrm& form = ImportDictsFrm();
  // Switching kind drops lists and files; ModelKey is set on every call.
  if (form.Kind != kind) form.Reset();
  form.Kind = kind;
  form.ModelKey = modelKey;
  // Without a runner nothing is shown or written.
  if (!Runner()) return;
  // However the window closes, what was typed is kept.
  try {
    Runner()(form);
  } catch (...) {
    // The user file is written even when the runner throws, then the exception goes on.
    form.UpdateFile();
    throw;
  }
  form.UpdateFile();
}

}  // namespace tarq
