// An HTML document held in memory: elements with attributes, style and
// children, and text nodes. The validation protocol is built here node by
// node while a run reports its progress; the protocol window shows it by
// replaying the document's journal of changes in its browser, and the stored
// protocol is the document serialised.
//
// An element's style is its own (written into its style attribute) and a
// shared one: the many elements that look alike share one rule of the
// document's style sheet, a class, instead of each carrying the same inline
// style. Both read as one through GetStyle; the element's own wins, as it
// does in a browser.
//
// The document owns every node it creates, attached or not, for its whole
// life; node pointers stay valid as long as the document does. Text is UTF-8.
// Inner HTML is parsed the way a browser parses a fragment set as innerHTML:
// it cannot close the elements around it; besides, since the fragments carry
// fact values and texts from outside, only the formatting elements and
// attributes of a fixed list are kept (links and pictures only to web and
// relative addresses): scripts, event-handler attributes, frames, forms and
// embedded objects never enter the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarq {

class THtmlDocument;

class THtmlNode {
 public:
  THtmlNode(const THtmlNode&) = delete;
  THtmlNode& operator=(const THtmlNode&) = delete;

  bool IsText() const { return tag_.empty(); }
  // Lower case; empty for a text node.
  const std::string& TagName() const { return tag_; }
  THtmlNode* Parent() const { return parent_; }
  THtmlDocument& Document() const { return *document_; }
  const std::vector<THtmlNode*>& Children() const { return children_; }
  // The child before this one in its parent, null when first or detached.
  THtmlNode* PreviousSibling() const;
  THtmlNode* LastChild() const { return children_.empty() ? nullptr : children_.back(); }
  // The journal's number of the node.
  uint32_t Serial() const { return serial_; }

  // A text node's text.
  const std::string& Text() const { return text_; }

  // Attribute names are lower case ("colspan", "onclick").
  std::string GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);
  void RemoveAttribute(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes_; }

  // The style by CSS property name ("padding-top"): the element's own
  // value, else its shared style's.
  std::string GetStyle(std::string_view property) const;
  // The element's own (inline) style; an empty value removes the property.
  void SetStyle(std::string_view property, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& Style() const { return style_; }
  // Sets the property in the element's shared style (an empty value removes
  // it there); an own value of the property goes, so that this one shows.
  void SetSharedStyle(std::string_view property, std::string_view value);
  // The element's shared style: 0 for none, else a number of the document's.
  uint32_t SharedStyle() const { return shared_; }

  // Moves child (of the same document) to the end of this element's
  // children. Returns child.
  THtmlNode* AppendChild(THtmlNode* child);
  void RemoveChildren();
  // The children become one text node (none for an empty text).
  void SetInnerText(std::string_view text);
  // The children become the parsed fragment.
  void SetInnerHtml(std::string_view html);
  // The text of all descendant text nodes in order.
  std::string InnerText() const;
  std::string InnerHtml() const;
  std::string OuterHtml() const;

 private:
  friend class THtmlDocument;
  THtmlNode(THtmlDocument* document, uint32_t serial, std::string tag)
      : document_(document), serial_(serial), tag_(std::move(tag)) {}
  void Detach();
  void Write(std::string& out) const;
  void WriteOpenTag(std::string& out) const;
  // The class attribute's text: the element's own classes, then its shared
  // style's.
  std::string ClassText() const;

  THtmlDocument* document_;
  THtmlNode* parent_ = nullptr;
  uint32_t serial_;
  uint32_t shared_ = 0;
  // The page's number of the node once the journal has put it into the
  // page (kInPageUnnamed: there, but the page keeps no reference to it);
  // 0 before. pending_: it is to go into the page with the next journal.
  uint32_t pageId_ = 0;
  bool pending_ = false;
  std::string tag_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<std::pair<std::string, std::string>> style_;
  std::vector<THtmlNode*> children_;
};

// Element references of the protocol code: null is the empty reference.
using THtmlElement = THtmlNode;

class THtmlDocument {
 public:
  THtmlDocument();
  THtmlDocument(const THtmlDocument&) = delete;
  THtmlDocument& operator=(const THtmlDocument&) = delete;
  ~THtmlDocument();

  THtmlElement* Body() const { return body_; }
  // The head: the style sheet of the shared styles, and scripts.
  THtmlElement* Head() const { return head_; }
  // A new element, not attached. The tag is taken in lower case.
  THtmlElement* CreateElement(std::string_view tag);
  THtmlNode* CreateTextNode(std::string_view text);
  // Nodes made so far, attached or not.
  size_t NodeCount() const { return nodeCount_; }

  // The whole document: "<html><head>…</head><body>…</body></html>".
  std::string Html() const;

  // Shared styles: the number of the style made of these properties (made
  // on first use, with its rule in the head's style sheet), and its
  // properties. Number 0 is no style.
  uint32_t InternStyle(const std::vector<std::pair<std::string, std::string>>& properties);
  const std::vector<std::pair<std::string, std::string>>& SharedStyleProperties(uint32_t style) const;
  // The class name of a shared style.
  static std::string StyleClassName(uint32_t style);
  const std::string& StyleClass(uint32_t style) const { return styles_[style].ClassName; }

  // While the journal is on, every change is written to it as a script that
  // makes the same change in a browser's document whose body is empty when
  // the journal starts. What is added below the page's nodes goes in as
  // HTML, one piece per added branch, written when the journal is taken
  // (so a branch changed before then goes in as it stands); the page keeps
  // a reference to every element put in, for the changes that follow.
  // TakeJournal hands out what was written since the last call;
  // ReplayScript is the script that builds the whole document as it stands,
  // for a browser that starts over.
  void SetJournal(bool on);
  bool JournalOn() const { return journalOn_; }
  std::string TakeJournal();
  bool JournalPending() const { return !journal_.empty() || !inserts_.empty() || rebuild_; }
  std::string ReplayScript();
  // Puts every branch in with single changes (as scripts that make each
  // node) rather than as HTML: for a page whose journal's script came back
  // true, that is, found a piece of HTML make other elements than the
  // document holds.
  void SetJournalExact(bool exact) { exact_ = exact; }

 private:
  friend class THtmlNode;
  static constexpr uint32_t kInPageUnnamed = 0xFFFFFFFFu;
  THtmlNode* NewNode(std::string tag);
  // Journal entries: the script of one change of a node in the page.
  void LogAttribute(const THtmlNode& node, std::string_view name, const std::string* value);
  // An empty value removes the property.
  void LogStyle(const THtmlNode& node, std::string_view property, std::string_view value);
  void LogClass(const THtmlNode& node);
  void LogAppend(THtmlNode& parent, THtmlNode& child);
  void LogRemoveChildren(THtmlNode& node);
  void DropInsert(THtmlNode& child);
  // A reference to a node in the page, for a script; marks the journal for
  // a rebuild when the page keeps none.
  std::string PageRef(const THtmlNode& node);
  // The script that puts child (not in the page) at the end of parent (in
  // it), with everything below it.
  void WriteInsert(THtmlNode& parent, THtmlNode& child, std::string& out);
  bool WriteBranchHtml(const THtmlNode& node, const THtmlNode& parent, int context, std::string& out,
                       std::vector<THtmlNode*>& elements) const;
  void WriteBranchOps(THtmlNode& node, std::string& out);
  void UpdateStyleSheet();
  // The shared style of base with the property set (an empty value: taken
  // out).
  uint32_t StyleWith(uint32_t base, std::string_view property, std::string_view value);

  struct TSharedStyle {
    std::vector<std::pair<std::string, std::string>> Properties;
    std::string ClassName;
    // StyleWith of this style, by property and value.
    std::unordered_map<std::string, uint32_t> Next;
  };

  // The nodes, made in blocks: a protocol has millions of them, which live
  // as long as the document.
  static constexpr size_t kBlockNodes = 256;
  struct TNodeBlock {
    alignas(THtmlNode) std::byte Slots[kBlockNodes][sizeof(THtmlNode)];
  };
  THtmlNode& NodeAt(size_t index) const {
    return *std::launder(reinterpret_cast<THtmlNode*>(blocks_[index / kBlockNodes]->Slots[index % kBlockNodes]));
  }
  std::vector<std::unique_ptr<TNodeBlock>> blocks_;
  size_t nodeCount_ = 0;
  THtmlElement* body_;
  THtmlElement* head_;
  THtmlElement* styleSheet_ = nullptr;
  // Style 0, no style, is the first.
  std::vector<TSharedStyle> styles_;
  std::unordered_map<std::string, uint32_t> styleIndex_;
  std::string styleKey_;
  bool journalOn_ = false;
  bool exact_ = false;
  bool rebuild_ = false;
  uint32_t nextPageId_ = 3;
  std::string journal_;
  // Branches to put into the page, in the order they were added: where the
  // journal stood then, the parent and the child.
  struct TInsert {
    size_t At;
    THtmlNode* Parent;
    THtmlNode* Child;
  };
  std::vector<TInsert> inserts_;
};

// Text as HTML text or as an attribute value in double quotes; invalid UTF-8
// becomes U+FFFD.
void AppendHtmlEscaped(std::string& out, std::string_view text, bool attribute);

}  // namespace tarq
