// The real grid as tests of undo use it: its log within reach, the codes it
// reverses recorded, and shortcuts to fill it and to look at its state.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/style.h"
#include "platform/streams.h"
#include "tests/grid/testgrid.h"

namespace tarq {

class TUndoTestGrid : public TFastGrid {
 public:
  TUndoTestGrid(int cols, int rows) { SetSize(TPoint{cols, rows}); }

  TFastUndoLog& Log() { return undo_; }
  std::string Image() { return GridImage(*this); }
  // The whole grid saved as a fragment, as its bytes.
  std::string Save() {
    TMemoryStream stream;
    SaveFragment(stream, TRect{1, 1, GetMaxCol(), GetMaxRow()}, true);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
  TFastRange* At(int col, int row) { return RangeAt(TPoint{col, row}); }
  TFastRange* Put(const TRect& rect, std::string_view text) { return PutText(*this, rect, text); }
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    for (int i = 0; i < undo_.Count(); ++i) out.push_back(undo_.Entry(i).Code);
    return out;
  }

  void ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) override {
    undone.push_back(code);
    if (beforeApply) beforeApply(*this, code);
    if (reverse) TFastGrid::ApplyUndo(record, code, rect);
  }

  // Codes ApplyUndo saw, newest last, and what it runs before reversing one.
  std::vector<std::string> undone;
  std::function<void(TUndoTestGrid&, const std::string&)> beforeApply;
  // Off: records are only seen, not reversed.
  bool reverse = true;
};

}  // namespace tarq
