// An ordered list of UTF-8 strings with an optional object per line, read as
// "name=value" pairs, kept sorted on request, and turned into and from comma
// text and CR LF text.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace tarq {

class TStream;

// What Add does with a string already in a sorted list.
enum TDuplicates { dupIgnore, dupAccept, dupError };

// Names (the part before the first "=") and the order of a sorted list compare
// case-insensitively over ASCII and Cyrillic, as AnsiCompareText does; IndexOf
// compares exactly. Objects are not owned unless OwnsObjects is set, in which
// case deleting a line or clearing the list deletes its object. Index errors
// raise Exception.
class TStringList {
 public:
  TStringList() = default;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  TStringList(TStringList&& other) noexcept;
  TStringList& operator=(TStringList&& other) noexcept;
  ~TStringList();

  // Copies the lines and object pointers (never their ownership) and the
  // Sorted and Duplicates settings.
  void Assign(const TStringList& source);

  // Returns the index of the new line; in a sorted list, where it went (or
  // where the existing copy is, with dupIgnore).
  int Add(const std::string& s);
  int AddObject(const std::string& s, TObject* object);
  void AddStrings(const TStringList& source);
  // Not allowed on a sorted list.
  void Insert(int index, const std::string& s);
  void InsertObject(int index, const std::string& s, TObject* object);
  void Delete(int index);
  void Clear();

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;
  const std::string& Get(int index) const { return Strings(index); }
  const std::string& operator[](int index) const { return Strings(index); }
  // Not allowed on a sorted list.
  void Put(int index, const std::string& s);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);

  // Exact comparison; -1 when absent.
  int IndexOf(const std::string& s) const;
  int IndexOfObject(const TObject* object) const;
  // For a sorted list: true when found; index is the match or the insert point.
  bool Find(const std::string& s, int& index) const;

  // "" when the line has no "=".
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(const std::string& name) const;
  std::string Values(const std::string& name) const;
  // An empty value deletes the line; a new name is added.
  void SetValues(const std::string& name, const std::string& value);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  void Sort();

  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

  // Lines separated by commas; a line with spaces, control characters, commas
  // or quotes is quoted with embedded quotes doubled. Setting also splits at
  // unquoted spaces.
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  // Every line followed by CR LF; setting splits at CR, LF and CR LF.
  std::string Text() const;
  void SetText(const std::string& text);

  // UTF-8 text; a leading byte-order mark is skipped on load.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };

  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);
  void FreeObject(TObject* object);

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool ownsObjects_ = false;
};

}  // namespace tarq
