/*
 * Holds an HTML page in memory as a tree of nodes the document owns, writes it out as text, and
 * can keep a journal of its changes as a script a browser replays against the page it already
 * shows. Fragments from outside go through libxml2 and are copied through allow-lists of tags,
 * attributes and addresses. Shared styles are interned as numbered classes, with one rule each in
 * a style sheet in the head. While the journal is on, changes to nodes already in the page log
 * script lines at once. New branches are only noted and are written when TakeJournal runs, either
 * as one HTML insert or as node-by-node calls. When a node cannot be named in the page, the whole
 * page is rebuilt instead.
 */
#include "editor/validation/htmldocument.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tarq {

namespace {

// Only ASCII letters change; the bytes of UTF-8 sequences are all 0x80 or above and pass
// unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A void element is written as its open tag alone: Write returns before the children and the close
// tag.
bool IsVoid(const std::string& tag) {
  static constexpr std::array<const char*, 14> kVoid = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
      "source", "track", "wbr"};
  return std::any_of(kVoid.begin(), kVoid.end(), [&](const char* v) { return tag == v; });
}

// The text of these is written raw, with only "</" escaped, and a journal branch below them never
// goes in as HTML.
bool IsRawText(const std::string& tag) { return tag == "script" || tag == "style"; }

// What a fragment from outside may bring into the protocol page is listed,
// not what it may not: formatting, tables, lists, links and pictures, with
// the attributes that lay them out. Anything else cannot run, however new
// the browser showing the page or the stored file.
bool IsAllowedTag(std::string_view tag) {
  static constexpr std::array<std::string_view, 60> kAllowed = {
      "a",      "abbr",  "acronym", "address", "b",     "bdo",   "big",   "blockquote",
      "br",     "caption", "center", "cite",   "code",  "col",   "colgroup", "dd",
      "del",    "dfn",   "div",     "dl",      "dt",    "em",    "font",  "h1",
      "h2",     "h3",    "h4",      "h5",      "h6",    "hr",    "i",     "img",
      "ins",    "kbd",   "li",      "nobr",    "ol",    "p",     "pre",   "q",
      "s",      "samp",  "small",   "span",    "strike", "strong", "sub", "sup",
      "table",  "tbody", "td",      "tfoot",   "th",    "thead", "tr",    "tt",
      "u",      "ul",    "var",     "wbr"};
  // The tag must already be lowercase, as CopyParsed makes it; ParsesInPlace also uses this list
  // for elements the program makes itself.
  return std::find(kAllowed.begin(), kAllowed.end(), tag) != kAllowed.end();
}

// Elements left out with all they hold; any other element not allowed is
// left out but its content kept.
bool IsDroppedWhole(std::string_view tag) {
  static constexpr std::array<std::string_view, 21> kDropped = {
      "script",  "style",   "iframe",   "frame",    "frameset", "object", "embed",
      "applet",  "base",    "meta",     "link",     "title",    "template", "noscript",
      "noembed", "noframes", "xmp",     "textarea", "select",   "svg",    "math"};
  return std::find(kDropped.begin(), kDropped.end(), tag) != kDropped.end();
}

// The value of href and src is checked again by IsSafeUrl, and style is split into the element's
// own style properties rather than kept as text.
bool IsAllowedAttribute(std::string_view name) {
  static constexpr std::array<std::string_view, 35> kAllowed = {
      "align",   "alt",     "bgcolor", "border",  "bordercolor", "cellpadding", "cellspacing",
      "char",    "class",   "clear",   "color",   "cols",        "colspan",     "dir",
      "face",    "headers", "height",  "href",    "hspace",      "lang",        "noshade",
      "nowrap",  "rowspan", "scope",   "size",    "span",        "src",         "start",
      "style",   "target",  "title",   "type",        "valign",      "vspace",
      "width"};
  return std::find(kAllowed.begin(), kAllowed.end(), name) != kAllowed.end();
}

// An address a fragment may link to or show: one relative to the page, or
// one of the schemes that only fetch or mail. Blanks and control characters,
// which browsers skip, are skipped here too.
bool IsSafeUrl(std::string_view value) {
  std::string compact;
  for (char c : value)
    if (static_cast<unsigned char>(c) > ' ') compact += c;
  const size_t colon = compact.find(':');
  // No colon, or a "/", "?" or "#" before the first colon, makes the address relative: "page.html"
  // and "a/b:c" both pass.
  if (colon == std::string::npos || compact.find_first_of("/?#") < colon) return true;
  const std::string scheme = Lower(compact.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp";
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t Utf8Length(std::string_view text, size_t i) {
  // Reads a byte as unsigned, so comparisons against 0x80 and up work whatever the signedness of
  // char.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t min = 0;
  // The lead byte gives the sequence length and the smallest code point that length may encode. A
  // stray continuation byte (0x80 to 0xBF) or a lead byte from 0xF8 up falls to the final else.
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is invalid.
  if (i + n > text.size()) return 0;
  // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  // Example: C3 A9 gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9, at least 0x80, so the
  // length is 2.
  uint32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogate code points, and values
  // past the Unicode range.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// U+FFFD, the replacement character, in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Each byte that starts no valid sequence becomes one replacement character; all else is copied in
// runs. Example: "a\xFFb" becomes "a", U+FFFD, "b".
std::string MendUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t run = 0;  // start of the valid text not yet copied
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8Length(text, i);
    if (n != 0) {
      i += n;
      continue;
    }
    // The valid run before the bad byte goes out first. Only that one byte is skipped, so the next
    // byte may start a valid sequence.
    out.append(text, run, i - run);
    out += kReplacement;
    run = ++i;
  }
  out.append(text, run);
  return out;
}

// A script string literal in double quotes. "<" is written as an escape
// (in HTML text only "</", as "<\/", and "<!"), which keeps "</script" out
// of any page the script lands in.
void AppendScriptString(std::string& out, std::string_view text, bool html = false) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // An invalid byte becomes the escape of the replacement character, not the raw byte.
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // Line and paragraph separators end a script line.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (html && c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      // The "/" is taken here (i moves one on, then by n), so "</b>" comes out as "<\/b>": the
      // script value stays the same, but the page sees no "</".
      out += "<\\/";
      ++i;
    } else if (c < 0x20 || (c == '<' && (!html || (i + 1 < text.size() && text[i + 1] == '!')))) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

// "a: b; c: d" into the element's style.
void ApplyStyleAttribute(THtmlNode& node, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    const size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      const auto trim = [](std::string_view s) {
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
        return s;
      };
      const std::string_view name = trim(item.substr(0, colon));
      const std::string_view value = trim(item.substr(colon + 1));
      if (!name.empty() && !value.empty()) node.SetStyle(Lower(name), value);
    }
    start = end + 1;
  }
}

// libxml2 keeps an attribute's value as text children of the attribute, so the value is rebuilt
// from them.
std::string NodeContent(xmlNode* node) {
  std::string text;
  for (xmlNode* child = node->children; child != nullptr; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
        child->content != nullptr)
      text += reinterpret_cast<const char*>(child->content);
  return text;
}

// Copies libxml2's parse of a fragment below parent, leaving out what a
// fragment from outside may not carry.
void CopyParsed(THtmlDocument& document, THtmlNode& parent, xmlNode* first) {
  // Walks the siblings from first on, recursing into each kept element.
  for (xmlNode* source = first; source != nullptr; source = source->next) {
    if (source->type == XML_TEXT_NODE || source->type == XML_CDATA_SECTION_NODE) {
      if (source->content != nullptr)
        parent.AppendChild(document.CreateTextNode(reinterpret_cast<const char*>(source->content)));
      continue;
    }
    // Comments, processing instructions and other node kinds are left out.
    if (source->type != XML_ELEMENT_NODE || source->name == nullptr) continue;
    const std::string tag = Lower(reinterpret_cast<const char*>(source->name));
    if (IsDroppedWhole(tag)) continue;
    if (!IsAllowedTag(tag)) {
      // The children of an unlisted element go to the same parent, so "<form><b>x</b></form>"
      // keeps "<b>x</b>".
      CopyParsed(document, parent, source->children);
      continue;
    }
    THtmlNode* element = document.CreateElement(tag);
    for (xmlAttr* attr = source->properties; attr != nullptr; attr = attr->next) {
      const std::string name = Lower(reinterpret_cast<const char*>(attr->name));
      const std::string value = NodeContent(reinterpret_cast<xmlNode*>(attr));
      // Attributes not listed, event handlers among them, and href or src with a refused address
      // are left out; the element is kept.
      if (!IsAllowedAttribute(name) || ((name == "href" || name == "src") && !IsSafeUrl(value)))
        continue;
      if (name == "style")
        ApplyStyleAttribute(*element, value);
      else
        element->SetAttribute(name, value);
    }
    // The element is appended before its children are copied. With the journal on, appends below a
    // node not yet in the page are not logged, so the whole branch goes in later as one insert.
    parent.AppendChild(element);
    CopyParsed(document, *element, source->children);
  }
}

// Depth first, the first element named body; SetInnerHtml wraps the fragment in one.
xmlNode* FindBody(xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && node->name != nullptr &&
        std::strcmp(reinterpret_cast<const char*>(node->name), "body") == 0)
      return node;
    if (xmlNode* found = FindBody(node->children)) return found;
  }
  return nullptr;
}

// Sets the property of a style, in its place; an empty value takes it out.
void SetProperty(std::vector<std::pair<std::string, std::string>>& style, std::string_view property,
                 std::string_view value) {
  // A property keeps its place when it is changed. InternStyle's key depends on that order, so the
  // same changes give the same shared style.
  const auto found = std::find_if(style.begin(), style.end(), [&](const auto& s) { return s.first == property; });
  if (value.empty()) {
    if (found != style.end()) style.erase(found);
  } else if (found != style.end()) {
    found->second = value;
  } else {
    style.emplace_back(property, value);
  }
}

}  // namespace

// Escapes &, < and >, and the double quote only in attribute values, which are always written in
// double quotes. Invalid UTF-8 bytes become the replacement character.
void AppendHtmlEscaped(std::string& out, std::string_view text, bool attribute) {
  // Runs of text that need nothing are copied whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const char* escape = nullptr;
    size_t n = 1;
    if (static_cast<unsigned char>(c) >= 0x80) {
      n = Utf8Length(text, i);
      if (n == 0) escape = kReplacement, n = 1;
    } else if (c == '&') {
      escape = "&amp;";
    } else if (c == '<') {
      escape = "&lt;";
    } else if (c == '>') {
      escape = "&gt;";
    } else if (c == '"' && attribute) {
      escape = "&quot;";
    }
    i += n;
    if (escape == nullptr) continue;
    // i has already passed the character, so i - n is its start. Example: "a<b": at "<" i becomes
    // 2, "a" is copied, then "&lt;", run = 2, and the tail copies "b".
    out.append(text, run, i - n - run);
    out += escape;
    run = i;
  }
  out.append(text, run);
}

// ---- THtmlNode --------------------------------------------------------------

THtmlNode* THtmlNode::PreviousSibling() const {
  // Null for a detached node and for the first child; a linear search of the parent's children.
  if (parent_ == nullptr) return nullptr;
  const auto& siblings = parent_->children_;
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  return at == siblings.begin() || at == siblings.end() ? nullptr : *(at - 1);
}

std::string THtmlNode::GetAttribute(std::string_view name) const {
  // Names are stored lowercase. A missing attribute and an empty one both give "", and
  // HasAttribute tells them apart.
  const std::string key = Lower(name);
  for (const auto& [n, v] : attributes_)
    if (n == key) return v;
  return {};
}

bool THtmlNode::HasAttribute(std::string_view name) const {
  const std::string key = Lower(name);
  return std::any_of(attributes_.begin(), attributes_.end(),
                     [&](const auto& a) { return a.first == key; });
}

void THtmlNode::SetAttribute(std::string_view name, std::string_view value) {
  const std::string key = Lower(name);
  const auto found = std::find_if(attributes_.begin(), attributes_.end(),
                                  [&](const auto& a) { return a.first == key; });
  // An existing attribute is changed where it stands, so the written order does not move.
  if (found != attributes_.end())
    found->second = value;
  else
    attributes_.emplace_back(key, value);
  // Only nodes already in the page are logged; a node not yet there is written with its attributes
  // as they are when its insert is taken. A non-null value pointer means set, null means remove.
  if (document_->journalOn_ && pageId_ != 0) {
    const std::string text(value);
    document_->LogAttribute(*this, key, &text);
  }
}

void THtmlNode::RemoveAttribute(std::string_view name) {
  const std::string key = Lower(name);
  std::erase_if(attributes_, [&](const auto& a) { return a.first == key; });
  // The removal is logged even when the attribute was not there.
  if (document_->journalOn_ && pageId_ != 0) document_->LogAttribute(*this, key, nullptr);
}

std::string THtmlNode::GetStyle(std::string_view property) const {
  // The node's own property wins over its shared style's. shared_ 0 is the empty style 0, meaning
  // none.
  for (const auto& [n, v] : style_)
    if (n == property) return v;
  if (shared_ != 0)
    for (const auto& [n, v] : document_->SharedStyleProperties(shared_))
      if (n == property) return v;
  return {};
}

void THtmlNode::SetStyle(std::string_view property, std::string_view value) {
  // An empty value takes the property out, and the journal then writes removeProperty.
  SetProperty(style_, property, value);
  if (document_->journalOn_ && pageId_ != 0) document_->LogStyle(*this, property, value);
}

void THtmlNode::SetSharedStyle(std::string_view property, std::string_view value) {
  // Any own value of the property is taken out first: it would win over the shared class, in
  // GetStyle and in the browser alike.
  const auto own = std::find_if(style_.begin(), style_.end(),
                                [&](const auto& s) { return s.first == property; });
  if (own != style_.end()) {
    style_.erase(own);
    if (document_->journalOn_ && pageId_ != 0) document_->LogStyle(*this, property, {});
  }
  // Example: with shared_ 0, ("color", "red") interns [color: red] as style 1, class "tq1". A
  // second node asking the same is given 1 from the transition cache. An unchanged number means
  // nothing to write.
  const uint32_t style = document_->StyleWith(shared_, property, value);
  if (style == shared_) return;
  shared_ = style;
  if (document_->journalOn_ && pageId_ != 0) document_->LogClass(*this);
}

void THtmlNode::Detach() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  // The node is assumed to be among its parent's children; its memory stays with the document.
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
  // A node still waiting as an insert loses it, so it is not written under the parent it has left.
  if (pending_) document_->DropInsert(*this);
}

THtmlNode* THtmlNode::AppendChild(THtmlNode* child) {
  // A text node takes no children, and null is ignored; either way the child comes back as given.
  if (child == nullptr || child == this || IsText()) return child;
  // A node cannot go below itself: the tree would become a cycle.
  for (THtmlNode* up = parent_; up != nullptr; up = up->parent_)
    if (up == child) return child;
  // A node has one parent: it leaves the old one before it joins.
  child->Detach();
  child->parent_ = this;
  children_.push_back(child);
  // LogAppend itself decides from the parent's page number whether anything is logged.
  if (document_->journalOn_) document_->LogAppend(*this, *child);
  return child;
}

// The journal line comes first, while the children are still listed. The children are not
// destroyed: the document owns every node until its destructor, and they may be appended again.
void THtmlNode::RemoveChildren() {
  if (document_->journalOn_ && pageId_ != 0) document_->LogRemoveChildren(*this);
  for (THtmlNode* child : children_) {
    child->parent_ = nullptr;
    // LogRemoveChildren dropped their inserts; with the journal off, the flag is cleared all the
    // same.
    child->pending_ = false;
  }
  children_.clear();
}

void THtmlNode::SetInnerText(std::string_view text) {
  RemoveChildren();
  // Empty text leaves the node with no children.
  if (!text.empty()) AppendChild(document_->CreateTextNode(text));
}

void THtmlNode::SetInnerHtml(std::string_view html) {
  RemoveChildren();
  if (html.empty()) return;
  // Text without "<" or "&" is taken as it stands, and is escaped only when written.
  if (html.find_first_of("<&") == std::string_view::npos) {
    // Plain text needs no parser: the common case of values and titles.
    AppendChild(document_->CreateTextNode(html));
    return;
  }
  // The text is mended first because the parser is told it is UTF-8. The body wrapper gives
  // FindBody the fragment's parent.
  const std::string source = "<html><body>" + MendUtf8(html) + "</body></html>";
  // NONET keeps the parser from fetching anything over the network; errors and warnings are not
  // reported.
  htmlDocPtr parsed = htmlReadMemory(source.data(), static_cast<int>(source.size()), nullptr, "UTF-8",
                                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  // When libxml2 gives no document, the markup is kept as text, escaped on output.
  if (parsed == nullptr) {
    AppendChild(document_->CreateTextNode(html));
    return;
  }
  if (xmlNode* body = FindBody(xmlDocGetRootElement(parsed)))
    CopyParsed(*document_, *this, body->children);
  // The copied nodes hold their own strings, so libxml2's tree is freed here.
  xmlFreeDoc(parsed);
}

std::string THtmlNode::InnerText() const {
  if (IsText()) return text_;
  std::string text;
  for (const THtmlNode* child : children_) text += child->InnerText();
  return text;
}

std::string THtmlNode::InnerHtml() const {
  std::string out;
  for (const THtmlNode* child : children_) child->Write(out);
  return out;
}

std::string THtmlNode::OuterHtml() const {
  std::string out;
  Write(out);
  return out;
}

// The class attribute's value: the element's own classes, then its shared
// style's.
std::string THtmlNode::ClassText() const {
  // Example: own class "note" and shared style 3 give "note tq3".
  std::string classes;
  for (const auto& [name, value] : attributes_)
    if (name == "class") classes = value;
  if (shared_ != 0) {
    if (!classes.empty()) classes += ' ';
    classes += document_->StyleClass(shared_);
  }
  return classes;
}

void THtmlNode::WriteOpenTag(std::string& out) const {
  out += '<';
  out += tag_;
  bool classWritten = false;
  for (const auto& [name, value] : attributes_) {
    out += ' ';
    out += name;
    out += "=\"";
    // The class attribute is written in its own place with the shared class added to it.
    if (name == "class") {
      AppendHtmlEscaped(out, ClassText(), true);
      classWritten = true;
    } else {
      AppendHtmlEscaped(out, value, true);
    }
    out += '"';
  }
  // Without an own class attribute, the shared class goes after the other attributes.
  if (shared_ != 0 && !classWritten) {
    out += " class=\"";
    out += document_->StyleClass(shared_);
    out += '"';
  }
  // The element's own style is written as "a: b; c: d" after the class.
  if (!style_.empty()) {
    out += " style=\"";
    for (size_t i = 0; i < style_.size(); ++i) {
      if (i > 0) out += "; ";
      AppendHtmlEscaped(out, style_[i].first, true);
      out += ": ";
      AppendHtmlEscaped(out, style_[i].second, true);
    }
    out += '"';
  }
  out += '>';
}

void THtmlNode::Write(std::string& out) const {
  if (IsText()) {
    // Example: "a</script>" in a script is written as "a<\/script>".
    if (parent_ != nullptr && IsRawText(parent_->tag_)) {
      // Raw text ends at "</": the escape keeps script and style whole.
      size_t start = 0;
      for (size_t at = text_.find("</"); at != std::string::npos; at = text_.find("</", start)) {
        out.append(text_, start, at - start);
        out += "<\\/";
        start = at + 2;
      }
      out.append(text_, start);
    } else {
      AppendHtmlEscaped(out, text_, false);
    }
    return;
  }
  WriteOpenTag(out);
  // Children of a void element are never written.
  if (IsVoid(tag_)) return;
  for (const THtmlNode* child : children_) child->Write(out);
  out += "</";
  out += tag_;
  out += '>';
}

// ---- THtmlDocument ----------------------------------------------------------

THtmlDocument::THtmlDocument() : body_(NewNode("body")), head_(NewNode("head")), styles_(1) {
  // styles_ starts with style 0, the empty style of nodes with no shared one. Body and head keep
  // page numbers 1 and 2, the ones the prologue gives d.body and d.head.
  styleKey_.reserve(64);
  body_->pageId_ = 1;
  head_->pageId_ = 2;
}

THtmlDocument::~THtmlDocument() {
  // Nodes are built with placement new in raw block slots, so each is destroyed by hand. The
  // blocks go with blocks_, and every node pointer ends with the document.
  for (size_t i = 0; i < nodeCount_; ++i) NodeAt(i).~THtmlNode();
}

THtmlNode* THtmlDocument::NewNode(std::string tag) {
  // Blocks fill in order and are never moved, so node addresses stay fixed as the document grows.
  if (nodeCount_ == blocks_.size() * kBlockNodes) blocks_.push_back(std::make_unique_for_overwrite<TNodeBlock>());
  void* slot = blocks_.back()->Slots[nodeCount_ % kBlockNodes];
  ++nodeCount_;
  // The node's number is the count after adding it, so numbers start at 1.
  return new (slot) THtmlNode(this, static_cast<uint32_t>(nodeCount_), std::move(tag));
}

THtmlElement* THtmlDocument::CreateElement(std::string_view tag) {
  std::string name = Lower(tag);
  // An empty tag becomes "span".
  if (name.empty()) name = "span";
  return NewNode(std::move(name));
}

THtmlNode* THtmlDocument::CreateTextNode(std::string_view text) {
  THtmlNode* node = NewNode({});
  // Text is mended, so written and journalled text is valid UTF-8.
  node->text_ = MendUtf8(text);
  return node;
}

std::string THtmlDocument::Html() const {
  std::string out;
  // A protocol comes to some 30 bytes a node: one allocation (memory not
  // written is never touched).
  out.reserve(nodeCount_ * 40);
  // The head's own children follow the charset meta; the body is written with its own tag.
  out += "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
  for (const THtmlNode* child : head_->children_) child->Write(out);
  out += "</head>";
  body_->Write(out);
  out += "</html>";
  return out;
}

// ---- Shared styles --------------------------------------------------------------

std::string THtmlDocument::StyleClassName(uint32_t style) { return "tq" + std::to_string(style); }

const std::vector<std::pair<std::string, std::string>>& THtmlDocument::SharedStyleProperties(
    uint32_t style) const {
  // at() throws for a style number never interned.
  return styles_.at(style).Properties;
}

uint32_t THtmlDocument::InternStyle(const std::vector<std::pair<std::string, std::string>>& properties) {
  // No properties is style 0. The key follows the properties' order, so [a, b] and [b, a] are two
  // styles.
  if (properties.empty()) return 0;
  std::string key;
  for (const auto& [name, value] : properties) {
    key += name;
    key += ':';
    key += value;
    key += ';';
  }
  const auto [found, added] = styleIndex_.try_emplace(key, static_cast<uint32_t>(styles_.size()));
  if (added) {
    // A style's number is its index, and its class name follows from it: the first one interned is
    // 1, "tq1".
    styles_.push_back({properties, StyleClassName(static_cast<uint32_t>(styles_.size())), {}});
    // The whole sheet is written again for each new style.
    UpdateStyleSheet();
  }
  return found->second;
}

uint32_t THtmlDocument::StyleWith(uint32_t base, std::string_view property, std::string_view value) {
  styleKey_.assign(property);
  // The zero byte keeps property and value apart in the cache key.
  styleKey_ += '\0';
  styleKey_ += value;
  if (const auto found = styles_[base].Next.find(styleKey_); found != styles_[base].Next.end())
    return found->second;
  // Properties are copied by value: InternStyle may grow styles_ and move its entries, so
  // styles_[base] is indexed again after it rather than held.
  std::string key = styleKey_;
  std::vector<std::pair<std::string, std::string>> properties = styles_[base].Properties;
  // An empty value removes the property. Taking out a style's last property gives style 0.
  SetProperty(properties, property, value);
  const uint32_t style = InternStyle(properties);
  styles_[base].Next.emplace(std::move(key), style);
  return style;
}

// The head's style sheet: one rule a shared style, its class selecting it.
void THtmlDocument::UpdateStyleSheet() {
  // Style 0 has no rule.
  std::string sheet;
  for (uint32_t style = 1; style < styles_.size(); ++style) {
    sheet += '.';
    sheet += styles_[style].ClassName;
    sheet += " { ";
    const auto& properties = styles_[style].Properties;
    for (size_t i = 0; i < properties.size(); ++i) {
      if (i > 0) sheet += "; ";
      sheet += properties[i].first;
      sheet += ": ";
      sheet += properties[i].second;
    }
    sheet += " }\n";
  }
  if (styleSheet_ == nullptr) {
    // The style element is made once and kept in the head; with the journal on, each new sheet
    // goes to the page as new text for it.
    styleSheet_ = CreateElement("style");
    head_->AppendChild(styleSheet_);
  }
  styleSheet_->SetInnerText(sheet);
}

// ---- The journal --------------------------------------------------------------

// The journal's script names the browser's nodes by their page numbers in
// one table that lives in the page: 1 is the body, 2 the head. I puts a
// piece of HTML at the end of a node and enters the elements it made, in
// document order, under the numbers from f on; it notes when they were not
// the c elements the document holds.
namespace {
constexpr char kJournalPrologue[] =
    "var d=document,n=window.__tq||(window.__tq=[]);n[1]=d.body;n[2]=d.head;\n"
    "var I=window.__tqI||(window.__tqI=function(p,h,f,c){var P=n[p],L=P.lastChild,k=f;"
    "P.insertAdjacentHTML(\"beforeend\",h);"
    "for(var x=L?L.nextSibling:P.firstChild;x;x=x.nextSibling){if(x.nodeType!=1)continue;n[k++]=x;"
    "var a=x.getElementsByTagName(\"*\");for(var i=0;i<a.length;i++)n[k++]=a[i];}"
    "if(k-f!=c)window.__tqBad=1;});\n";
// The script's last value is true once a count did not match.
constexpr char kJournalEpilogue[] = "window.__tqBad===1;\n";

bool IsTableSection(std::string_view tag) { return tag == "tbody" || tag == "thead" || tag == "tfoot"; }
bool IsTablePart(std::string_view tag) {
  return tag == "table" || IsTableSection(tag) || tag == "tr" || tag == "td" || tag == "th" ||
         tag == "caption" || tag == "colgroup" || tag == "col";
}
bool IsHeading(std::string_view tag) {
  return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}
// Elements whose start closes an open "p".
bool ClosesParagraph(std::string_view tag) {
  static constexpr std::array<std::string_view, 15> kBlocks = {
      "address", "blockquote", "center", "dd", "div", "dl", "dt", "hr", "li", "ol", "p", "pre", "table",
      "ul",      "xmp"};
  return IsHeading(tag) || std::find(kBlocks.begin(), kBlocks.end(), tag) != kBlocks.end();
}

// What the elements around a place make of a start tag there.
enum : int { kInA = 1, kInP = 2, kInList = 4, kInNobr = 8 };

// The context inside node, from the elements around it up to the nearest
// table cell or table (which a parser closes nothing beyond).
int ParseContext(const THtmlNode* node) {
  // Walks up from node itself. Example: inside a ul within an li, the ul sets listClosed and the
  // outer li adds nothing, so a new li parses in place there.
  int context = 0;
  bool listClosed = false;  // a list stands between the place and any item above
  for (; node != nullptr; node = node->Parent()) {
    const std::string& tag = node->TagName();
    if (tag == "td" || tag == "th" || tag == "caption" || tag == "table") break;
    if (tag == "a") context |= kInA;
    else if (tag == "p") context |= kInP;
    else if (tag == "nobr") context |= kInNobr;
    else if (tag == "li" || tag == "dd" || tag == "dt") context |= listClosed ? 0 : kInList;
    else if (tag == "ul" || tag == "ol" || tag == "dl") listClosed = true;
  }
  return context;
}

// Whether a browser parsing the child's HTML inside the parent makes the
// child there, as it stands: table parts only in their own places, no text
// between them, and nothing that closes an element around it.
bool ParsesInPlace(const THtmlNode& parent, const THtmlNode& child, int context) {
  const std::string& p = parent.TagName();
  if (IsVoid(p) || IsRawText(p)) return false;
  // Text inside table structure, other than a cell or caption, would not stay where it stands when
  // parsed.
  if (child.IsText()) return !IsTablePart(p) || p == "td" || p == "th" || p == "caption";
  const std::string& c = child.TagName();
  // Unlisted elements never go in as HTML.
  if (!IsAllowedTag(c) && c != "text") return false;
  if (p == "table") return IsTableSection(c) || c == "caption" || c == "colgroup";
  if (IsTableSection(p)) return c == "tr";
  if (p == "tr") return c == "td" || c == "th";
  if (p == "colgroup") return c == "col";
  // A table starts only where no p is open, since its start would close the p. Other table parts
  // outside their own places are not parsed as they stand.
  if (IsTablePart(c)) return c == "table" ? (context & kInP) == 0 : false;
  // These start tags close an open element of their own kind around them; a heading start closes a
  // heading it is in.
  if (c == "a" && (context & kInA)) return false;
  if (c == "nobr" && (context & kInNobr)) return false;
  if ((c == "li" || c == "dd" || c == "dt") && (context & kInList)) return false;
  if (IsHeading(c) && IsHeading(p)) return false;
  // A block start closes an open p.
  return (context & kInP) == 0 || !ClosesParagraph(c);
}

// The step ParseContext takes going up, applied going down. A table part clears the context, and a
// list clears kInList.
int ChildContext(const THtmlNode& node, int context) {
  const std::string& tag = node.TagName();
  if (tag == "td" || tag == "th" || tag == "caption" || tag == "table") return 0;
  if (tag == "a") return context | kInA;
  if (tag == "p") return context | kInP;
  if (tag == "nobr") return context | kInNobr;
  if (tag == "li" || tag == "dd" || tag == "dt") return context | kInList;
  if (tag == "ul" || tag == "ol" || tag == "dl") return context & ~kInList;
  return context;
}

}  // namespace

void THtmlDocument::SetJournal(bool on) {
  journalOn_ = on;
  // Turning the journal off drops what was gathered; turning it on gives no page numbers to the
  // nodes already made.
  if (!on) {
    journal_.clear();
    inserts_.clear();
    rebuild_ = false;
  }
}

std::string THtmlDocument::PageRef(const THtmlNode& node) {
  // A node not in the page, or a text node put there by I, has no number to name it. The script
  // being written is then not used: TakeJournal returns a replay instead.
  if (node.pageId_ == 0 || node.pageId_ == kInPageUnnamed) {
    rebuild_ = true;
    return "n[0]";
  }
  return "n[" + std::to_string(node.pageId_) + "]";
}

void THtmlDocument::LogAttribute(const THtmlNode& node, std::string_view name, const std::string* value) {
  // The page's class also holds the shared style's class, so class goes through LogClass.
  if (name == "class") {
    LogClass(node);
    return;
  }
  journal_ += PageRef(node);
  journal_ += value != nullptr ? ".setAttribute(" : ".removeAttribute(";
  AppendScriptString(journal_, name);
  if (value != nullptr) {
    journal_ += ',';
    AppendScriptString(journal_, *value);
  }
  journal_ += ");\n";
}

void THtmlDocument::LogStyle(const THtmlNode& node, std::string_view property, std::string_view value) {
  journal_ += PageRef(node);
  journal_ += value.empty() ? ".style.removeProperty(" : ".style.setProperty(";
  AppendScriptString(journal_, property);
  if (!value.empty()) {
    journal_ += ',';
    AppendScriptString(journal_, value);
  }
  journal_ += ");\n";
}

void THtmlDocument::LogClass(const THtmlNode& node) {
  const std::string classes = node.ClassText();
  journal_ += PageRef(node);
  if (classes.empty()) {
    journal_ += ".removeAttribute(\"class\");\n";
    return;
  }
  journal_ += ".setAttribute(\"class\",";
  AppendScriptString(journal_, classes);
  journal_ += ");\n";
}

// A child already in the page is moved there at once. A new child gets the journal's current
// length, so its insert lands between the lines logged before and after it.
void THtmlDocument::LogAppend(THtmlNode& parent, THtmlNode& child) {
  // Below a node not in the page the child goes in with it.
  if (parent.pageId_ == 0) return;
  if (child.pageId_ != 0) {
    journal_ += PageRef(parent) + ".appendChild(" + PageRef(child) + ");\n";
    return;
  }
  inserts_.push_back({journal_.size(), &parent, &child});
  child.pending_ = true;
}

void THtmlDocument::LogRemoveChildren(THtmlNode& node) {
  // Inserts noted under this node are dropped; only direct children of page nodes are ever noted.
  journal_ += PageRef(node) + ".textContent=\"\";\n";
  // Children that were to go in went out again.
  std::erase_if(inserts_, [&](const TInsert& insert) { return insert.Parent == &node; });
}

void THtmlDocument::DropInsert(THtmlNode& child) {
  std::erase_if(inserts_, [&](const TInsert& insert) { return insert.Child == &child; });
  child.pending_ = false;
}

bool THtmlDocument::WriteBranchHtml(const THtmlNode& node, const THtmlNode& parent, int context,
                                    std::string& out, std::vector<THtmlNode*>& nodes) const {
  if (node.pageId_ != 0 || !ParsesInPlace(parent, node, context)) return false;
  nodes.push_back(const_cast<THtmlNode*>(&node));
  if (node.IsText()) {
    AppendHtmlEscaped(out, node.text_, false);
    return true;
  }
  node.WriteOpenTag(out);
  // A void element with children would lose them, so the branch does not go in as HTML.
  if (IsVoid(node.tag_)) return node.children_.empty();
  const int inner = ChildContext(node, context);
  for (const THtmlNode* child : node.children_)
    if (!WriteBranchHtml(*child, node, inner, out, nodes)) return false;
  out += "</";
  out += node.tag_;
  out += '>';
  return true;
}

void THtmlDocument::WriteBranchOps(THtmlNode& node, std::string& out) {
  // Every node made here, text included, gets a number, in document order.
  node.pageId_ = nextPageId_++;
  node.pending_ = false;
  const std::string ref = "n[" + std::to_string(node.pageId_) + "]";
  out += ref + "=";
  if (node.IsText()) {
    out += "d.createTextNode(";
    AppendScriptString(out, node.text_);
    out += ");\n";
    return;
  }
  out += "d.createElement(";
  AppendScriptString(out, node.tag_);
  out += ");\n";
  for (const auto& [name, value] : node.attributes_) {
    if (name == "class") continue;
    out += ref + ".setAttribute(";
    AppendScriptString(out, name);
    out += ',';
    AppendScriptString(out, value);
    out += ");\n";
  }
  if (const std::string classes = node.ClassText(); !classes.empty()) {
    out += ref + ".setAttribute(\"class\",";
    AppendScriptString(out, classes);
    out += ");\n";
  }
  for (const auto& [property, value] : node.style_) {
    out += ref + ".style.setProperty(";
    AppendScriptString(out, property);
    out += ',';
    AppendScriptString(out, value);
    out += ");\n";
  }
  // Children before the node joins its parent: a script has its text when
  // it joins the page, and runs it.
  for (THtmlNode* child : node.children_) {
    // A child already in the page is moved under the new node by its number.
    if (child->pageId_ == 0) WriteBranchOps(*child, out);
    out += ref + ".appendChild(" + PageRef(*child) + ");\n";
  }
}

void THtmlDocument::WriteInsert(THtmlNode& parent, THtmlNode& child, std::string& out) {
  child.pending_ = false;
  // With exact_ set, every branch goes in node by node.
  if (!exact_) {
    std::string html;
    std::vector<THtmlNode*> nodes;
    if (WriteBranchHtml(child, parent, ParseContext(&parent), html, nodes)) {
      const uint32_t first = nextPageId_;
      uint32_t elements = 0;
      for (THtmlNode* node : nodes) {
        node->pending_ = false;
        if (node->IsText()) {
          node->pageId_ = kInPageUnnamed;
        } else {
          node->pageId_ = nextPageId_++;
          ++elements;
        }
      }
      out += "I(" + std::to_string(parent.pageId_) + ",";
      AppendScriptString(out, html, true);
      out += "," + std::to_string(first) + "," + std::to_string(elements) + ");\n";
      return;
    }
  }
  WriteBranchOps(child, out);
  // A branch that would not parse in place is built node by node and then appended.
  out += PageRef(parent) + ".appendChild(" + PageRef(child) + ");\n";
}

std::string THtmlDocument::TakeJournal() {
  // A replay asked for while logging makes the lines gathered since useless.
  if (rebuild_) return ReplayScript();
  if (journal_.empty() && inserts_.empty()) return {};
  std::string out = kJournalPrologue;
  size_t at = 0;
  // Inserts are in journal order, so each is written at the point where its append happened.
  for (const TInsert& insert : inserts_) {
    out.append(journal_, at, insert.At - at);
    at = insert.At;
    // A branch still where it was added, and not yet in the page.
    if (insert.Child->parent_ == insert.Parent && insert.Child->pageId_ == 0)
      WriteInsert(*insert.Parent, *insert.Child, out);
  }
  // The journal lines after the last insert.
  out.append(journal_, at);
  journal_.clear();
  inserts_.clear();
  // Writing the inserts may itself name a node with no number.
  if (rebuild_) return ReplayScript();
  out += kJournalEpilogue;
  return out;
}

std::string THtmlDocument::ReplayScript() {
  // The page starts over: nothing of the document is in it.
  for (size_t i = 0; i < nodeCount_; ++i) {
    // Every page number is cleared: the page is rebuilt from the document alone.
    NodeAt(i).pageId_ = 0;
    NodeAt(i).pending_ = false;
  }
  body_->pageId_ = 1;
  head_->pageId_ = 2;
  nextPageId_ = 3;
  journal_.clear();
  inserts_.clear();
  rebuild_ = false;
  std::string out = kJournalPrologue;
  out += "n[1].textContent=\"\";\n"
         "for(var x=n[2].firstChild,y;x;x=y){y=x.nextSibling;if(x.nodeName!=\"META\")n[2].removeChild(x);}\n";
  // Head first, so the style sheet is in place before the body's classes use it.
  for (THtmlNode* child : head_->children_) WriteInsert(*head_, *child, out);
  for (THtmlNode* child : body_->children_) WriteInsert(*body_, *child, out);
  out += kJournalEpilogue;
  return out;
}

}  // namespace tarq
