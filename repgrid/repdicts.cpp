// The dictionaries section of a report form.
#include "repgrid/repdicts.h"

#include "core/xmlattrs.h"
#include "grid/gridxmlwriter.h"
#include "grid/xmlescape.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

TXBRLRepDictionary& TXBRLRepDictionaries::Add() {
  items_.push_back(std::make_unique<TXBRLRepDictionary>());
  return *items_.back();
}

void TXBRLRepDictionaries::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TXBRLRepDictionaries::Delete(int index) {
  // Called only for its bounds check: an index outside 0..Count()-1 raises here, before erase can
  // touch the vector.
  Items(index);
  items_.erase(items_.begin() + index);
}

TXBRLRepDictionary& TXBRLRepDictionaries::Items(int index) {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + IntToStr(index) + ")");
  return *items_[static_cast<size_t>(index)];
}

const TXBRLRepDictionary& TXBRLRepDictionaries::Items(int index) const {
  // The const form goes through the checking one, so both raise the same error on a bad index.
  return const_cast<TXBRLRepDictionaries*>(this)->Items(index);
}

void TXBRLRepDictionaries::WriteXML(TStream& stream) const {
  std::string text;
  for (const auto& item : items_) {
    // Entries whose five fields are all empty are skipped, and if every entry is empty no section
    // is written at all.
    if (item->IsEmpty()) continue;
    std::string attrs;
    const auto put = [&](const char* name, const std::string& value) {
      // Empty values are left out, and reading fills a missing attribute with an empty string, so
      // a written entry reads back unchanged.
      if (!value.empty()) AppendXMLAttr(attrs, name, EscapeXMLText(value));
    };
    put("name", item->name);
    put("filename", item->filename);
    put("key1ref", item->key1ref);
    put("key2ref", item->key2ref);
    put("key3ref", item->key3ref);
    text += "<dict" + attrs + "/>\r\n";
  }
  if (text.empty()) return;
  WriteGridXML(stream, "<dicts>\r\n" + text + "</dicts>\r\n");
}

bool TXBRLRepDictionaries::ReadElementStart(const std::string& name, const IXMLAttrs& attrs) {
  // A second "dicts" start while one is open is not claimed, so it cannot empty the entries read
  // so far.
  if (name == "dicts" && !inDicts_) {
    Clear();
    inDicts_ = true;
    return true;
  }
  if (name == "dict" && inDicts_) {
    TXBRLRepDictionary& item = Add();
    item.name = attrs.GetValue("name", "");
    item.filename = attrs.GetValue("filename", "");
    item.key1ref = attrs.GetValue("key1ref", "");
    item.key2ref = attrs.GetValue("key2ref", "");
    item.key3ref = attrs.GetValue("key3ref", "");
    inDict_ = true;
    return true;
  }
  return false;
}

bool TXBRLRepDictionaries::ReadElementEnd(const std::string& name) {
  if (name == "dict" && inDict_) {
    inDict_ = false;
    return true;
  }
  if (name == "dicts" && inDicts_) {
    // Closing the section also clears inDict_, so a "dict" left unclosed does not outlive its
    // section.
    inDicts_ = false;
    inDict_ = false;
    return true;
  }
  return false;
}

void TXBRLRepDictionaries::ResetReading() {
  inDicts_ = false;
  inDict_ = false;
}

}  // namespace tarq
