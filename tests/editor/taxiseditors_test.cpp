/*
 * Tests the taxis dictionary editor's file access and its tree layout. The fixture routes the
 * form's reads and writes through callbacks given to SetTaxisDictsAccess: the reader records the
 * name asked for and hands back the bytes of `stored`, and the writer copies the whole stream into
 * `written`. Read() runs form.Read into a memory stream and returns its bytes as text. A separate
 * test checks the tree's column captions and XPaths, which tab each map column opens, and how cell
 * lists are shown.
 */
#include "editor/dialogs/taxiseditors.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

class TaxisEditorsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reader reports success even when `stored` is empty, which the first test expects to read
    // as empty text.
    SetTaxisDictsAccess({[this](const std::string& name, TStream& stream) {
                           asked = name;
                           stream.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
                           return true;
                         },
                         [this](const std::string&, TStream& stream) {
                           // The buffer is sized from the stream first, so the whole written
                           // content is kept.
                           written.assign(static_cast<size_t>(stream.Size()), '\0');
                           stream.ReadBuffer(written.data(), stream.Size());
                           return true;
                         }});
    form.FileName = "/config/taxisDicts.xml";
  }
  // Clears the callbacks so no later test calls into this destroyed fixture.
  void TearDown() override { SetTaxisDictsAccess({}); }
  std::string Read() {
    TMemoryStream stream;
    form.Read(stream);
    std::string text(static_cast<size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), stream.Size());
    return text;
  }

  TadjustTaxisDictsFrm form;
  std::string stored;
  std::string asked;
  std::string written;
};

TEST_F(TaxisEditorsFile, AMissingFileIsAnEmptyListAndAWrittenOneGoesWhole) {
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(asked, "/config/taxisDicts.xml");
  stored = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root/>";
  EXPECT_EQ(Read(), stored);
  TMemoryStream out;
  out.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  form.Write(out);
  EXPECT_EQ(written, stored);
}

TEST_F(TaxisEditorsFile, ADamagedFileOrAnotherDocumentIsRefusedByName) {
  // An unclosed element, a root other than root, and two raw bytes that are not XML must each
  // throw EFormatError whose message names the file.
  for (const char* text : {"<root><taxisEditor taxis=\"a\"></root>", "<menu/>", "\xff\xfe"}) {
    stored = text;
    try {
      Read();
      // Reached only when Read did not throw.
      ADD_FAILURE() << text;
    } catch (const EFormatError& error) {
      EXPECT_NE(std::string(error.what()).find("/config/taxisDicts.xml"), std::string::npos) << error.what();
    }
  }
}

TEST(TaxisEditors, ColumnsTabsAndCellTexts) {
  TVXMLTreeList tree;
  SetupTaxisEditorsTree(tree);
  // Twelve columns, the last being @map10 under "Колонка 10".
  ASSERT_EQ(tree.Columns.size(), 12u);
  EXPECT_EQ(tree.Columns[0].Caption, "Открытая ось");
  EXPECT_EQ(tree.Columns[1].XPath, "@showInfo");
  EXPECT_EQ(tree.Columns[11].Caption, "Колонка 10");
  EXPECT_EQ(tree.Columns[11].XPath, "@map10");
  EXPECT_EQ(tree.FindTagItem("source")->AddCaption, "Источник данных");
  // A column @mapN opens tab N-1, so @map3 gives 2 and @map10 gives 9, while a column that is not
  // a map gives -1.
  EXPECT_EQ(TaxisEditorTabOfColumn("@map3"), 2);
  EXPECT_EQ(TaxisEditorTabOfColumn("@map10"), 9);
  EXPECT_EQ(TaxisEditorTabOfColumn("@taxis"), -1);
  // Comma-separated values are shown one per line.
  EXPECT_EQ(TaxisEditorCellText("dem:A,dem:B"), "dem:A\ndem:B");
}

}  // namespace
}  // namespace tarq
