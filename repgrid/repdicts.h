// The dictionaries a report form declares (its "dicts" section): entries of
// a name, a file name and three key references. The grid keeps them only to
// write them back with the form; nothing else reads them.
//
// Ownership: the grid owns one TXBRLRepDictionaries, which owns its entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarq {

class IXMLAttrs;
class TStream;

struct TXBRLRepDictionary {
  std::string key3ref;
  std::string key1ref;
  std::string key2ref;
  std::string filename;
  std::string name;

  bool IsEmpty() const {
    return key3ref.empty() && key1ref.empty() && key2ref.empty() && filename.empty() && name.empty();
  }
};

class TXBRLRepDictionaries {
 public:
  TXBRLRepDictionaries() = default;
  TXBRLRepDictionaries(const TXBRLRepDictionaries&) = delete;
  TXBRLRepDictionaries& operator=(const TXBRLRepDictionaries&) = delete;

  // A new empty entry at the end.
  TXBRLRepDictionary& Add();
  // Frees every entry, the last first.
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  // Frees the entry at index (from 0); an index outside the list raises.
  void Delete(int index);
  TXBRLRepDictionary& Items(int index);
  const TXBRLRepDictionary& Items(int index) const;
  // The "dicts" section, one line each, in the document's code page;
  // nothing when no entry has anything to write.
  void WriteXML(TStream& stream) const;

  // Reading a form. The start of "dicts" empties the entries, the start of
  // "dict" inside it appends one with its five attributes; true when the
  // element was one of these, which the form's reader then leaves alone.
  bool ReadElementStart(const std::string& name, const IXMLAttrs& attrs);
  // True for the end of an open "dict" or "dicts".
  bool ReadElementEnd(const std::string& name);
  // Forgets where a reading stood (a new document starts outside both).
  void ResetReading();

 private:
  std::vector<std::unique_ptr<TXBRLRepDictionary>> items_;
  bool inDicts_ = false;
  bool inDict_ = false;
};

}  // namespace tarq
