#include "editor/validation/htmldocument.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tarq {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsVoid(const std::string& tag) {
  static constexpr std::array<const char*, 14> kVoid = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
      "source", "track", "wbr"};
  return std::any_of(kVoid.begin(), kVoid.end(), [&](const char* v) { return tag == v; });
}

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
  if (colon == std::string::npos || compact.find_first_of("/?#") < colon) return true;
  const std::string scheme = Lower(compact.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp";
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t min = 0;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  if (i + n > text.size()) return 0;
  uint32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

std::string MendUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// A script string literal in double quotes.
void AppendScriptString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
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
    } else if (c < 0x20 || c == '<') {
      // "<" as an escape keeps "</script" out of any page the script lands in.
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
  for (xmlNode* source = first; source != nullptr; source = source->next) {
    if (source->type == XML_TEXT_NODE || source->type == XML_CDATA_SECTION_NODE) {
      if (source->content != nullptr)
        parent.AppendChild(document.CreateTextNode(reinterpret_cast<const char*>(source->content)));
      continue;
    }
    if (source->type != XML_ELEMENT_NODE || source->name == nullptr) continue;
    const std::string tag = Lower(reinterpret_cast<const char*>(source->name));
    if (IsDroppedWhole(tag)) continue;
    if (!IsAllowedTag(tag)) {
      CopyParsed(document, parent, source->children);
      continue;
    }
    THtmlNode* element = document.CreateElement(tag);
    for (xmlAttr* attr = source->properties; attr != nullptr; attr = attr->next) {
      const std::string name = Lower(reinterpret_cast<const char*>(attr->name));
      const std::string value = NodeContent(reinterpret_cast<xmlNode*>(attr));
      if (!IsAllowedAttribute(name) || ((name == "href" || name == "src") && !IsSafeUrl(value)))
        continue;
      if (name == "style")
        ApplyStyleAttribute(*element, value);
      else
        element->SetAttribute(name, value);
    }
    parent.AppendChild(element);
    CopyParsed(document, *element, source->children);
  }
}

xmlNode* FindBody(xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && node->name != nullptr &&
        std::strcmp(reinterpret_cast<const char*>(node->name), "body") == 0)
      return node;
    if (xmlNode* found = FindBody(node->children)) return found;
  }
  return nullptr;
}

}  // namespace

void AppendHtmlEscaped(std::string& out, std::string_view text, bool attribute) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"' && attribute) out += "&quot;";
    else out.append(text.substr(i, n));
    i += n;
  }
}

// ---- THtmlNode --------------------------------------------------------------

THtmlNode* THtmlNode::PreviousSibling() const {
  if (parent_ == nullptr) return nullptr;
  const auto& siblings = parent_->children_;
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  return at == siblings.begin() || at == siblings.end() ? nullptr : *(at - 1);
}

std::string THtmlNode::GetAttribute(std::string_view name) const {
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
  if (found != attributes_.end())
    found->second = value;
  else
    attributes_.emplace_back(key, value);
  if (document_->journalOn_) {
    const std::string text(value);
    document_->LogAttribute(*this, key, &text, document_->journal_);
  }
}

void THtmlNode::RemoveAttribute(std::string_view name) {
  const std::string key = Lower(name);
  std::erase_if(attributes_, [&](const auto& a) { return a.first == key; });
  if (document_->journalOn_) document_->LogAttribute(*this, key, nullptr, document_->journal_);
}

std::string THtmlNode::GetStyle(std::string_view property) const {
  for (const auto& [n, v] : style_)
    if (n == property) return v;
  return {};
}

void THtmlNode::SetStyle(std::string_view property, std::string_view value) {
  const auto found = std::find_if(style_.begin(), style_.end(),
                                  [&](const auto& s) { return s.first == property; });
  if (value.empty()) {
    if (found != style_.end()) style_.erase(found);
  } else if (found != style_.end()) {
    found->second = value;
  } else {
    style_.emplace_back(property, value);
  }
  if (document_->journalOn_) document_->LogStyle(*this, property, value, document_->journal_);
}

void THtmlNode::Detach() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
}

THtmlNode* THtmlNode::AppendChild(THtmlNode* child) {
  if (child == nullptr || child == this || IsText()) return child;
  // A node cannot go below itself: the tree would become a cycle.
  for (THtmlNode* up = parent_; up != nullptr; up = up->parent_)
    if (up == child) return child;
  child->Detach();
  child->parent_ = this;
  children_.push_back(child);
  if (document_->journalOn_) document_->LogAppend(*this, *child, document_->journal_);
  return child;
}

void THtmlNode::RemoveChildren() {
  for (THtmlNode* child : children_) child->parent_ = nullptr;
  children_.clear();
  if (document_->journalOn_) document_->LogRemoveChildren(*this);
}

void THtmlNode::SetInnerText(std::string_view text) {
  RemoveChildren();
  if (!text.empty()) AppendChild(document_->CreateTextNode(text));
}

void THtmlNode::SetInnerHtml(std::string_view html) {
  RemoveChildren();
  if (html.empty()) return;
  if (html.find_first_of("<&") == std::string_view::npos) {
    // Plain text needs no parser: the common case of values and titles.
    AppendChild(document_->CreateTextNode(html));
    return;
  }
  const std::string source = "<html><body>" + MendUtf8(html) + "</body></html>";
  htmlDocPtr parsed = htmlReadMemory(source.data(), static_cast<int>(source.size()), nullptr, "UTF-8",
                                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (parsed == nullptr) {
    AppendChild(document_->CreateTextNode(html));
    return;
  }
  if (xmlNode* body = FindBody(xmlDocGetRootElement(parsed)))
    CopyParsed(*document_, *this, body->children);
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

void THtmlNode::Write(std::string& out) const {
  if (IsText()) {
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
  out += '<';
  out += tag_;
  for (const auto& [name, value] : attributes_) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendHtmlEscaped(out, value, true);
    out += '"';
  }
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
  if (IsVoid(tag_)) return;
  for (const THtmlNode* child : children_) child->Write(out);
  out += "</";
  out += tag_;
  out += '>';
}

// ---- THtmlDocument ----------------------------------------------------------

THtmlDocument::THtmlDocument() : body_(NewNode("body")) {}

THtmlDocument::~THtmlDocument() = default;

THtmlNode* THtmlDocument::NewNode(std::string tag) {
  nodes_.push_back(std::unique_ptr<THtmlNode>(
      new THtmlNode(this, static_cast<uint32_t>(nodes_.size() + 1), std::move(tag))));
  return nodes_.back().get();
}

THtmlElement* THtmlDocument::CreateElement(std::string_view tag) {
  std::string name = Lower(tag);
  if (name.empty()) name = "span";
  THtmlNode* node = NewNode(std::move(name));
  if (journalOn_) LogCreate(*node, journal_);
  return node;
}

THtmlNode* THtmlDocument::CreateTextNode(std::string_view text) {
  THtmlNode* node = NewNode({});
  node->text_ = MendUtf8(text);
  if (journalOn_) LogCreate(*node, journal_);
  return node;
}

std::string THtmlDocument::Html() const {
  std::string out =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "</head>";
  body_->Write(out);
  out += "</html>";
  return out;
}

// The journal's script names the browser's nodes by serial in one table that
// lives in the page; serial 1 is the body.
namespace {
constexpr char kJournalPrologue[] =
    "var d=document,n=window.__tq||(window.__tq={});n[1]=d.body;\n";
}

void THtmlDocument::SetJournal(bool on) {
  journalOn_ = on;
  if (!on) journal_.clear();
}

std::string THtmlDocument::TakeJournal() {
  if (journal_.empty()) return {};
  std::string out = kJournalPrologue + journal_;
  journal_.clear();
  return out;
}

void THtmlDocument::LogCreate(const THtmlNode& node, std::string& out) const {
  out += "n[" + std::to_string(node.serial_) + "]=";
  if (node.IsText()) {
    out += "d.createTextNode(";
    AppendScriptString(out, node.text_);
  } else {
    out += "d.createElement(";
    AppendScriptString(out, node.tag_);
  }
  out += ");\n";
}

void THtmlDocument::LogAppend(const THtmlNode& parent, const THtmlNode& child, std::string& out) const {
  out += "n[" + std::to_string(parent.serial_) + "].appendChild(n[" + std::to_string(child.serial_) +
         "]);\n";
}

void THtmlDocument::LogAttribute(const THtmlNode& node, std::string_view name, const std::string* value,
                                 std::string& out) const {
  out += "n[" + std::to_string(node.serial_) + "]." +
         (value != nullptr ? "setAttribute(" : "removeAttribute(");
  AppendScriptString(out, name);
  if (value != nullptr) {
    out += ',';
    AppendScriptString(out, *value);
  }
  out += ");\n";
}

void THtmlDocument::LogStyle(const THtmlNode& node, std::string_view property, std::string_view value,
                             std::string& out) const {
  out += "n[" + std::to_string(node.serial_) + "].style." +
         (value.empty() ? "removeProperty(" : "setProperty(");
  AppendScriptString(out, property);
  if (!value.empty()) {
    out += ',';
    AppendScriptString(out, value);
  }
  out += ");\n";
}

void THtmlDocument::LogRemoveChildren(const THtmlNode& node) {
  journal_ += "n[" + std::to_string(node.serial_) + "].textContent=\"\";\n";
}

std::string THtmlDocument::ReplayScript() const {
  // Every node, attached or not: a node made earlier may be attached later.
  std::string out = kJournalPrologue;
  out += "n[1].textContent=\"\";\n";
  for (const auto& node : nodes_) {
    if (node.get() != body_) LogCreate(*node, out);
    for (const auto& [name, value] : node->attributes_) LogAttribute(*node, name, &value, out);
    for (const auto& [property, value] : node->style_) LogStyle(*node, property, value, out);
  }
  // Later nodes first: a script gets its text, made after it, before it
  // joins the page.
  for (auto node = nodes_.rbegin(); node != nodes_.rend(); ++node)
    for (const THtmlNode* child : (*node)->children_) LogAppend(**node, *child, out);
  return out;
}

}  // namespace tarq
