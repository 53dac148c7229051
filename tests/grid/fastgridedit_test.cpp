// Editing cells in place, headless: which characters open an editor, where
// it sits and in what font, how its keys are routed, and what it writes back
// (once, with its undo record) when Enter, Esc, a cursor move or the loss of
// the focus ends the edit. The window is a fake whose edit controls are
// text buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "grid/dimension.h"
#include "grid/editbuffer.h"
#include "grid/fastgrid.h"
#include "grid/inplaceeditor.h"
#include "grid/range.h"
#include "grid/screencanvas.h"
#include "grid/style.h"
#include "tests/grid/fakeviewport.h"
#include "tests/grid/loggedvalue.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// A grid whose editors are one-line, and which refuses editing in column 3.
class TPickyGrid : public TFastGrid {
 public:
  std::unique_ptr<IFastInplaceEditor> CreateEditor(int, int) override {
    ++editorsMade;
    return std::make_unique<TFastInplaceEditor>();
  }
  bool TakesInput(TPoint cell) override { return cell.X != 3; }
  int editorsMade = 0;
};

template <class TGrid>
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid.SetViewport(&viewport);
    grid.SetUndoLogEnabled(true);
  }
  void TearDown() override {
    grid.SetViewport(nullptr);
    SetScreenCanvasMaker(nullptr);
  }

  // The open editor's control, or nullptr.
  TFastEditBuffer* Control() {
    auto* editor = dynamic_cast<TFastInplaceEditor*>(grid.GetEditor());
    return editor ? static_cast<TFastEditBuffer*>(editor->Control()) : nullptr;
  }
  // A key pressed in the open editor's control.
  void Press(uint16_t key, TShiftState shift = 0) { Control()->PressKey(key, shift); }
  void Type(std::u32string_view text) {
    for (char32_t ch : text) Control()->TypeChar(ch);
  }
  std::string Value(int col, int row) {
    TFastRange* range = grid.RangeAt(TPoint{col, row});
    return range ? range->GetText() : "<none>";
  }

  TFakeViewport viewport{800, 600};
  TGrid grid;
};

using TextEditTest = EditTest<TFastGrid>;
using PickyEditTest = EditTest<TPickyGrid>;

TEST_F(TextEditTest, TypedCharactersOfTheSetOpenAnEditorHoldingThem) {
  struct TCase {
    char32_t ch;
    bool opens;
  };
  const TCase cases[] = {{U'7', true}, {U'-', true},  {U'(', true},  {U' ', true},  {U'q', true}, {U'Z', true},
                         {U'А', true}, {U'я', true},  {U'.', false}, {U',', false}, {U'+', false},
                         {U'Ё', false}, {U'ё', false}, {U'\r', false}, {U'\x1B', false}};
  for (const TCase& c : cases) {
    grid.KeyPress(c.ch);
    EXPECT_EQ(grid.GetEditor() != nullptr, c.opens) << static_cast<unsigned>(c.ch);
    if (c.opens) {
      EXPECT_EQ(Control()->Text, U32ToUtf8(std::u32string(1, c.ch)));
      grid.HideEditor();
    }
  }
  // The default editor wraps long texts.
  EXPECT_EQ(viewport.controlKinds.front(), ekMultiLine);
  EXPECT_TRUE(grid.ShowEditor(5, 5) != nullptr);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{5, 5, 5, 5}));

  grid.ReadOnly = true;
  grid.KeyPress(U'7');
  EXPECT_EQ(grid.GetEditor(), nullptr);
  grid.DblClick();
  EXPECT_EQ(grid.GetEditor(), nullptr);
}

TEST_F(TextEditTest, EnterCommitsMovesDownAndLeavesOneUndoRecord) {
  grid.ObtainCellRange(1, 1)->SetText("old");
  grid.ClearUndoLog();
  grid.KeyPress(U'4');
  Type(U"2.5");
  uint16_t key = VK_RETURN;
  Press(key);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(1, 1), "42.5");
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 2}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 2, 1, 2}));
  const TLoggedValue logged = LastLoggedValue(grid, TPoint{1, 1});
  EXPECT_EQ(logged.Code, "RC");
  EXPECT_EQ(logged.Rect, (TRect{1, 1, 1, 1}));
  EXPECT_EQ(logged.Text, "old");
  EXPECT_EQ(grid.GetUndoLog().Count(), 1);
  // The grid has the focus back.
  EXPECT_GT(viewport.focused, 0);
}

TEST_F(TextEditTest, EscapePutsTheOpeningValueBackAndStillCommits) {
  grid.ObtainCellRange(2, 2)->SetText("keep");
  grid.SetCursorCell(TPoint{2, 2});
  grid.ClearUndoLog();
  grid.KeyPress(U'x');
  Type(U"yz");
  Press(VK_ESCAPE);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(2, 2), "keep");
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 2}));
  EXPECT_FALSE(grid.CanUndo());

  // An empty cell without a range gets one when its editor closes, typed
  // into or not.
  grid.SetCursorCell(TPoint{4, 6});
  grid.DblClick();
  ASSERT_NE(Control(), nullptr);
  Press(VK_ESCAPE);
  EXPECT_EQ(Value(4, 6), "");
}

TEST_F(TextEditTest, UpAndDownLeaveAMultiLineTextOnlyAtItsEdges) {
  grid.ObtainCellRange(3, 5)->SetText("one\ntwo\nthree");
  grid.SetCursorCell(TPoint{3, 5});
  grid.DblClick();
  TFastEditBuffer* control = Control();
  ASSERT_NE(control, nullptr);
  // The caret at the end of the third line; Ctrl+Up is the control's.
  EXPECT_EQ(control->CaretLine(), 2);
  Press(VK_UP, ssCtrl);
  EXPECT_EQ(control->CaretLine(), 1);
  Press(VK_DOWN);
  EXPECT_EQ(control->CaretLine(), 2);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{3, 5}));
  // Down on the last line is the grid's.
  Press(VK_DOWN);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{3, 6}));

  grid.SetCursorCell(TPoint{3, 5});
  grid.DblClick();
  control = Control();
  Press(VK_UP);
  Press(VK_UP);
  EXPECT_EQ(control->CaretLine(), 0);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{3, 5}));
  Press(VK_UP);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{3, 4}));
  EXPECT_EQ(Value(3, 5), "one\ntwo\nthree");
}

TEST_F(TextEditTest, ClipboardKeysAreTheControls) {
  grid.ObtainCellRange(1, 1)->SetText("abc");
  grid.DblClick();
  TFastEditBuffer* control = Control();
  Press('C', ssCtrl);
  EXPECT_EQ(control->Clipboard, "abc");
  Press('X', ssCtrl);
  EXPECT_EQ(control->Text, "");
  Press('V', ssCtrl);
  Press('V', ssCtrl);
  EXPECT_EQ(control->Text, "abcabc");
  Press('A', ssCtrl);
  control->TypeChar(U'z');
  EXPECT_EQ(control->Text, "z");
}

TEST_F(TextEditTest, TheEditorSitsOverItsCellAtTheZoomAndFollowsTheView) {
  grid.SetColWidth(1, 80);
  grid.SetRowHeight(1, 30);
  grid.SetZoomFactor(150);
  grid.GetDefaultStyle().Font.SetSize(10);
  grid.SetCursorCell(TPoint{2, 2});
  grid.KeyPress(U'1');
  auto* editor = dynamic_cast<TFastInplaceEditor*>(grid.GetEditor());
  ASSERT_NE(editor, nullptr);
  // Cell (100, 50, 164, 74) at 150 %: (151, 76) to (245, 110), inclusive.
  EXPECT_EQ(Control()->Bounds, (TPixelRect{151, 76, 246, 111}));
  EXPECT_EQ(editor->EditFontSize(), 15);
  EXPECT_EQ(editor->EditFont().Height, -20);

  grid.SetZoomFactor(100);
  EXPECT_EQ(Control()->Bounds, (TPixelRect{101, 51, 164, 74}));
  grid.SetTopRow(2);
  EXPECT_EQ(Control()->Bounds, (TPixelRect{101, 21, 164, 44}));
}

TEST_F(TextEditTest, FocusLostToAnotherControlCommitsWithoutTakingTheFocusBack) {
  grid.KeyPress(U'9');
  const int focusBefore = viewport.focused;
  Control()->Events->EditFocusLeft();
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(1, 1), "9");
  EXPECT_EQ(viewport.focused, focusBefore);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 1}));
}

TEST_F(TextEditTest, ADoubleClickOpensTheEditorAndSwallowsTheNextPress) {
  grid.ObtainCellRange(2, 3)->SetText("text");
  // Cell (2, 3) lies at x 84..148, y 68..92.
  grid.MouseDown(mbLeft, ssLeft, 100, 80);
  grid.MouseUp(mbLeft, 0, 100, 80);
  ASSERT_EQ(grid.GetCursorCell(), (TPoint{2, 3}));
  grid.DblClick();
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(Control()->Text, "text");
  EXPECT_EQ(Control()->SelStart, 0u);  // all selected
  grid.MouseDown(mbLeft, ssLeft | ssDouble, 100, 80);
  grid.MouseUp(mbLeft, 0, 100, 80);
  EXPECT_NE(grid.GetEditor(), nullptr);
  // A later press elsewhere moves the cursor and ends the edit.
  grid.MouseDown(mbLeft, ssLeft, 30, 30);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 1}));
}

TEST_F(PickyEditTest, AOneLineEditorHandsUpAndDownToTheGridAndRefusedCellsGetNone) {
  grid.SetCursorCell(TPoint{2, 4});
  grid.KeyPress(U'5');
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(viewport.controlKinds.back(), ekSingleLine);
  Press(VK_DOWN);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 5}));
  EXPECT_EQ(Value(2, 4), "5");

  // Column 3 takes no editor: nothing is made, and a move sideways skips it.
  grid.SetCursorCell(TPoint{4, 5});
  const int made = grid.editorsMade;
  grid.SetCursorCell(TPoint{3, 5});
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 5}));
  EXPECT_EQ(grid.ShowEditor(3, 5), nullptr);
  EXPECT_EQ(grid.editorsMade, made);
}

}  // namespace
}  // namespace tarq
