/*
 * Implements the string list. items_ holds pairs of text and object pointer. While sorted_ is set,
 * every insertion goes through a binary search ordered by the case-insensitive AnsiCompareText,
 * and Put, Insert and InsertObject are refused so that order holds. When ownsObjects_ is set,
 * Delete, Clear, PutObject and the destructor delete the objects they drop; Assign copies the
 * pointers but gives up ownership. Name=value access, comma text and CR LF text are all derived
 * from the item texts, and the stream and file forms go through Text and SetText.
 */
#include "platform/stringlist.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';

// Control characters and space count as blanks; bytes of 0x80 and above never do.
inline bool IsBlankChar(char c) { return static_cast<uint8_t>(c) <= 0x20; }

[[noreturn]] void SortedListError() { throw Exception("Operation not allowed on sorted list"); }

}  // namespace

TStringList::TStringList(TStringList&& other) noexcept
    : items_(std::move(other.items_)),
      sorted_(other.sorted_),
      duplicates_(other.duplicates_),
      ownsObjects_(other.ownsObjects_) {
  // Clearing makes sure the moved-from list frees no objects that this list now holds.
  other.items_.clear();
}

TStringList& TStringList::operator=(TStringList&& other) noexcept {
  if (this != &other) {
    // Frees the objects this list owned, under its old flag, before taking the other list's.
    Clear();
    items_ = std::move(other.items_);
    other.items_.clear();
    sorted_ = other.sorted_;
    duplicates_ = other.duplicates_;
    ownsObjects_ = other.ownsObjects_;
  }
  return *this;
}

TStringList::~TStringList() { Clear(); }

void TStringList::Assign(const TStringList& source) {
  if (this == &source) return;
  Clear();
  // The objects stay the source's.
  ownsObjects_ = false;
  items_ = source.items_;
  sorted_ = source.sorted_;
  duplicates_ = source.duplicates_;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::FreeObject(TObject* object) {
  if (ownsObjects_) delete object;
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  // No bounds check is made here; callers pass an index from 0 to Count().
  items_.insert(items_.begin() + index, Item{s, object});
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  // For a sorted list, Find replaces the append index with the insertion point, so the order
  // holds.
  if (sorted_ && Find(s, index)) {
    // dupIgnore returns the index of the existing item that matches ignoring case; any other mode
    // besides dupError inserts before that match.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw Exception("String list does not allow duplicates");
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::AddStrings(const TStringList& source) {
  for (const Item& item : source.items_) AddObject(item.text, item.object);
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (sorted_) SortedListError();
  if (index != Count()) CheckIndex(index);
  InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  TObject* object = items_[index].object;
  // The item is erased before its object is freed, so the list no longer refers to the object when
  // it is deleted.
  items_.erase(items_.begin() + index);
  FreeObject(object);
}

void TStringList::Clear() {
  std::vector<Item> items;
  // The swap leaves items_ empty while the objects are freed.
  items.swap(items_);
  for (Item& item : items) FreeObject(item.object);
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[index].text;
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) SortedListError();
  CheckIndex(index);
  items_[index].text = s;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[index].object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  // Storing the same pointer again does not free it.
  if (items_[index].object != object) FreeObject(items_[index].object);
  items_[index].object = object;
}

bool TStringList::Find(const std::string& s, int& index) const {
  // Binary search, valid only while items_ is in AnsiCompareText order, as sorted_ keeps it.
  auto it = std::lower_bound(items_.begin(), items_.end(), s, [](const Item& item, const std::string& key) {
    return AnsiCompareText(item.text, key) < 0;
  });
  index = static_cast<int>(it - items_.begin());
  // On success, index is the first item that matches ignoring case; otherwise it is the insertion
  // point.
  return it != items_.end() && AnsiCompareText(it->text, s) == 0;
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    // The order ignores case; the match must not, so look through the run of
    // lines that differ from s only in case.
    int index;
    if (!Find(s, index)) return -1;
    // With sorted items "ABC" and "abc", IndexOf("abc") finds the run at 0 and returns 1.
    for (int i = index; i < Count() && AnsiCompareText(items_[i].text, s) == 0; ++i)
      if (items_[i].text == s) return i;
    return -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (items_[i].text == s) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].object == object) return i;
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& s = Strings(index);
  // Splits at the first '=', so "a=b=c" has the name "a" and the value "b=c"; a line without '='
  // has an empty name and value.
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[i].text;
    size_t eq = s.find('=');
    // Returns the first line whose name matches ignoring case; lines without '=' are skipped.
    if (eq != std::string::npos && AnsiSameText(std::string_view(s).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Values(const std::string& name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
  int index = IndexOfName(name);
  // An empty value removes the line instead of storing "name=".
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line = name + "=" + value;
  if (index < 0) {
    Add(line);
  } else if (sorted_) {
    // The new text may belong elsewhere in the order; move the line, object kept.
    TObject* object = items_[index].object;
    // The object is not freed, because AddObject stores it again.
    items_.erase(items_.begin() + index);
    AddObject(line, object);
  } else {
    items_[index].text = line;
  }
}

void TStringList::SetSorted(bool sorted) {
  // The list is sorted only when it becomes sorted; turning sorting off keeps the current order.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void TStringList::Sort() {
  // A stable sort keeps lines that differ only in case in their existing order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return AnsiCompareText(a.text, b.text) < 0; });
}

std::string TStringList::CommaText() const {
  // A single empty string becomes "" so it is not read back as an empty list.
  if (Count() == 1 && items_[0].text.empty()) return std::string(2, kQuote);
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) out += kComma;
    const std::string& s = items_[i].text;
    // Quoting applies when a blank, quote or comma occurs: a b becomes "a b", and say "hi" becomes
    // "say ""hi""" once quotes are doubled.
    bool quote = std::any_of(s.begin(), s.end(),
                             [](char c) { return IsBlankChar(c) || c == kQuote || c == kComma; });
    if (!quote) {
      out += s;
      continue;
    }
    out += kQuote;
    for (char c : s) {
      if (c == kQuote) out += kQuote;
      out += c;
    }
    out += kQuote;
  }
  return out;
}

void TStringList::SetCommaText(const std::string& text) {
  Clear();
  size_t pos = 0;
  size_t n = text.size();
  auto skipBlanks = [&] {
    while (pos < n && IsBlankChar(text[pos])) ++pos;
  };
  skipBlanks();
  while (pos < n) {
    std::string item;
    if (text[pos] == kQuote) {
      // A doubled quote stands for one; a missing closing quote ends at the end.
      ++pos;
      while (pos < n) {
        if (text[pos] == kQuote) {
          if (pos + 1 < n && text[pos + 1] == kQuote) {
            item += kQuote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += text[pos++];
      }
    } else {
      size_t start = pos;
      while (pos < n && !IsBlankChar(text[pos]) && text[pos] != kComma) ++pos;
      item.assign(text, start, pos - start);
    }
    // Goes through Add, so the sorted order and duplicate rules apply to parsed items.
    Add(item);
    skipBlanks();
    if (pos < n && text[pos] == kComma) {
      // An empty closing item is added only when the comma is the very last character: "a," gives
      // a and an empty string, while "a, " gives a alone.
      if (pos + 1 == n) Add(std::string());
      ++pos;
      skipBlanks();
    }
  }
}

std::string TStringList::Text() const {
  size_t length = 0;
  for (const Item& item : items_) length += item.text.size() + 2;
  std::string out;
  out.reserve(length);
  for (const Item& item : items_) {
    out += item.text;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(const std::string& text) {
  Clear();
  size_t pos = 0;
  size_t n = text.size();
  while (pos < n) {
    // CR, LF and CR LF each end a line; a trailing break adds no empty line, but LF CR counts as
    // two breaks.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = n;
    Add(text.substr(pos, end - pos));
    pos = end;
    if (pos < n && text[pos] == '\r') ++pos;
    if (pos < n && text[pos] == '\n') ++pos;
  }
}

void TStringList::LoadFromStream(TStream& stream) {
  // Reads only from the current position to the end, which requires a stream that can report its
  // size.
  int64_t size = stream.Size() - stream.Position();
  std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  // A UTF-8 byte order mark at the start is dropped.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  SetText(text);
}

void TStringList::SaveToStream(TStream& stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStringList::LoadFromFile(const std::string& fileName) {
  // The shared lock makes the open fail while another process holds the file for writing.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStringList::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

}  // namespace tarq
