/*
 * Keeps an editable tree of nodes that mirror XML elements, under a hidden root_ owned by
 * TVXMLTreeList. Each TVXMLTreeNode holds a clone of its element with the elements that became
 * child nodes cut out, and owns its children through unique_ptrs. TVTagItem rules, found in
 * AllTags by tag name, decide which child tags become nodes, captions, check attributes, defaults
 * and numbering, and TXMLColumnItem columns decide each node's cached Texts and cell styles.
 * LoadXML goes down from the holder element node by node, and SaveXML rebuilds the elements by
 * cloning each node's element and appending its children's in order. Structural changes are
 * wrapped in TUpdate, whose counter gives the widget one begin/end pair and holds back node and
 * focus notices inside it. Check boxes are three-state: setting a node pushes its state down the
 * subtree, and its ancestors then follow their children's states.
 */
#include "xmls/xmltreelist.h"

#include <algorithm>

#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"
#include "xmls/xmllistview.h"
#include "xmls/xmlvalue.h"

namespace tarq {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Joins the non-empty parts into an XPath union, e.g. {"", "a", "b"} gives "a|b"; all-empty parts
// give "", which callers treat as no query.
std::string JoinUnion(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "|";
    joined += part;
  }
  return joined;
}

// Called both on loaded clones and on saved copies, so _id and _ref are neither kept in a node nor
// written out.
void RemoveLinkAttributes(TXmlNode element) {
  element.RemoveAttribute("_id");
  element.RemoveAttribute("_ref");
}

}  // namespace

// ---- Rules and columns ------------------------------------------------------

std::string TVTagItem::DisplayName() const { return TagName.empty() ? Caption : TagName; }

// Copies these seven fields only; the target's other fields, such as CheckAttribute, Defaults, the
// enum fields and EditOnInsert, keep their values.
void TVTagItem::Assign(const TVTagItem& other) {
  ImageIndex = other.ImageIndex;
  Caption = other.Caption;
  TagName = other.TagName;
  AddCaption = other.AddCaption;
  EditFormClass = other.EditFormClass;
  Tags = other.Tags;
  DelConfirmText = other.DelConfirmText;
}

std::string TXMLColumnItem::DisplayName() const { return Caption.empty() ? XPath : Caption; }

TXMLColumnItem MakeXMLColumn(const char* xpath, const char* caption, int width) {
  // Only XPath, Caption and Width are set; every other field keeps its default.
  TXMLColumnItem column;
  column.XPath = xpath;
  column.Caption = caption;
  column.Width = width;
  return column;
}

// One notice to the widget for a whole change of the nodes, however many
// nodes it touches.
class TVXMLTreeList::TUpdate {
 public:
  explicit TUpdate(TVXMLTreeList& tree) : tree_(tree) {
    // The post-increment makes only the outermost TUpdate (0 to 1) fire OnBeginUpdate, and only
    // its destructor (back to 0) fire OnEndUpdate; NewNode's update around NewChild's own gives
    // one pair.
    if (tree_.updating_++ == 0 && tree_.OnBeginUpdate) tree_.OnBeginUpdate();
  }
  ~TUpdate() {
    if (--tree_.updating_ == 0 && tree_.OnEndUpdate) tree_.OnEndUpdate();
  }
  TUpdate(const TUpdate&) = delete;
  TUpdate& operator=(const TUpdate&) = delete;

 private:
  TVXMLTreeList& tree_;
};

// ---- Nodes ------------------------------------------------------------------

std::vector<std::unique_ptr<TVXMLTreeNode>>& TVXMLTreeNode::Siblings() const {
  // Needs a parent; only root_ has none, so this must not be called on root_.
  return parent_->children_;
}

// A linear search through the parent's list; root_ reports 0, and a node missing from its parent's
// list gives -1.
int TVXMLTreeNode::Index() const {
  if (parent_ == nullptr) return 0;
  const auto& siblings = Siblings();
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TVXMLTreeNode::Delete() {
  // RemoveNode erases the owning unique_ptr, destroying this node and its subtree, so nothing may
  // touch this object afterwards.
  TVXMLTreeList::TUpdate update(*tree_);
  tree_->RemoveNode(*this);
}

void TVXMLTreeNode::DeleteChildren() {
  if (children_.empty()) return;
  TVXMLTreeList::TUpdate update(*tree_);
  while (!children_.empty()) tree_->RemoveNode(*children_.back());
}

TVXMLTreeNode* TVXMLTreeNode::GetFirstChild() const { return GetChild(0); }

TVXMLTreeNode* TVXMLTreeNode::GetChild(int index) const {
  return index >= 0 && index < ChildCount() ? children_[static_cast<size_t>(index)].get()
                                            : nullptr;
}

TVXMLTreeNode* TVXMLTreeNode::GetNext() const {
  // Preorder: the first child, or else the next sibling of this node or of its nearest ancestor
  // that has one, e.g. in a(b, c), d the node after c is d.
  if (!children_.empty()) return children_.front().get();
  // The walk stops at root_, whose parent_ is null, so root_ is never asked for a sibling.
  for (const TVXMLTreeNode* node = this; node != nullptr && node->parent_ != nullptr;
       node = node->parent_) {
    if (TVXMLTreeNode* next = node->GetNextSibling()) return next;
  }
  return nullptr;
}

TVXMLTreeNode* TVXMLTreeNode::GetNextSibling() const {
  return parent_ == nullptr ? nullptr : parent_->GetChild(Index() + 1);
}

TVXMLTreeNode* TVXMLTreeNode::GetPrevSibling() const {
  // The first child asks for index -1, which GetChild turns into nullptr.
  return parent_ == nullptr ? nullptr : parent_->GetChild(Index() - 1);
}

TVXMLTreeNode* TVXMLTreeNode::GetParent() const {
  // Top-level nodes report no parent, though their parent_ is root_.
  return parent_ == nullptr || parent_ == &tree_->root_ ? nullptr : parent_;
}

void TVXMLTreeNode::MoveTo(TVXMLTreeNode* target, int mode) {
  // Mode 1 places this node just before target and mode 2 just after, as target's sibling; a null
  // target, the node itself or any other mode does nothing.
  if (target == nullptr || target == this || (mode != 1 && mode != 2)) return;
  // A target inside this subtree is refused, since the node would be detached along with the place
  // it was to go.
  for (const TVXMLTreeNode* up = target; up != nullptr; up = up->parent_)
    if (up == this) throw Exception("A node cannot move into its own subtree");
  TVXMLTreeList::TUpdate update(*tree_);
  TVXMLTreeNode* oldParent = parent_;
  auto& from = Siblings();
  const auto place = from.begin() + Index();
  std::unique_ptr<TVXMLTreeNode> self = std::move(*place);
  from.erase(place);
  parent_ = target->parent_;
  auto& to = Siblings();
  // The node is removed before target->Index() is read, e.g. siblings a, b, c with a moved before
  // c: after removal c is at 1, so a goes to 1, giving b, a, c.
  to.insert(to.begin() + target->Index() + (mode == 2 ? 1 : 0), std::move(self));
  // Check states of the old and new parents are recomputed only when the parent changed.
  if (oldParent != parent_) {
    tree_->FollowChildren(oldParent);
    tree_->FollowChildren(parent_);
  }
}

// Selection is focus, so at most one node is selected.
bool TVXMLTreeNode::Selected() const { return tree_->focused_ == this; }

void TVXMLTreeNode::SetSelected(bool value) {
  if (value == Selected()) return;
  tree_->SetFocusedNode(value ? this : nullptr);
}

void TVXMLTreeNode::GiveCheckBox() {
  // A new box starts unchecked with no recorded attribute value.
  if (hasCheckBox_) return;
  hasCheckBox_ = true;
  checkState_ = TVCheckState::Unchecked;
  checkValue_.clear();
}

void TVXMLTreeNode::SetTagName(const std::string& name) {
  // A rename replaces Element with a fresh empty element and drops every child, so the earlier
  // attributes and subtree are lost.
  if (name == TagName) return;
  CheckXmlName(name, "element");
  TVXMLTreeList::TUpdate update(*tree_);
  TagName = name;
  Element = tree_->document_.CreateElement(name);
  DeleteChildren();
  const TVTagItem* rule = tree_->FindTagItem(name);
  if (rule == nullptr) return;
  if (!rule->CheckAttribute.empty()) GiveCheckBox();
  for (const std::string& line : rule->Defaults) {
    // Defaults lines are name=value split at the first "=", e.g. "kind=a=b" writes kind as "a=b";
    // lines without "=" are skipped.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    WriteXMLValue(Element, line.substr(0, equals), line.substr(equals + 1), "");
  }
  // Numbering needs an EnumType other than etNone and a non-empty EnumSet and EnumAttr.
  if (rule->EnumType != etNone && !rule->EnumSet.empty() && !rule->EnumAttr.empty())
    WriteXMLValue(Element, rule->EnumAttr, IntToStr(tree_->NextNumber(*this, *rule)), "");
}

void TVXMLTreeNode::LoadXML(const TXmlNode& element) {
  // The caller sets TagName first, since the rule is found by it.
  TVXMLTreeList::TUpdate update(*tree_);
  Element = element.CloneNode(true);
  RemoveLinkAttributes(Element);
  if (const TVTagItem* rule = tree_->FindTagItem(TagName)) {
    if (!rule->CheckAttribute.empty()) GiveCheckBox();
    TagCaption = rule->Caption;
    // AutoTag comes first in the union, then the rule's child tags.
    std::vector<std::string> parts{rule->AutoTag};
    parts.insert(parts.end(), rule->Tags.begin(), rule->Tags.end());
    const std::string expression = JoinUnion(parts);
    if (!expression.empty()) {
      const TXmlNodeList found = Element.SelectNodes(expression);
      while (children_.size() > found.size()) tree_->RemoveNode(*children_.back());
      for (size_t i = 0; i < found.size(); ++i) {
        TVXMLTreeNode* child = i < children_.size()
                                   ? children_[i].get()
                                   : tree_->NewChild(*this, ChildCount(), rule->Caption);
        child->TagName = found[i].Name();
        child->LoadXML(found[i]);
        // Each element that became a child node is cut from this node's clone so it is held once,
        // in the child, from which SaveXML appends it back.
        found[i].Parent().RemoveChild(found[i]);
      }
    }
  }
  UpdateTexts();
}

void TVXMLTreeNode::SaveXML(const TXmlNode& parent) const {
  // A node added without a tag has nothing to write.
  if (!Element) return;
  // A clone is written so the stored element stays as it is.
  TXmlNode copy = Element.CloneNode(true);
  // While an edit is open, oldElement_ goes out as an _old child holding its attributes and either
  // its child elements or, when it has none, its text.
  if (oldElement_) {
    TXmlNode old = copy.OwnerDocument().CreateElement("_old");
    for (const TXmlNode& attribute : oldElement_.Attributes())
      old.SetAttribute(attribute.Name(), attribute.Text());
    const TXmlNodeList elements = oldElement_.ChildElements();
    if (elements.empty() && !oldElement_.Text().empty()) old.SetText(oldElement_.Text());
    for (const TXmlNode& child : elements) old.AppendChild(child.CloneNode(true));
    copy.AppendChild(old);
  }
  RemoveLinkAttributes(copy);
  // Children are appended after the node's own content and the _old element, in child order.
  for (const auto& child : children_) child->SaveXML(copy);
  TXmlNode(parent).AppendChild(copy);
}

void TVXMLTreeNode::UpdateTexts() {
  const std::vector<TXMLColumnItem>& columns = tree_->Columns;
  // Texts grows to the column count and never shrinks; a column without XPath shows WhenNoNodes.
  if (Texts.size() < columns.size()) Texts.resize(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    const TXMLColumnItem& column = columns[c];
    if (column.XPath.empty()) {
      Texts[c] = column.WhenNoNodes;
    } else {
      Texts[c] = Element ? XMLCellText(column, Element, static_cast<TFilePart>(column.FileItemShow))
                         : std::string();
    }
  }
  const TVTagItem* rule = tree_->FindTagItem(TagName);
  if (hasCheckBox_ && rule != nullptr && !rule->CheckAttribute.empty() && Element) {
    const std::string value = ReadXMLValue(Element, rule->CheckAttribute, "", "");
    // While loading, the box only takes the attribute's value ("1" checked, anything else
    // unchecked), without pushing it anywhere; LoadXML's gather sets the parents afterwards.
    if (tree_->loading_) {
      checkState_ = value == "1" ? TVCheckState::Checked : TVCheckState::Unchecked;
      checkValue_ = value;
    } else if (value != checkValue_) {
      // Only a change of the attribute moves the check box: rewriting the
      // texts of a half-checked node must not tick or clear its children.
      checkValue_ = value;
      if (value == "1" && checkState_ != TVCheckState::Checked) {
        tree_->SetCheckState(*this, true);
      } else if (value != "1" && checkState_ == TVCheckState::Checked) {
        tree_->SetCheckState(*this, false);
      }
    }
  }
  // NodeChanged stays silent while an update is open.
  tree_->NodeChanged(*this);
}

void TVXMLTreeNode::SetAttribute(const std::string& name, const std::string& value) {
  // A node without an element, such as one from AddChildNode before a tag is set, refuses the
  // write.
  if (!Element) throw Exception("The node \"" + TagCaption + "\" has no element to write " + name);
  WriteXMLValue(Element, name, value, "");
  UpdateTexts();
}

// ---- The tree ---------------------------------------------------------------

TVXMLTreeList::TVXMLTreeList() : root_(*this, nullptr) {}

TVXMLTreeList::~TVXMLTreeList() {
  // These six callbacks are emptied in the body, before members such as root_ and its nodes are
  // destroyed.
  OnModified = nullptr;
  OnBeginUpdate = nullptr;
  OnEndUpdate = nullptr;
  OnNodeChanged = nullptr;
  OnChange = nullptr;
  OnFocusChanged = nullptr;
}

void TVXMLTreeList::DoModified() {
  if (OnModified) OnModified(*this);
}

void TVXMLTreeList::DoDataLoaded() {
  if (OnDataLoaded) OnDataLoaded(*this);
}

void TVXMLTreeList::NodeChanged(TVXMLTreeNode& node) {
  // Held back while updating_ is non-zero.
  if (updating_ == 0 && OnNodeChanged) OnNodeChanged(node);
}

bool TVXMLTreeList::Ask(const std::string& text) {
  // Only an OK answer from the hook counts as yes.
  return MessageHook(OwnerWindow, text, kConfirmCaption, kMbOkCancel | kMbIconQuestion) == kIdOk;
}

TVXMLTreeNode* TVXMLTreeList::NewChild(TVXMLTreeNode& parent, int index,
                                       const std::string& caption) {
  TUpdate update(*this);
  auto node = std::make_unique<TVXMLTreeNode>(*this, &parent);
  node->TagCaption = caption;
  TVXMLTreeNode* added = node.get();
  parent.children_.insert(parent.children_.begin() + index, std::move(node));
  return added;
}

void TVXMLTreeList::RemoveNode(TVXMLTreeNode& node) {
  TUpdate update(*this);
  // If the focus is this node or lies inside its subtree it is dropped without FocusChanged, since
  // erase destroys the subtree; callers set a new focus afterwards.
  for (const TVXMLTreeNode* up = focused_; up != nullptr; up = up->parent_) {
    if (up == &node) {
      focused_ = nullptr;
      break;
    }
  }
  auto& siblings = node.Siblings();
  siblings.erase(siblings.begin() + node.Index());
}

void TVXMLTreeList::SetFocusedNode(TVXMLTreeNode* node) {
  if (node == focused_) return;
  focused_ = node;
  if (node != nullptr) {
    // The new node must be in sight: its parent and grandparent open.
    if (TVXMLTreeNode* parent = node->GetParent()) {
      // Only the parent and grandparent are opened; further ancestors keep their state.
      parent->expanded_ = true;
      if (TVXMLTreeNode* grandparent = parent->GetParent()) grandparent->expanded_ = true;
    }
  }
  FocusChanged();
}

void TVXMLTreeList::FocusChanged() {
  // Within a change of the nodes the widget takes the focus with the rest.
  if (OnFocusChanged && updating_ == 0) OnFocusChanged();
  // OnChange fires even inside an update.
  if (OnChange) OnChange(*this);
}

// ---- Binding ----------------------------------------------------------------

void TVXMLTreeList::LoadXML(const TXmlNode& node) {
  // When not Loadable nothing happens and no event fires; otherwise a missing XMLTag or
  // CollectionTag step leaves the tree as it was, yet OnDataLoaded still fires.
  if (!Loadable) return;
  TXmlNode holder = node;
  if (!XMLTag.empty()) holder = holder.SelectSingleNode(XMLTag);
  if (holder && !CollectionTag.empty()) holder = holder.SelectSingleNode(CollectionTag);
  if (holder) {
    // The query first: a bad expression leaves the nodes as they were.
    const std::string expression = JoinUnion(RootTags);
    const TXmlNodeList elements = expression.empty() ? TXmlNodeList() : holder.SelectNodes(expression);
    TUpdate update(*this);
    struct TLoading {
      bool& flag;
      ~TLoading() { flag = false; }
    } loading{loading_ = true};
    root_.DeleteChildren();
    for (const TXmlNode& element : elements) {
      const TVTagItem* rule = FindTagItem(element.Name());
      TVXMLTreeNode* added = NewChild(root_, root_.ChildCount(), rule ? rule->Caption : "");
      added->TagName = element.Name();
      added->LoadXML(element);
    }
    // Parents show what their children hold; nothing is written.
    std::function<void(TVXMLTreeNode&)> gather = [&](TVXMLTreeNode& parent) {
      // Post-order, so a parent's state is computed from children that are already final; only
      // boxed nodes with at least one boxed child change.
      for (const auto& child : parent.children_) gather(*child);
      TVCheckState state;
      if (parent.hasCheckBox_ && ChildrenState(parent, state)) parent.checkState_ = state;
    };
    gather(root_);
  }
  DoDataLoaded();
}

void TVXMLTreeList::SaveXML(const TXmlNode& node) {
  TXmlNode holder = node;
  // Unlike LoadXML, missing XMLTag and CollectionTag elements are created here.
  if (!XMLTag.empty()) holder = FindOrAppendElement(holder, XMLTag);
  if (!CollectionTag.empty()) holder = FindOrAppendElement(holder, CollectionTag);
  for (const std::string& name : RootTags) {
    if (name.empty()) continue;
    // Elements matching each RootTags name are removed first, so saving twice into one document
    // replaces the list instead of doubling it; other content of the holder stays.
    for (const TXmlNode& old : holder.SelectNodes(name)) old.Parent().RemoveChild(old);
  }
  for (const auto& top : root_.children_) top->SaveXML(holder);
}

bool TVXMLTreeList::Loaded() {
  // The list is flat when no rule has child tags, which holds when there are no rules; then an
  // empty RootTags gets every rule's tag, so each rule's elements load as top nodes.
  const bool flat = std::all_of(AllTags.begin(), AllTags.end(),
                                [](const TVTagItem& rule) { return rule.Tags.empty(); });
  if (flat && RootTags.empty())
    for (const TVTagItem& rule : AllTags) RootTags.push_back(rule.TagName);
  return flat;
}

// ---- Nodes ------------------------------------------------------------------

const TVTagItem* TVXMLTreeList::FindTagItem(const std::string& tagName) const {
  // An empty tag never matches, not even a rule with an empty TagName; with duplicate tags the
  // first rule wins.
  if (tagName.empty()) return nullptr;
  for (const TVTagItem& rule : AllTags)
    if (rule.TagName == tagName) return &rule;
  return nullptr;
}

const TVTagItem* TVXMLTreeList::TagItemOfNode(const TVXMLTreeNode* node) const {
  // A null node means the focused node.
  if (node == nullptr) node = focused_;
  return node == nullptr ? nullptr : FindTagItem(node->TagName);
}

int TVXMLTreeList::CountTags(const std::string& tagName) const {
  int count = 0;
  // Walks the whole tree in preorder.
  for (const TVXMLTreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->TagName == tagName) ++count;
  return count;
}

TVXMLTreeNode* TVXMLTreeList::AddChildNode(TVXMLTreeNode* parent, const std::string& caption) {
  // A null parent adds a top-level node.
  TVXMLTreeNode& holder = parent == nullptr ? root_ : *parent;
  return NewChild(holder, holder.ChildCount(), caption);
}

TVXMLTreeNode* TVXMLTreeList::InsertNodeBefore(TVXMLTreeNode* node, const std::string& caption) {
  // Inserting at the node's own index pushes the node down by one.
  return node == nullptr ? nullptr : NewChild(*node->parent_, node->Index(), caption);
}

TVXMLTreeNode* TVXMLTreeList::InsertNodeAfter(TVXMLTreeNode* node, const std::string& caption) {
  return node == nullptr ? nullptr : NewChild(*node->parent_, node->Index() + 1, caption);
}

TVXMLTreeNode* TVXMLTreeList::GetFirstNode() const { return root_.GetFirstChild(); }

int TVXMLTreeList::NextNumber(const TVXMLTreeNode& node, const TVTagItem& rule) const {
  // Gives one more than the largest EnumAttr value among nodes whose rule shares this EnumSet,
  // each read through its own rule's attribute; etGlobal scans the whole tree, any other type only
  // the node's siblings.
  int largest = 0;
  auto scan = [&](const TVXMLTreeNode& other) {
    const TVTagItem* own = FindTagItem(other.TagName);
    if (own == nullptr || own->EnumSet != rule.EnumSet || own->EnumAttr.empty()) return;
    const std::string value = other.Element ? ReadXMLValue(other.Element, own->EnumAttr, "0", "")
                                            : std::string("0");
    // A missing element or a value that is no number counts as 0, e.g. siblings holding 3 and "x"
    // give 4, and none give 1.
    largest = std::max(largest, StrToIntDef(value, 0));
  };
  if (rule.EnumType == etGlobal) {
    for (const TVXMLTreeNode* other = GetFirstNode(); other != nullptr; other = other->GetNext())
      scan(*other);
  } else {
    for (const auto& sibling : node.Siblings()) scan(*sibling);
  }
  return largest + 1;
}

// ---- Cells ------------------------------------------------------------------

std::string TVXMLTreeList::CellText(TVXMLTreeNode& node, int column) {
  // An out-of-range column gives "" (column 0 still gets the caption) and skips OnGetCellText.
  const bool valid = column >= 0 && column < static_cast<int>(Columns.size());
  std::string text =
      column >= 0 && column < static_cast<int>(node.Texts.size()) ? node.Texts[column] : "";
  // Column 0 is prefixed with TagCaption and a space unless it hides it, e.g. caption "Item" and
  // text "A" give "Item A".
  if (column == 0 && !(valid && Columns[0].HideTagCaption)) text = node.TagCaption + " " + text;
  if (valid && OnGetCellText) OnGetCellText(*this, node, Columns[column], text);
  return text;
}

TVCellStyle TVXMLTreeList::CellStyle(TVXMLTreeNode& node, int column, const std::string& text) {
  TVCellStyle style;
  // An out-of-range column returns the default style without calling OnGetCellFont.
  if (column < 0 || column >= static_cast<int>(Columns.size())) return style;
  const TXMLColumnItem& item = Columns[column];
  if (node.Element) {
    auto value = [&](const std::string& name) { return ReadXMLValue(node.Element, name, "", ""); };
    // With FontAttribute "f", non-empty f_bold, f_italic and f_underline turn those on, and f_size
    // applies only for the five listed values.
    if (!item.FontAttribute.empty()) {
      const std::string& font = item.FontAttribute;
      style.Bold = !value(font + "_bold").empty();
      style.Italic = !value(font + "_italic").empty();
      style.Underline = !value(font + "_underline").empty();
      const std::string size = value(font + "_size");
      if (size == "-2" || size == "-1" || size == "1" || size == "2" || size == "3")
        style.SizeDelta = StrToIntDef(size, 0);
    }
    if (!item.SpanAttribute.empty()) {
      const std::string span = value(item.SpanAttribute);
      // Each unit indents 10, e.g. span "2" gives 20; a value that is no number gives 0.
      if (!span.empty()) style.Indent = 10 * StrToIntDef(span, 0);
    }
    if (!item.AlignAttribute.empty()) {
      const std::string align = value(item.AlignAttribute);
      if (!align.empty())
        style.Align = align == "center" ? caCenter : align == "right" ? caRight : caLeft;
    }
  }
  // The callback runs last, so it can override anything set from the attributes.
  if (OnGetCellFont) OnGetCellFont(*this, node, item, text, style);
  return style;
}

std::string TVXMLTreeList::ColWidths() const {
  TStringList widths;
  // E.g. widths 100 and 50 give "100,50".
  for (const TXMLColumnItem& column : Columns) widths.Add(IntToStr(column.Width));
  return widths.CommaText();
}

void TVXMLTreeList::SetColWidths(const std::string& commaText) {
  TStringList widths;
  widths.SetCommaText(commaText);
  // Extra entries are ignored, and entries that are no integers leave their widths;
  // OnColumnsChanged fires either way.
  for (int i = 0; i < widths.Count() && i < static_cast<int>(Columns.size()); ++i) {
    int width = 0;
    if (TryStrToInt(widths[i], width)) Columns[static_cast<size_t>(i)].Width = width;
  }
  if (OnColumnsChanged) OnColumnsChanged();
}

// ---- Checks -----------------------------------------------------------------

bool TVXMLTreeList::ChildrenState(const TVXMLTreeNode& node, TVCheckState& state) {
  // Only boxed children count: all checked gives Checked, any checked or mixed gives Mixed,
  // otherwise Unchecked, e.g. Checked plus Unchecked gives Mixed.
  bool any = false, all = true, some = false;
  for (const auto& child : node.children_) {
    if (!child->hasCheckBox_) continue;
    any = true;
    all = all && child->checkState_ == TVCheckState::Checked;
    some = some || child->checkState_ != TVCheckState::Unchecked;
  }
  state = all ? TVCheckState::Checked : (some ? TVCheckState::Mixed : TVCheckState::Unchecked);
  // False when no child has a box; state is then Checked, and callers ignore it.
  return any;
}

void TVXMLTreeList::SetState(TVXMLTreeNode& node, TVCheckState state) {
  node.checkState_ = state;
  const TVTagItem* rule = FindTagItem(node.TagName);
  if (rule != nullptr && !rule->CheckAttribute.empty() && node.Element) {
    const std::string value = ReadXMLValue(node.Element, rule->CheckAttribute, "", "");
    // A half-checked node keeps what it has.
    const std::string wanted = state == TVCheckState::Checked ? std::string("1")
                               : state == TVCheckState::Unchecked && value == "1" ? std::string()
                                                                                   : value;
    // checkValue_ is set before the write, so UpdateTexts finds no change and does not call
    // SetCheckState again.
    node.checkValue_ = wanted;
    if (wanted != value) {
      WriteXMLValue(node.Element, rule->CheckAttribute, wanted, "");
      node.UpdateTexts();
      DoModified();
      return;
    }
  }
  // When nothing was written, only the node's display is refreshed.
  NodeChanged(node);
}

void TVXMLTreeList::SetSubtreeState(TVXMLTreeNode& node, TVCheckState state) {
  // Preorder; a boxless node is skipped, but its children are still set.
  if (node.hasCheckBox_) SetState(node, state);
  for (const auto& child : node.children_) SetSubtreeState(*child, state);
}

void TVXMLTreeList::FollowChildren(TVXMLTreeNode* node) {
  // Climbs to the top, recomputing each boxed ancestor from children already updated; root_ is
  // never touched.
  for (; node != nullptr && node != &root_; node = node->parent_) {
    TVCheckState state;
    if (node->hasCheckBox_ && ChildrenState(*node, state)) SetState(*node, state);
  }
}

void TVXMLTreeList::SetCheckState(TVXMLTreeNode& node, bool checked) {
  if (!node.hasCheckBox_) return;
  // The subtree takes the state first, then the ancestors follow it.
  SetSubtreeState(node, checked ? TVCheckState::Checked : TVCheckState::Unchecked);
  FollowChildren(node.parent_);
}

void TVXMLTreeList::CheckAll() {
  for (const auto& top : root_.children_) SetCheckState(*top, true);
}

void TVXMLTreeList::UncheckAll() {
  for (const auto& top : root_.children_) SetCheckState(*top, false);
}

// ---- Editing ----------------------------------------------------------------

bool TVXMLTreeList::EditNode(TVXMLTreeNode* node, const std::string& data) {
  // Needs an element and a rule with an EditFormClass; otherwise false without creating a form.
  if (node == nullptr || !node->Element) return false;
  const TVTagItem* rule = FindTagItem(node->TagName);
  if (rule == nullptr || rule->EditFormClass.empty()) return false;
  std::unique_ptr<IXMLEditForm> form = CreateXMLEditForm(rule->EditFormClass);
  // The snapshot lives only while the form runs, so a save made then writes _old; TDropOld clears
  // it on every exit, a throw included.
  node->oldElement_ = node->Element.CloneNode(true);
  struct TDropOld {
    TXmlNode& old;
    ~TDropOld() { old = TXmlNode(); }
  } dropOld{node->oldElement_};
  if (!form->EditNode(node->Element, data)) return false;
  node->UpdateTexts();
  DoModified();
  return true;
}

TVXMLTreeNode* TVXMLTreeList::NewNode(TVNewNodeMode mode, const std::string& tag) {
  // The tag is checked before anything changes; every mode but nmCreate needs a focused node.
  CheckXmlName(tag, "element");
  TVXMLTreeNode* previous = focused_;
  if (mode != nmCreate && previous == nullptr) return nullptr;
  const TVTagItem* rule = FindTagItem(tag);
  const std::string caption = rule != nullptr ? rule->Caption : "";
  TVXMLTreeNode* node = nullptr;
  {
    TUpdate update(*this);
    switch (mode) {
      case nmCreate: node = NewChild(root_, root_.ChildCount(), caption); break;
      case nmInsertAbove: node = InsertNodeBefore(previous, caption); break;
      case nmAdd: node = NewChild(*previous, previous->ChildCount(), caption); break;
      case nmInsertBelow: node = InsertNodeAfter(previous, caption); break;
    }
    // SetTagName inside the same update gives the node its element, defaults and number before it
    // is focused.
    node->SetTagName(tag);
    SetFocusedNode(node);
  }
  if (rule != nullptr && rule->EditOnInsert) {
    bool ok = false;
    try {
      ok = EditNode(node, "");
    } catch (...) {
      // Focus returns to the previous node before the delete, so the focus points at a live node;
      // the exception is then rethrown.
      SetFocusedNode(previous);
      node->Delete();
      throw;
    }
    if (!ok) {
      SetFocusedNode(previous);
      node->Delete();
      return nullptr;
    }
  } else {
    node->UpdateTexts();
  }
  if (mode == nmAdd) previous->expanded_ = true;
  FollowChildren(node->parent_);
  // With EditOnInsert, EditNode has already reported the change on success.
  if (rule == nullptr || !rule->EditOnInsert) DoModified();
  return node;
}

void TVXMLTreeList::DeleteFocused() {
  TVXMLTreeNode* node = focused_;
  // A node without a rule is not deleted here.
  const TVTagItem* rule = TagItemOfNode(node);
  if (rule == nullptr) return;
  if (!rule->DelConfirmText.empty() && !Ask(rule->DelConfirmText)) return;
  // Focus goes next to the previous sibling, else the next one, else the parent, which is null for
  // a top-level node.
  TVXMLTreeNode* next = node->GetPrevSibling();
  if (next == nullptr) next = node->GetNextSibling();
  if (next == nullptr) next = node->GetParent();
  // The parent is kept before the delete, since the node is destroyed by it.
  TVXMLTreeNode* parent = node->parent_;
  node->Delete();
  SetFocusedNode(next);
  FollowChildren(parent);
  DoModified();
}

void TVXMLTreeList::ClearSection() {
  TVXMLTreeNode* node = focused_;
  const TVTagItem* rule = TagItemOfNode(node);
  if (rule == nullptr) return;
  // The question is asked every time, whatever ClearConfirmText holds.
  if (!Ask(rule->ClearConfirmText)) return;
  node->DeleteChildren();
  DoModified();
}

void TVXMLTreeList::ClearAll() {
  if (!Ask(ConfirmClearAll)) return;
  root_.DeleteChildren();
  // Focus may have been dropped silently during the removal, so the change is announced here.
  FocusChanged();
  DoModified();
}

void TVXMLTreeList::MoveFocusedUp() {
  if (focused_ == nullptr) return;
  TVXMLTreeNode* previous = focused_->GetPrevSibling();
  if (previous == nullptr) return;
  // Placing the node before its previous sibling swaps the two.
  focused_->MoveTo(previous, 1);
  DoModified();
}

void TVXMLTreeList::MoveFocusedDown() {
  if (focused_ == nullptr) return;
  TVXMLTreeNode* next = focused_->GetNextSibling();
  if (next == nullptr) return;
  // The node goes before the node after next, or after next when next is last, e.g. a, b, c moving
  // a gives b, a, c.
  if (TVXMLTreeNode* after = next->GetNextSibling()) {
    focused_->MoveTo(after, 1);
  } else {
    focused_->MoveTo(next, 2);
  }
  DoModified();
}

// ---- Menu -------------------------------------------------------------------

std::vector<const TVTagItem*> TVXMLTreeList::CreateRules() const {
  std::vector<const TVTagItem*> rules;
  // Rules with an AddCaption whose tag may stand at the top level.
  for (const TVTagItem& rule : AllTags)
    if (!rule.AddCaption.empty() && Contains(RootTags, rule.TagName)) rules.push_back(&rule);
  return rules;
}

std::vector<const TVTagItem*> TVXMLTreeList::AddRules() const {
  std::vector<const TVTagItem*> rules;
  // Every rule with an AddCaption, wherever its tag may stand.
  for (const TVTagItem& rule : AllTags)
    if (!rule.AddCaption.empty()) rules.push_back(&rule);
  return rules;
}

bool TVXMLTreeList::Movable(const TVXMLTreeNode* node) const {
  if (node == nullptr) return false;
  const TVXMLTreeNode* parent = node->GetParent();
  // Top-level nodes are always movable; others only when the parent's rule lists the tag, so a
  // child added through AutoTag alone is not.
  if (parent == nullptr) return true;
  const TVTagItem* parentRule = FindTagItem(parent->TagName);
  return parentRule != nullptr && Contains(parentRule->Tags, node->TagName);
}

TVTreeMenuState TVXMLTreeList::MenuState() const {
  TVTreeMenuState state;
  const TVXMLTreeNode* node = focused_;
  const TVTagItem* rule = TagItemOfNode(node);
  const bool movable = Movable(node);
  // Delete, Up and Down need a movable node; ClearSection needs a rule and children; ClearAll
  // needs any top node.
  state.Edit = rule != nullptr && !rule->EditFormClass.empty();
  state.Delete = movable && rule != nullptr;
  state.ClearSection = rule != nullptr && node->ChildCount() > 0;
  state.ClearAll = GetFirstNode() != nullptr;
  state.Up = movable && node->GetPrevSibling() != nullptr;
  state.Down = movable && node->GetNextSibling() != nullptr;
  return state;
}

bool TVXMLTreeList::CanInsertSibling(const std::string& tag) const {
  const TVXMLTreeNode* parent = focused_ != nullptr ? focused_->GetParent() : nullptr;
  const TVTagItem* parentRule =
      parent != nullptr && TagItemOfNode(focused_) != nullptr ? FindTagItem(parent->TagName)
                                                              : nullptr;
  // The parent's rule decides for a focused node with a rule; with no focus, a top-level focus or
  // a focused node without a rule, RootTags decides.
  return parentRule != nullptr ? Contains(parentRule->Tags, tag) : Contains(RootTags, tag);
}

bool TVXMLTreeList::CanAddChild(const std::string& tag) const {
  const TVTagItem* rule = TagItemOfNode(focused_);
  // Only a focused node whose rule lists the tag may get it as a child.
  return rule != nullptr && Contains(rule->Tags, tag);
}

}  // namespace tarq
