// An HTML document held in memory: elements with attributes, inline style
// and children, and text nodes. The validation protocol is built here node by
// node while a run reports its progress; the protocol window shows it by
// replaying the document's journal of changes in its browser, and the stored
// protocol is the document serialised.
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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

  // Inline style by CSS property name ("padding-top"); an empty value removes
  // the property.
  std::string GetStyle(std::string_view property) const;
  void SetStyle(std::string_view property, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& Style() const { return style_; }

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

  THtmlDocument* document_;
  THtmlNode* parent_ = nullptr;
  uint32_t serial_;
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
  // A new element, not attached. The tag is taken in lower case.
  THtmlElement* CreateElement(std::string_view tag);
  THtmlNode* CreateTextNode(std::string_view text);
  // Nodes made so far, attached or not.
  size_t NodeCount() const { return nodes_.size(); }

  // The whole document: "<html><head>…</head><body>…</body></html>".
  std::string Html() const;

  // While the journal is on, every change is written to it as a script that
  // makes the same change in a browser's document whose body is empty when
  // the journal starts. TakeJournal hands out what was written since the
  // last call; ReplayScript is the script that builds the whole document as
  // it stands, for a browser that starts over.
  void SetJournal(bool on);
  bool JournalOn() const { return journalOn_; }
  std::string TakeJournal();
  bool JournalPending() const { return !journal_.empty(); }
  std::string ReplayScript() const;

 private:
  friend class THtmlNode;
  THtmlNode* NewNode(std::string tag);
  // Journal entries: the script of one change, into out (the journal, or
  // the replay of the whole document).
  void LogCreate(const THtmlNode& node, std::string& out) const;
  void LogAppend(const THtmlNode& parent, const THtmlNode& child, std::string& out) const;
  // A null value removes the attribute.
  void LogAttribute(const THtmlNode& node, std::string_view name, const std::string* value,
                    std::string& out) const;
  // An empty value removes the property.
  void LogStyle(const THtmlNode& node, std::string_view property, std::string_view value,
                std::string& out) const;
  void LogRemoveChildren(const THtmlNode& node);

  std::vector<std::unique_ptr<THtmlNode>> nodes_;
  THtmlElement* body_;
  bool journalOn_ = false;
  std::string journal_;
};

// Text as HTML text or as an attribute value in double quotes; invalid UTF-8
// becomes U+FFFD.
void AppendHtmlEscaped(std::string& out, std::string_view text, bool attribute);

}  // namespace tarq
