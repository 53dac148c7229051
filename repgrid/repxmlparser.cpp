// Reading of report forms.
#include "repgrid/repxmlparser.h"

#include "core/saxattrs.h"
#include "grid/loadparts.h"
#include "repgrid/patterncache.h"
#include "repgrid/repdicts.h"
#include "repgrid/repgrid.h"
#include "repgrid/reptypes.h"

namespace tarq {

namespace {

// The widest fraction the system edits, formats and rounds; beyond it a
// style's decimals would only make every number it rounds that long.
constexpr int kMaxDecimals = 20;

}  // namespace

TXBRLRepXMLParser::TXBRLRepXMLParser(TXBRLRepGrid& grid, int parts, TPoint cell)
    : TGridXMLParser(grid, parts, cell), repGrid_(grid) {
  // Done before the first element because ExtraElementStart and ExtraElementEnd offer every
  // element to the dictionaries first.
  repGrid_.Dictionaries().ResetReading();
}

void TXBRLRepXMLParser::StartElement(const std::string& name, TAttrList& attrs) {
  TGridXMLParser::StartElement(name, attrs);
  // Only the checking pass checks, and only elements that come before the cells end. Sections
  // after the cells go through the Extra methods instead.
  if (Checking() && !AfterCells()) CheckReportAttrs(name, attrs);
}

void TXBRLRepXMLParser::CheckReportAttrs(const std::string& name, TAttrList& list) {
  const TSaxAttrs attrs(list);
  if (name == "style" && (Parts & gpCells) && (Parts & gpStyles)) {
    // Bounds the item type to the range up to itPeriod and the decimals to ±20. This keeps 10 +
    // Decimals in GetValueKind and the decimals format bounded before any style is built.
    Bounded(attrs, "itype", itNone, itNone, itPeriod);
    Bounded(attrs, "decimals", 0, -kMaxDecimals, kMaxDecimals);
  } else if (name == "cell" && (Parts & gpCells) && (Parts & gpReport)) {
    // A pattern that does not compile ends the load; compiled now, it is
    // cached for the cells that are read next.
    const std::string pattern = attrs.GetValue("pattern", "");
    if (!pattern.empty()) CompilePattern(pattern);
  }
}

// The order of the branches matters. "dependency" counts only inside dependencies and "list" only
// inside lists. Any child of attributes, typedDomains or dimensionDefaults becomes current_,
// whatever its name.
void TXBRLRepXMLParser::ExtraElementStart(const std::string& name, TAttrList& list) {
  const TSaxAttrs attrs(list);
  if (repGrid_.Dictionaries().ReadElementStart(name, attrs)) return;
  if (name == "typedDomains") {
    inTypedDomains_ = true;
  } else if (name == "dimensionDefaults") {
    inDimDefaults_ = true;
  } else if (name == "attributes") {
    inAttributes_ = true;
  } else if (name == "lists") {
    inLists_ = true;
    // Opening lists drops the lists read before and marks the index stale, so the file's lists
    // replace the grid's lists rather than extend them.
    repGrid_.lists_.Clear();
    repGrid_.ListIndex.Clear();
    repGrid_.ListIndexStale = true;
  } else if (inDependencies_ && name == "dependency") {
    dest_ = attrs.GetValue("dest", "");
    assertion_ = attrs.GetValue("assertion", "");
  } else if (name == "dependencies") {
    inDependencies_ = true;
    repGrid_.Dependencies.Clear();
  } else if (inLists_ && name == "list") {
    listId_ = attrs.GetValue("id", "");
    inList_ = true;
    // In the flat list, each list begins with a "[id]" line, and ExtraText then adds its item
    // texts after it.
    repGrid_.lists_.Add("[" + listId_ + "]");
  } else if (inTypedDomains_ || inDimDefaults_ || inAttributes_) {
    current_ = name;
  } else if (inList_ && name == "item") {
    inItem_ = true;
  }
}

void TXBRLRepXMLParser::ExtraText(const std::string& text) {
  if (inItem_) {
    repGrid_.lists_.Add(text);
    const size_t eq = text.find('=');
    const std::string key = text.substr(0, eq);
    // The caption is the item's second text; a key alone is its own.
    std::string caption = text;
    // For "k=Caption=more" the caption is "Caption", for "k=Caption" it is "Caption". For a bare
    // "k", both the key and the caption are "k".
    if (eq != std::string::npos) caption = text.substr(eq + 1, text.find('=', eq + 1) - eq - 1);
    repGrid_.ListIndex.FindOrAdd(listId_)->GetChildren()->SetValue(key, caption);
  } else if (inAttributes_ && !current_.empty()) {
    repGrid_.Attributes.SetValues(current_, text);
    // xbrlRole is also kept apart as LoadedRole.
    if (current_ == "xbrlRole") repGrid_.LoadedRole = text;
  } else if (inTypedDomains_ && !current_.empty()) {
    repGrid_.typedDomains.SetValues(current_, text);
  } else if (inDimDefaults_ && !current_.empty()) {
    repGrid_.dimDefaults.SetValues(current_, text);
  } else if (inDependencies_ && !dest_.empty()) {
    TStringList* items =
        repGrid_.Dependencies.FindOrAdd(dest_)->GetChildren()->FindOrAdd(assertion_)->GetStrings();
    // Splits on commas into the assertion's list under dest. For example, "a,b," adds "a", "b" and
    // an empty entry.
    for (size_t start = 0;;) {
      const size_t comma = text.find(',', start);
      items->Add(text.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
}

// An end tag is offered to the dictionaries first, as a start tag is.
void TXBRLRepXMLParser::ExtraElementEnd(const std::string& name) {
  if (repGrid_.Dictionaries().ReadElementEnd(name)) return;
  if (name == "lists") {
    inLists_ = false;
    inList_ = false;
    listId_.clear();
  } else if (name == "list") {
    inList_ = false;
    listId_.clear();
  } else if (name == "item") {
    inItem_ = false;
  }
  // Any end tag inside these sections clears current_, so text between a child's end and the next
  // child's start is dropped.
  if (inAttributes_ || inTypedDomains_ || inDimDefaults_) {
    current_.clear();
    if (name == "attributes") inAttributes_ = false;
    if (name == "typedDomains") inTypedDomains_ = false;
    if (name == "dimensionDefaults") inDimDefaults_ = false;
  }
  if (name == "dependency") {
    dest_.clear();
    assertion_.clear();
  } else if (name == "dependencies") {
    dest_.clear();
    assertion_.clear();
    inDependencies_ = false;
  }
}

}  // namespace tarq
