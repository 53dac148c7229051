// The code dictionary in the registry and behind a report cell's button
// editor, with a stand-in for the editor window.
#include "dicts/tarqcoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "grid/screencanvas.h"
#include "grid/typededitors.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "tests/dicts/dictfolder.h"
#include "tests/grid/fakeviewport.h"
#include "tests/grid/reportgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

using testing::kDictFolder;


// Runs Choose when shown and closes with Ok; records what the model showed.
class TStubEditor : public ICodeEditorUi {
 public:
  void BlockEnded(TBlock&) override { ++blocksPlaced; }
  void BlockRefreshed(TBlock&, const std::u32string& code) override { shownCode = U32ToUtf8(code); }
  void BlocksCleared() override { blocksPlaced = 0; }
  void SetCaption(const std::string& value) override { caption = value; }
  bool Execute() override {
    codeOnOpen = shownCode;
    if (Choose) Choose();
    return Ok;
  }

  std::function<void()> Choose;
  bool Ok = true;
  int blocksPlaced = 0;
  std::string caption, shownCode, codeOnOpen;
};

class CodeDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDictionaryRegistry();
    auto stub = std::make_unique<TStubEditor>();
    editor = stub.get();
    dict = std::make_unique<TTarqCoder>(std::move(stub));
    dict->BeginInit();
    dict->SetCoderId("ОперКод");
    dict->SetFilePlace(kDictFolder);
    dict->SetFileName("operation.code");
    dict->EndInit();
  }
  void TearDown() override {
    dict.reset();
    FreeDictionaryRegistry();
  }
  // Chooses the option with value in parameter index of block as the
  // window does.
  void Choose(size_t block, size_t index, const std::string& value) {
    TParam& param = *dict->Coder().Blocks[block]->Params[index];
    for (auto& option : param.Options)
      if (option->Value == Utf8ToU32(value)) {
        param.Value = option->Value;
        param.Choose(*option);
        dict->Coder().Rebuild();
        return;
      }
    ADD_FAILURE() << "no option " << value;
  }

  TStubEditor* editor = nullptr;
  std::unique_ptr<TTarqCoder> dict;
};

TEST_F(CodeDictionary, ChecksValuesAndGivesTheValueAsItsOneField) {
  EXPECT_EQ(editor->blocksPlaced, 2);
  std::shared_ptr<IFastDictionary> found;
  ASSERT_TRUE(FindDictionary("опеРКОД", found));
  TStringList fields;
  EXPECT_TRUE(found->CheckValue("ОперКод", 1, true, fields, "1022К"));
  ASSERT_EQ(fields.Count(), 1);
  EXPECT_EQ(fields[0], "1022К");
  fields.Clear();
  for (const char* bad : {"10200", "1022", "1022К0"}) {
    EXPECT_FALSE(found->CheckValue("ОперКод", 1, true, fields, bad)) << bad;
    EXPECT_EQ(fields.Count(), 0) << bad;
  }
  // An empty cell passes unchecked; with Verify off everything passes and
  // no field is given.
  EXPECT_TRUE(found->CheckValue("ОперКод", 1, true, fields, ""));
  dict->Verify = false;
  EXPECT_TRUE(found->CheckValue("ОперКод", 1, true, fields, "zzz"));
  EXPECT_EQ(fields.Count(), 0);
}

TEST_F(CodeDictionary, SelectsThroughTheEditorAndKeepsTheCaption) {
  editor->Choose = [&] { Choose(0, 2, "2"); };
  std::string key = "10210";
  EXPECT_TRUE(dict->SelectValue("ОперКод", 1, "Код операции", key));
  EXPECT_EQ(editor->codeOnOpen, "10210");
  EXPECT_EQ(key, "10220");
  EXPECT_EQ(editor->caption, "Код операции");
  // Cancel leaves the key; an empty caption keeps the one set before.
  editor->Ok = false;
  EXPECT_FALSE(dict->SelectValue("ОперКод", 1, "", key));
  EXPECT_EQ(key, "10220");
  EXPECT_EQ(editor->caption, "Код операции");
}

TEST_F(CodeDictionary, FollowsItsIdentifierAndFileAndLeavesTheRegistryWhenFreed) {
  std::shared_ptr<IFastDictionary> found;
  dict->SetCoderId("Другой");
  EXPECT_FALSE(FindDictionary("ОперКод", found));
  ASSERT_TRUE(FindDictionary("Другой", found));
  // A file that is not there leaves only the length check.
  dict->SetFileName("missing.code");
  EXPECT_TRUE(dict->Coder().Blocks.empty());
  TStringList fields;
  EXPECT_TRUE(found->CheckValue("Другой", 1, true, fields, "abcde"));
  EXPECT_FALSE(found->CheckValue("Другой", 1, true, fields, "abcd"));
  // A broken file raises from the setter.
  EXPECT_THROW(dict->SetFileName("broken.code"), Exception);
  // Whoever still holds the dictionary then holds one that accepts nothing.
  std::shared_ptr<IFastDictionary> held = found;
  dict.reset();
  EXPECT_FALSE(FindDictionary("Другой", found));
  EXPECT_FALSE(held->CheckValue("Другой", 1, true, fields, "abcde"));
}

// A report cell whose button editor offers the dictionary: the value is
// composed in the editor, written to the cell and then checked.
TEST_F(CodeDictionary, ComposesAndVerifiesAGridCell) {
  SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
  TFakeViewport viewport{800, 600};
  TTestRepGrid grid;
  grid.SetViewport(&viewport);
  std::shared_ptr<IFastDictionary> found;
  ASSERT_TRUE(FindDictionary("ОперКод", found));
  grid.Dictionaries["ОперКод"] = found;
  TTestRepRange& cell = grid.Cell(2, 2);
  cell.List = "ОперКод";
  cell.ListCap = "Код операции";
  cell.DictMap = "@";
  cell.SetText("10100");

  grid.MakeEditor = [](int, int) { return std::make_unique<TFastBtnEditor>(); };
  grid.SetCursorCell(TPoint{2, 2});
  grid.ShowEditor(2, 2);
  auto* button = dynamic_cast<TFastBtnEditor*>(grid.GetEditor());
  ASSERT_NE(button, nullptr);
  editor->Choose = [&] {
    Choose(0, 0, "2");
    Choose(0, 1, "02");
    Choose(0, 2, "1");
  };
  button->ClickButton();
  EXPECT_EQ(editor->codeOnOpen, "10100");
  EXPECT_EQ(editor->caption, "Код операции");
  grid.HideEditor();
  EXPECT_EQ(cell.GetText(), "20210");
  TStringList fields;
  EXPECT_TRUE(found->CheckValue(cell.List, 1, true, fields, cell.GetText()));

  // A value typed over it that the description refuses.
  cell.SetText("20220");
  EXPECT_FALSE(found->CheckValue(cell.List, 1, true, fields, cell.GetText()));
  grid.SetViewport(nullptr);
  SetScreenCanvasMaker(nullptr);
}

}  // namespace
}  // namespace tarq
