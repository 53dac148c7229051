// What the report grid's clipboard commands read and write beyond its own
// members (TXBRLRepGrid::ClipboardText, PasteText ...): the grid's native
// format and the tokens a pasted text is read as.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarq {

// The grid's own clipboard format: the value texts of a copy as Windows-1251
// text ending in a zero byte, so that a paste restores values exactly where
// display texts would lose their precision and dictionary keys.
inline constexpr const char* kMimeXBRLGrid = "application/x-xbrl-grid-format";

// Texts longer than this many characters are pasted without undo.
inline constexpr size_t kMaxUndoablePaste = 262144;

enum TPasteTokenKind { ptEnd, ptTab, ptLineBreak, ptCaptionLineBreak, ptValue };

struct TPasteToken {
  TPasteTokenKind Kind = ptEnd;
  std::string Value;
};

// The token of text at pos (a byte offset, advanced past it). CR, CR LF, LF
// and LF CR are one line break. A value that reads "x" or "X" or begins with
// a blank or a no-break space is a caption: it is skipped with the tabs
// after it, and a line break reached so becomes a caption line break.
TPasteToken NextPasteToken(std::string_view text, size_t& pos);

}  // namespace tarq
