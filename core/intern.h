// Interned texts: one process-wide table that keeps every distinct text once,
// and the one-pointer handle that nodes, facts and cells hold in its place.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// A handle to an interned text (UTF-8). The null handle reads as the empty
// text; the empty text can also be interned and then reads the same. The
// table keeps each text once and never frees it, so a handle stays valid for
// the life of the process and two handles are equal exactly when their texts
// are.
class TInternHandle {
 public:
  TInternHandle() = default;

  // Inline: facts, nodes and look-ups read it at every turn.
  const std::string& Text() const { return entry_ != nullptr ? *entry_ : EmptyText(); }
  bool IsNull() const { return entry_ == nullptr; }
  bool Empty() const { return entry_ == nullptr || entry_->empty(); }

  friend bool operator==(TInternHandle a, TInternHandle b) {
    return a.entry_ == b.entry_ || (a.Empty() && b.Empty());
  }
  friend bool operator==(TInternHandle a, std::string_view text) { return a.Text() == text; }

 private:
  friend TInternHandle InternString(std::string_view text);
  explicit TInternHandle(const std::string* entry) : entry_(entry) {}

  static const std::string& EmptyText();

  const std::string* entry_ = nullptr;
};

static_assert(sizeof(TInternHandle) == sizeof(void*));

// The table lives as long as the process, unless the code that holds it is
// a library the process loads and unloads again (the XBRL runtime): there
// one object of this class, made before the library's other static objects
// and so destroyed after them, frees the table as the library goes, which
// would otherwise lose it with every unloading.
class TInternTableOwner {
 public:
  TInternTableOwner() = default;
  TInternTableOwner(const TInternTableOwner&) = delete;
  TInternTableOwner& operator=(const TInternTableOwner&) = delete;
  ~TInternTableOwner();
};

// The handle of text, adding text to the table on its first use. Texts are
// compared byte for byte, so letter case matters. Safe from any thread.
TInternHandle InternString(std::string_view text);

// A text field that many objects share one copy of (the entity every
// context of a filing names): interned on assignment, read as the text.
class TInternedText {
 public:
  TInternedText() = default;
  TInternedText(std::string_view text) : handle_(InternString(text)) {}  // NOLINT: a text field
  TInternedText& operator=(std::string_view text) {
    handle_ = InternString(text);
    return *this;
  }

  const std::string& Text() const { return handle_.Text(); }
  operator const std::string&() const { return Text(); }  // NOLINT: reads as its text
  bool empty() const { return handle_.Empty(); }

  friend bool operator==(const TInternedText& a, std::string_view b) { return a.Text() == b; }

 private:
  TInternHandle handle_;
};

// The text of a handle; the empty text for the null handle.
inline const std::string& InternedString(TInternHandle handle) { return handle.Text(); }

}  // namespace tarq
