// A tree of XML elements shown in columns: the data and behaviour behind the
// tree list widget. Tag rules say which elements become nodes, which child
// elements a node may have, how it is captioned, numbered, checked and
// edited; each column shows an XPath of the node's element. Every node keeps
// its own copy of its element, so editing never touches the loaded document
// until the tree is saved back. The editing commands (new nodes, delete,
// clear, move, check all) and the state of the editing menu live here too;
// the widget only shows the tree and forwards input.
//
// Check boxes follow one rule whichever way a state is set (a click, the
// program, an attribute written through a node): a node that is checked or
// unchecked takes all its descendants with it; then each ancestor becomes
// checked when all its children with check boxes are, unchecked when none
// is checked or half-checked, half-checked otherwise. A node that becomes
// checked gets "1" in its rule's check attribute, one that becomes
// unchecked loses it, a half-checked one keeps what it had. A load shows
// what the document holds and writes nothing: each node takes its own
// attribute, and parents are then half-checked or checked from their
// children.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmldom.h"
#include "xmls/xmllistcolumn.h"

namespace tarq {

class TVXMLTreeList;

enum TVEnumType { etNone, etLevel, etGlobal };
enum TVFileItemShow { fiAll, fiNameAndExt, fiName };
enum class TVCheckState { Unchecked, Checked, Mixed };

// One tag rule.
struct TVTagItem {
  static constexpr char kDefaultDelConfirmText[] = "Элемент будет удален. Продолжить?";
  static constexpr char kDefaultClearConfirmText[] =
      "Все дочерние элементы будут удалены. Продолжить?";

  std::string TagName;        // compared exactly
  std::string Caption;        // shown before the main column's text
  std::string AddCaption;     // menu caption for creating such a node; empty: not offered
  std::string EditFormClass;  // registered name of the node's edit dialog
  int ImageIndex = 0;         // kept with the rule; every node shows image 1
  std::vector<std::string> Tags;  // tag names allowed as child nodes
  std::string AutoTag;            // a further XPath of child elements that become nodes
  std::string DelConfirmText = kDefaultDelConfirmText;      // empty: no question
  std::string ClearConfirmText = kDefaultClearConfirmText;  // asked even when empty
  TVEnumType EnumType = etNone;
  std::string EnumSet;   // numbering set shared by rules
  std::string EnumAttr;  // attribute that receives the number
  bool EditOnInsert = false;
  std::vector<std::string> Defaults;  // "name=value" written into a new node's element
  std::string CheckAttribute;         // "1" = checked; empty: no check box

  // TagName, else Caption.
  std::string DisplayName() const;
  // Copies the image index, caption, tag name, add caption, edit form class,
  // tags and delete question, nothing else.
  void Assign(const TVTagItem& other);
};

// A column: the list column's XPath rule, the file part shown, and the
// element attributes that style its cells.
struct TXMLColumnItem : TXMLListColumn {
  TVFileItemShow FileItemShow = fiAll;
  std::string SpanAttribute;   // indent of 10 pixels per unit
  std::string AlignAttribute;  // "left", "center", "right"
  std::string FontAttribute;   // F: F_bold, F_italic, F_underline, F_size
  bool HideTagCaption = false;
  std::string CheckAttribute;  // kept with the form; no behaviour

  // Its caption, else its XPath.
  std::string DisplayName() const;
};

// A column of a tree that a window sets up in code.
TXMLColumnItem MakeXMLColumn(const char* xpath, const char* caption, int width);

enum TVCellAlign { caDefault, caLeft, caCenter, caRight };

// How a cell is drawn beyond its text; the widget applies it to the font and
// rectangle it has.
struct TVCellStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int SizeDelta = 0;       // points added to the font's size
  int Indent = 0;          // pixels the text moves right
  TVCellAlign Align = caDefault;
  uint32_t Color = 0;      // 0xRRGGBB of the text; 0: the view's own
};

// One node: its tag, caption, cell texts and its own copy of its element.
class TVXMLTreeNode {
 public:
  TVXMLTreeNode(TVXMLTreeList& tree, TVXMLTreeNode* parent) : tree_(&tree), parent_(parent) {}
  TVXMLTreeNode(const TVXMLTreeNode&) = delete;
  TVXMLTreeNode& operator=(const TVXMLTreeNode&) = delete;

  std::string TagName;
  std::string TagCaption;
  std::vector<std::string> Texts;  // one per column
  // A deep copy of the loaded element without the child elements that became
  // child nodes; null for a node added without a tag.
  TXmlNode Element;

  TVXMLTreeList& Tree() const { return *tree_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // Its place among its siblings.
  int Index() const;

  // Deletes the node with its subtree (the node is freed).
  void Delete();
  // Deletes all child nodes, last first.
  void DeleteChildren();
  // Neighbours, or null; a top-level node has no parent.
  TVXMLTreeNode* GetFirstChild() const;
  TVXMLTreeNode* GetChild(int index) const;
  TVXMLTreeNode* GetNext() const;  // tree order
  TVXMLTreeNode* GetNextSibling() const;
  TVXMLTreeNode* GetPrevSibling() const;
  TVXMLTreeNode* GetParent() const;
  // Moves before (mode 1) or after (mode 2) target, a node of the same tree
  // that is not inside this one.
  void MoveTo(TVXMLTreeNode* target, int mode);
  // Selecting makes the node the only selected one and expands its parent
  // and grandparent.
  void SetSelected(bool value);
  bool Selected() const;

  // A new empty element of that name, the rule's defaults and the next number
  // of its numbering set; the child nodes go. Nothing when the name is the
  // node's tag already.
  void SetTagName(const std::string& name);
  // The node's element becomes a copy of element without "_id" and "_ref";
  // the child elements its rule names become child nodes (and leave the copy).
  void LoadXML(const TXmlNode& element);
  // Appends a copy of the element, with the child nodes' elements after its
  // own content, to parent; "_old" holds the pre-edit element while an edit
  // dialog runs.
  void SaveXML(const TXmlNode& parent) const;
  // The cell texts from the element; a changed check attribute sets the
  // node's check state.
  void UpdateTexts();
  // Writes one attribute of the element (an empty value removes it), then
  // UpdateTexts. Raises Exception for a node without an element.
  void SetAttribute(const std::string& name, const std::string& value);

  bool HasCheckBox() const { return hasCheckBox_; }
  TVCheckState CheckState() const { return checkState_; }
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded) { expanded_ = expanded; }

 private:
  friend class TVXMLTreeList;
  std::vector<std::unique_ptr<TVXMLTreeNode>>& Siblings() const;
  void GiveCheckBox();

  TVXMLTreeList* tree_;
  TVXMLTreeNode* parent_;  // the tree's hidden root for top-level nodes
  std::vector<std::unique_ptr<TVXMLTreeNode>> children_;
  TXmlNode oldElement_;  // the pre-edit copy while a dialog runs
  bool hasCheckBox_ = false;
  TVCheckState checkState_ = TVCheckState::Unchecked;
  std::string checkValue_;  // the check attribute as the state last followed it
  bool expanded_ = false;
};

// Where a new node goes, relative to the focused node.
enum TVNewNodeMode { nmCreate, nmInsertAbove, nmAdd, nmInsertBelow };

// The enabled state of the editing menu for the focused node.
struct TVTreeMenuState {
  bool Edit = false;
  bool Delete = false;
  bool ClearSection = false;
  bool ClearAll = false;
  bool Up = false;
  bool Down = false;
};

class TVXMLTreeList {
 public:
  static constexpr char kDefaultConfirmClearAll[] = "Все элементы будут удалены. Продолжить?";
  static constexpr char kConfirmCaption[] = "Подтверждение";

  TVXMLTreeList();
  TVXMLTreeList(const TVXMLTreeList&) = delete;
  TVXMLTreeList& operator=(const TVXMLTreeList&) = delete;
  virtual ~TVXMLTreeList();

  // Settings, as the dialog that holds the tree sets them.
  bool AutoMenu = false;
  std::vector<TVTagItem> AllTags;
  std::vector<std::string> RootTags;  // element names of the top-level nodes
  std::string CollectionTag;          // below XMLTag: holds the top-level elements
  std::string XMLTag;                 // below the bound element: holds the collection
  bool EnableReorder = false;
  bool EnableChecks = false;
  std::string ConfirmClearAll = kDefaultConfirmClearAll;
  bool EditDblClick = true;
  bool EditEnterKey = true;
  bool Loadable = true;
  std::vector<TXMLColumnItem> Columns;

  std::function<void(TVXMLTreeList& sender)> OnModified;
  std::function<void(TVXMLTreeList& sender)> OnDataLoaded;
  // Last word on a cell's text and style.
  std::function<void(TVXMLTreeList& sender, TVXMLTreeNode& node, const TXMLColumnItem& column,
                     std::string& text)>
      OnGetCellText;
  std::function<void(TVXMLTreeList& sender, TVXMLTreeNode& node, const TXMLColumnItem& column,
                     const std::string& text, TVCellStyle& style)>
      OnGetCellFont;
  // The focused node changed.
  std::function<void(TVXMLTreeList& sender)> OnChange;
  // The same for the widget that shows the tree.
  std::function<void()> OnFocusChanged;
  // For the widget that shows the tree: the nodes are about to change and
  // have changed (one pair for a whole command), one node's texts or check
  // box changed, the columns' widths or captions changed.
  std::function<void()> OnBeginUpdate;
  std::function<void()> OnEndUpdate;
  std::function<void(TVXMLTreeNode& node)> OnNodeChanged;
  std::function<void()> OnColumnsChanged;
  // The window the questions belong to (null: none).
  void* OwnerWindow = nullptr;

  // ---- Binding ----
  // Rebuilds the nodes from the elements named by RootTags below XMLTag and
  // CollectionTag of node; nothing when not Loadable. Raises EXmlError for an
  // invalid expression in a setting.
  void LoadXML(const TXmlNode& node);
  // Replaces the elements named by RootTags below XMLTag and CollectionTag of
  // node (made when missing) with the nodes' elements; other children stay.
  // The widget saves only while it is enabled and visible.
  void SaveXML(const TXmlNode& node);
  // After the settings are in: a tree whose rules name no child tags is a
  // flat list (true), and then RootTags, when empty, takes every rule's tag.
  bool Loaded();

  // ---- Nodes ----
  const TVTagItem* FindTagItem(const std::string& tagName) const;
  // The rule of node (the focused node when null); null when none.
  const TVTagItem* TagItemOfNode(const TVXMLTreeNode* node) const;
  int CountTags(const std::string& tagName) const;
  // A node without tag or element, as last child of parent (last top-level
  // node when null), before or after node (null when node is null).
  TVXMLTreeNode* AddChildNode(TVXMLTreeNode* parent, const std::string& caption);
  TVXMLTreeNode* InsertNodeBefore(TVXMLTreeNode* node, const std::string& caption);
  TVXMLTreeNode* InsertNodeAfter(TVXMLTreeNode* node, const std::string& caption);
  TVXMLTreeNode* GetFirstNode() const;
  TVXMLTreeNode* GetFocusedNode() const { return focused_; }
  // Focuses and selects node (null: none).
  void SetFocusedNode(TVXMLTreeNode* node);
  int TopLevelCount() const { return root_.ChildCount(); }
  TVXMLTreeNode* TopLevel(int index) const { return root_.GetChild(index); }
  // For the widget's index: the hidden root above the top-level nodes.
  const TVXMLTreeNode& Root() const { return root_; }

  // ---- Cells ----
  // The text of column c: the node's text, after the tag caption and one
  // blank in the main column unless that column hides it; OnGetCellText has
  // the last word.
  std::string CellText(TVXMLTreeNode& node, int column);
  TVCellStyle CellStyle(TVXMLTreeNode& node, int column, const std::string& text);
  // The widths of the columns as comma text; setting takes one entry per
  // column, an entry that is no integer keeping that column's width.
  std::string ColWidths() const;
  void SetColWidths(const std::string& commaText);

  // ---- Checks ----
  // Checks or unchecks node and its descendants, then its ancestors follow.
  // Nothing for a node without a check box.
  void SetCheckState(TVXMLTreeNode& node, bool checked);
  void CheckAll();
  void UncheckAll();

  // ---- Editing ----
  // Edits node in the dialog of its rule; data goes to the dialog (the XPath
  // of a clicked column). False without a rule or dialog class, or on
  // Cancel. Raises EClassNotFound for a class that is not registered.
  bool EditNode(TVXMLTreeNode* node, const std::string& data);
  bool EditFocused(const std::string& data) { return EditNode(focused_, data); }
  // A new node of tag, placed as mode says; edited at once when its rule
  // asks, and removed again (null) when that dialog is cancelled.
  TVXMLTreeNode* NewNode(TVNewNodeMode mode, const std::string& tag);
  TVXMLTreeNode* AddRootItem(const std::string& tag) { return NewNode(nmCreate, tag); }
  void DeleteFocused();
  void ClearSection();
  void ClearAll();
  void MoveFocusedUp();
  void MoveFocusedDown();

  // ---- Menu ----
  // The rules offered by the Create submenu, and by the other three.
  std::vector<const TVTagItem*> CreateRules() const;
  std::vector<const TVTagItem*> AddRules() const;
  TVTreeMenuState MenuState() const;
  // Whether an item for tag shows in the Insert above and Insert below
  // submenus, and in the Add submenu, for the focused node.
  bool CanInsertSibling(const std::string& tag) const;
  bool CanAddChild(const std::string& tag) const;

 protected:
  virtual void DoModified();
  virtual void DoDataLoaded();

 private:
  friend class TVXMLTreeNode;
  class TUpdate;

  TVXMLTreeNode* NewChild(TVXMLTreeNode& parent, int index, const std::string& caption);
  void RemoveNode(TVXMLTreeNode& node);
  bool Movable(const TVXMLTreeNode* node) const;
  int NextNumber(const TVXMLTreeNode& node, const TVTagItem& rule) const;
  // The check rule's steps.
  void SetSubtreeState(TVXMLTreeNode& node, TVCheckState state);
  void FollowChildren(TVXMLTreeNode* node);
  // What node's children with check boxes make of it; false when it has none.
  static bool ChildrenState(const TVXMLTreeNode& node, TVCheckState& state);
  void SetState(TVXMLTreeNode& node, TVCheckState state);
  void NodeChanged(TVXMLTreeNode& node);
  void FocusChanged();
  bool Ask(const std::string& text);

  TXmlDocument document_;  // makes the elements of new nodes
  TVXMLTreeNode root_;
  TVXMLTreeNode* focused_ = nullptr;
  int updating_ = 0;
  bool loading_ = false;
};

}  // namespace tarq
