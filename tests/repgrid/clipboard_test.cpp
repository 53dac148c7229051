// Copy and paste of report cells: the grid text in both forms, the formats
// put on the clipboard, pastes that grow open-axis lists, the tokens a
// pasted text is read as, and the long-paste question.
#include "repgrid/clipboard.h"

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "runtime/messagehook.h"
#include "tests/repgrid/demogrid.h"
#include "tests/repgrid/htmltext.h"

namespace tarq {
namespace {

// A merged title, a one-row list of the open axis A (a key over two
// columns and an amount) and a total row.
constexpr const char* kListForm =
    "<fastgrid from_col=\"1\" to_col=\"3\" from_row=\"1\" to_row=\"3\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"3\" decimals=\"2\"/>\r\n</styles>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Наименование</cell>\r\n"
    "<cell row=\"1\" col=\"3\">Сумма</cell>\r\n"
    "<cell row=\"2\" col=\"1\" colspan=\"2\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"2\" concept=\"t:Amount\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\" colspan=\"2\">Итого</cell>\r\n"
    "<cell row=\"3\" col=\"3\" style=\"2\" concept=\"t:Total\"/>\r\n</cells>\r\n</fastgrid>\r\n";

class ClipboardTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    SetClipboard(&clipboard);
    grid->LoadFromXMLString(kListForm);
    grid->SetWorkMode(wmWork);
  }
  void TearDown() override {
    SetClipboard(nullptr);
    RepGridTest::TearDown();
  }
  // Two items and a total.
  void Fill() {
    Cell(1, 2).SetText("Ромашка");
    Cell(3, 2).SetText("10.50");
    ASSERT_EQ(grid->RowAxis().ExecuteItemCommand(2, TXBRLAxis::icAddAfter), 1);
    Cell(1, 3).SetText("Лютик");
    Cell(3, 3).SetText("-20.00");
    Cell(3, 4).SetText("");
  }
  std::string Text(bool native) {
    std::string text;
    grid->ClipboardText(TRect{1, 1, 3, grid->GetMaxRow()}, native, text);
    return text;
  }
  // Key and amount of every row, "key|amount" joined by blanks.
  std::string Values() {
    std::string out;
    for (int row = 2; row <= grid->GetMaxRow(); ++row) {
      if (!out.empty()) out += ' ';
      TXBRLRepRange* key = grid->RangeAt(TPoint{1, row}, true);
      out += (key && key->IsValueCell() ? key->GetText() : "#") + "|" + Cell(3, row).GetText();
    }
    return out;
  }

  TMemoryClipboard clipboard;
};

TEST_F(ClipboardTest, CopyPutsNativeTextAndHtmlWithListBoundaries) {
  Fill();
  // Captions lead with a blank, an empty value reads "-", and the list's
  // end shows as an empty line.
  EXPECT_EQ(Text(true), " Наименование\t Сумма\r\nРомашка\t10.50\r\nЛютик\t-20.00\r\n\r\n Итого\t-");
  grid->CopyToClipboard(TRect{1, 1, 3, 4});

  std::string native = clipboard.GetFormat(kMimeXBRLGrid);
  ASSERT_FALSE(native.empty());
  EXPECT_EQ(native.back(), '\0');
  native.pop_back();
  EXPECT_EQ(Cp1251ToUtf8(native), Text(true));
  EXPECT_EQ(clipboard.GetFormat(kMimeText), Text(false));

  const std::string html = clipboard.GetFormat(kMimeHtml);
  const std::optional<std::string> read = HtmlTextContent(html);
  ASSERT_TRUE(read.has_value());
  const std::string& all = *read;
  for (const char* value : {"Наименование", "Сумма", "Ромашка", "Лютик", "Итого"})
    EXPECT_NE(all.find(value), std::string::npos) << value;
  // The merged title spans its two columns.
  EXPECT_NE(html.find("colspan=\"2\""), std::string::npos);
}

TEST_F(ClipboardTest, NativeRoundTripGrowsTheListAndRestoresEveryCell) {
  Fill();
  grid->CopyToClipboard(TRect{1, 1, 3, 4});
  const std::string copied = Values();

  auto target = std::make_unique<TXBRLRepGrid>();
  target->SetUndoLogEnabled(true);
  target->SetViewport(&viewport);
  target->LoadFromXMLString(kListForm);
  target->SetWorkMode(wmWork);
  int changes = 0;
  target->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  ASSERT_TRUE(target->CanPaste());
  target->PasteFromClipboard(TRect{1, 1, 1, 1});
  grid = std::move(target);
  EXPECT_EQ(Values(), copied);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(grid->Loading());
  EXPECT_FALSE(grid->BulkChange);

  // One undo step takes the whole paste back, the added item too.
  grid->Undo();
  EXPECT_EQ(Values(), "| #|");
}

TEST_F(ClipboardTest, PastedLinesFillOneItemEachAndAddTheMissingOnes) {
  const struct {
    const char* text;
    TPoint start;
    const char* values;
  } cases[] = {
      // Three lines into a one-item list add two items.
      {"a\t1\r\nb\t2\r\nc\t3", TPoint{1, 2}, "a|1.00 b|2.00 c|3.00 #|"},
      // A tab at the start of a line is ignored; LF alone breaks lines too.
      {"a\t1\n\tb\t2", TPoint{1, 2}, "a|1.00 b|2.00 #|"},
      // An empty line leaves the list: the next value goes to the total.
      {"a\t1\r\n\r\n7", TPoint{1, 2}, "a|1.00 #|7.00"},
      // Captions and "x" are skipped with their tabs: the value after them
      // takes the cell they stand in front of.
      {" Наименование\t Сумма\r\nx\t5", TPoint{1, 1}, "5| #|"},
      // More values in a line than cells: the rest is dropped.
      {"a\t1\t9\t9", TPoint{1, 2}, "a|1.00 #|"},
  };
  for (const auto& c : cases) {
    SetUp();
    grid->PasteText(c.text, c.start, pmText);
    EXPECT_EQ(Values(), c.values) << c.text;
  }
}

TEST_F(ClipboardTest, PasteTokens) {
  const auto tokens = [](std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (TPasteToken t = NextPasteToken(text, pos); t.Kind != ptEnd; t = NextPasteToken(text, pos)) {
      static const char* const kinds[] = {"", "T", "L", "C", ""};
      out += t.Kind == ptValue ? "[" + t.Value + "]" : kinds[t.Kind];
    }
    return out;
  };
  EXPECT_EQ(tokens("a\tb\r\nc\n\rd\re\nf"), "[a]T[b]L[c]L[d]L[e]L[f]");
  EXPECT_EQ(tokens("a\r\n\r\nb"), "[a]LL[b]");
  // Captions: skipped with their tabs; a line break reached so is a
  // caption line break.
  EXPECT_EQ(tokens(" cap\t\tb\r\n\xC2\xA0no\r\nx\r\nX\tc"), "[b]LCC[c]");
  EXPECT_EQ(tokens(" cap"), "");
}

TEST_F(ClipboardTest, LongPasteAsksAndCannotBeUndone) {
  // Tabs after the last value take no cell.
  std::string text = "a\t1";
  text.append(kMaxUndoablePaste, '\t');
  int asked = 0;
  unsigned answer = kIdCancel;
  SetMessageHook([&](void*, const std::string& message, const std::string& caption, unsigned flags) {
    ++asked;
    EXPECT_EQ(caption, "Предупреждение");
    EXPECT_EQ(message, "Из-за большого объема данных операция не может быть отменена CTRL/Z. Продолжить?");
    EXPECT_EQ(flags, 0x21u);
    return static_cast<int>(answer);
  });
  grid->PasteText(text, TPoint{1, 2}, pmText);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Values(), "| #|");

  answer = kIdOk;
  grid->PasteText(text, TPoint{1, 2}, pmText);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Cell(3, 2).GetText(), "1.00");
  EXPECT_FALSE(grid->CanUndo());

  // Edits before a long paste that adds items are not taken back over the
  // rows it moved: the undo log starts again after it.
  Fill();
  ASSERT_TRUE(grid->CanUndo());
  std::string rows = "Альфа\t1\r\nБета\t2\r\nГамма\t3\r\nДельта\t4";
  rows.append(kMaxUndoablePaste, '\t');
  grid->PasteText(rows, TPoint{1, 2}, pmText);
  EXPECT_EQ(asked, 3);
  const std::string pasted = Values();
  EXPECT_EQ(pasted, "Альфа|1.00 Бета|2.00 Гамма|3.00 Дельта|4.00 #|");
  EXPECT_FALSE(grid->CanUndo());
  grid->Undo();
  EXPECT_EQ(Values(), pasted);
  SetMessageHook({});
}

TEST_F(ClipboardTest, ClearValuesIsOneStepAndReadOnlyGridsTakeNoPaste) {
  Fill();
  int changes = 0;
  grid->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  grid->ClearValues(TRect{1, 2, 3, 3});
  EXPECT_EQ(Values(), "| | #|");
  EXPECT_EQ(changes, 1);
  grid->Undo();
  EXPECT_EQ(Values(), "Ромашка|10.50 Лютик|-20.00 #|");

  clipboard.SetFormats({{kMimeText, "a"}});
  EXPECT_TRUE(grid->CanPaste());
  grid->ReadOnly = true;
  EXPECT_FALSE(grid->CanPaste());
}

}  // namespace
}  // namespace tarq
