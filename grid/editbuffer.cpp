/*
 * Implements windowless edit controls over a UTF-8 string whose caret and selection start are byte
 * offsets. Every edit goes through ReplaceSelection, which orders the two ends, splices in the
 * text and reports EditChanged to the attached events. Typed characters and keys are offered to
 * those events first. Caret moves skip UTF-8 continuation bytes, and GetSelection counts
 * characters the same way. The clipboard is a member string, so copy and paste stay inside one
 * buffer.
 */
#include "grid/editbuffer.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"

namespace tarq {

namespace {

// A byte whose top two bits are 10 continues a UTF-8 character.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void TFastEditBuffer::SetText(std::string_view text) {
  Text = std::string(text);
  // Both ends go to the end of the text, leaving nothing selected, and no EditChanged is reported.
  Caret = SelStart = Text.size();
}

// Example: Text "hello", SelStart 4, Caret 1, text "X": bytes 1 to 3 are replaced, giving "hXo"
// with the caret at 2.
void TFastEditBuffer::ReplaceSelection(std::string_view text) {
  const size_t from = std::min(SelStart, Caret);
  const size_t to = std::max(SelStart, Caret);
  Text.replace(from, to - from, text);
  Caret = SelStart = from + text.size();
  if (Events) Events->EditChanged();
}

void TFastEditBuffer::TypeChar(char32_t ch) {
  if (ReadOnly) return;
  // The editor may refuse ch, or change it through the reference.
  if (Events && !Events->EditKeyPress(ch)) return;
  ReplaceSelection(U32ToUtf8(std::u32string(1, ch)));
}

void TFastEditBuffer::GetSelection(int& start, int& end) const {
  // In characters: bytes that continue a character are not counted.
  auto characters = [this](size_t bytes) {
    // Example: "aé" with the caret at byte 3 counts 2 characters.
    return static_cast<int>(std::count_if(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(bytes),
                                          [](char byte) { return !IsContinuation(byte); }));
  };
  start = characters(std::min(SelStart, Caret));
  end = characters(std::max(SelStart, Caret));
}

void TFastEditBuffer::SetBounds(int left, int top, int width, int height) {
  Bounds = TPixelRect{left, top, left + width, top + height};
}

void TFastEditBuffer::SelectAll() {
  SelStart = 0;
  Caret = Text.size();
}

void TFastEditBuffer::CopyToClipboard() {
  Clipboard = Text.substr(std::min(SelStart, Caret), std::max(SelStart, Caret) - std::min(SelStart, Caret));
}

void TFastEditBuffer::PasteFromClipboard() {
  if (!ReadOnly) ReplaceSelection(Clipboard);
}

void TFastEditBuffer::CutToClipboard() {
  CopyToClipboard();
  // The text is copied even when the buffer is read-only; only the removal is skipped.
  if (!ReadOnly) ReplaceSelection({});
}

int TFastEditBuffer::CaretLine() const {
  return static_cast<int>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Caret), '\n'));
}

// One more than the line feeds, so an empty text is one line.
int TFastEditBuffer::LineCount() const { return static_cast<int>(std::count(Text.begin(), Text.end(), '\n')) + 1; }

bool TFastEditBuffer::PressKey(uint16_t key, TShiftState shift) {
  // Returns at once without touching Events again, since the editor may be gone by now.
  if (Events && !Events->EditKeyDown(key, shift)) return false;
  const size_t lineStart = Text.rfind('\n', Caret == 0 ? std::string::npos : Caret - 1);
  const size_t column = lineStart == std::string::npos ? Caret : Caret - lineStart - 1;
  switch (key) {
    // A character at a time, not a byte.
    case VK_LEFT:
      // Example: a two-byte character at bytes 0 and 1, with the caret at 2, moves the caret to 0.
      if (Caret > 0) --Caret;
      while (Caret > 0 && IsContinuation(Text[Caret])) --Caret;
      break;
    case VK_RIGHT:
      if (Caret < Text.size()) ++Caret;
      while (Caret < Text.size() && IsContinuation(Text[Caret])) ++Caret;
      break;
    case VK_UP: {
      if (lineStart == std::string::npos) break;
      const size_t above = lineStart == 0 ? std::string::npos : Text.rfind('\n', lineStart - 1);
      const size_t begin = above == std::string::npos ? 0 : above + 1;
      // The column is counted in bytes and capped at the line feed that ends the line above. From
      // column 4 onto the line "ab", the caret stops at 2.
      Caret = std::min(begin + column, lineStart);
      break;
    }
    case VK_DOWN: {
      const size_t next = Text.find('\n', Caret);
      if (next == std::string::npos) break;
      const size_t end = Text.find('\n', next + 1);
      Caret = std::min(next + 1 + column, end == std::string::npos ? Text.size() : end);
      break;
    }
    default:
      return true;
  }
  // An arrow key leaves no selection.
  SelStart = Caret;
  return true;
}

void TFastListBuffer::DropDownKey(uint16_t key, TShiftState /*shift*/) {
  // Keys do nothing while the list is hidden or has no items.
  if (!DroppedDown || Items.empty()) return;
  const int last = static_cast<int>(Items.size()) - 1;
  switch (key) {
    case VK_UP: ItemIndex = std::max(0, ItemIndex - 1); break;
    case VK_DOWN: ItemIndex = std::min(last, ItemIndex + 1); break;
    case VK_HOME: ItemIndex = 0; break;
    case VK_END: ItemIndex = last; break;
    default: return;
  }
  if (Events) Events->EditChanged();
}

// The single-line, multi-line and button kinds all get the plain buffer.
std::unique_ptr<IFastEditControl> CreateEditBuffer(TEditControlKind kind) {
  switch (kind) {
    case ekList: return std::make_unique<TFastListBuffer>();
    case ekDate: return std::make_unique<TFastDateBuffer>();
    default: return std::make_unique<TFastEditBuffer>();
  }
}

}  // namespace tarq
