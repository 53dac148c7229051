// Report forms read and written back: every demo form and a form with
// every section survive a load and a save byte for byte (clones of open-axis
// items are not written), the sections land in the grid's lists, and damaged
// forms are refused with the reader's error, leaving the grid as it was.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/xmlerror.h"
#include "repgrid/repdicts.h"
#include "tests/core/scratchfolder.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// A file that cannot be read yields the text "(missing)", so a comparison fails on a readable
// value instead of an empty one.
std::string FileBytes(const std::string& path) { return testing::ReadFile(path).value_or("(missing)"); }

std::string SectionsForm() { return std::string(TARQ_TEST_DATA) + "/repgrid/sections.xmlm"; }

// The whole grid as a form file holds it, with the root's id (the saving
// grid's own) replaced by the one of like, the file it was read from.
std::string SavedLike(TXBRLRepGrid& grid, const std::string& like) {
  // The whole grid, from column 1 row 1 to the last column and row, is saved as a fragment into
  // memory.
  TMemoryStream stream;
  grid.SaveFragment(stream, TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()}, false);
  std::string saved(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  // The attribute is found by ` id="{`. Its length runs from the leading space to the closing
  // quote, which is searched for from the "{" at at+5. For ` id="{X}"` at 0, the closing quote is
  // at 8, so the length is 8+1-0 = 9. Both texts must contain such an attribute.
  const auto idAt = [](const std::string& text) {
    const size_t at = text.find(" id=\"{");
    return std::make_pair(at, text.find('"', at + 5) + 1 - at);
  };
  const auto [at, length] = idAt(saved);
  const auto [likeAt, likeLength] = idAt(like);
  // The saved id is swapped for the file's, so two texts can be compared byte for byte even though
  // each saving grid has its own id.
  return saved.replace(at, length, like.substr(likeAt, likeLength));
}

// The text without the element named and its content (lines of their own).
std::string Without(std::string text, const std::string& element) {
  // The element must be present and written as a bare "<element>" tag. The erase runs from that
  // tag through the end tag and the "\r\n" after it.
  const size_t from = text.find("<" + element + ">");
  const std::string end = "</" + element + ">\r\n";
  return text.erase(from, text.find(end) + end.size() - from);
}

using ReportFormTest = RepGridTest;

TEST_F(ReportFormTest, EveryDemoFormIsWrittenBackAsItWasRead) {
  for (const char* form : {"bal.xmlm", "pnl.xmlm", "rcv.xmlm"}) {
    SCOPED_TRACE(form);
    // A fresh grid for each form keeps the previous form's state out of what is saved.
    TXBRLRepGrid fresh;
    fresh.LoadFromXMLFile(DemoForm(form));
    const std::string file = FileBytes(DemoForm(form));
    EXPECT_EQ(SavedLike(fresh, file), file);
  }
}

TEST_F(ReportFormTest, AFormInWorkModeIsWrittenWithoutItsDataAndClones) {
  // The same form in work mode as it was loaded: work mode writes the rows'
  // measured heights, but nothing of the data.
  TXBRLRepGrid untouched;
  untouched.LoadFromXMLFile(DemoForm("rcv.xmlm"));
  untouched.SetWorkMode(wmWork);
  const std::string file = FileBytes(DemoForm("rcv.xmlm"));
  // Saved from the untouched grid in work mode, this is the expected text for the grid that gets
  // data and a clone below.
  const std::string expected = SavedLike(untouched, file);
  // Period types are the form's also in work mode.
  EXPECT_NE(expected.find("<cell row=\"4\" col=\"1\" style=\"3\" pt=\"duration\"/>"), std::string::npos) << expected;

  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  Cell(2, 5).SetText("7701234567");
  Cell(3, 5).SetText("125");
  // A second item of the counterparty axis.
  grid->DuplicateRows(6, 5, 5, 0);
  grid->RepRow(6)->SetOid("2");
  ASSERT_EQ(grid->GetMaxRow(), 7);
  // Equal to the untouched save: neither the entered values nor the cloned row reach the form
  // file.
  EXPECT_EQ(SavedLike(*grid, file), expected);
}

TEST_F(ReportFormTest, ReadsEverySectionIntoTheGrid) {
  Load("bal.xmlm");
  // The form must already have lists, so that the replacement by the new section can be seen.
  ASSERT_GT(grid->GetLists().Count(), 0);
  grid->LoadFromXMLFile(SectionsForm());

  // A new lists section replaces the lists of the form before.
  EXPECT_EQ(grid->GetLists().Text(),
            "[OKV]\r\n643=Российский рубль=RUB\r\n840=Доллар США=USD\r\n[YN]\r\n1\r\n0=Нет & не было\r\n");
  // ListIndex maps a list id to its items keyed by code. The value is the part after the first
  // "=": "Российский рубль" for "643=Российский рубль=RUB". An item without "=" ("1") maps to
  // itself.
  THashTree* okv = grid->ListIndex.FindNode("OKV")->GetChildren();
  EXPECT_EQ(okv->GetValue("643"), "Российский рубль");
  EXPECT_EQ(okv->GetValue("840"), "Доллар США");
  THashTree* yesNo = grid->ListIndex.FindNode("YN")->GetChildren();
  EXPECT_EQ(yesNo->GetValue("1"), "1");
  EXPECT_EQ(yesNo->GetValue("0"), "Нет & не было");

  TXBRLRepDictionaries& dicts = grid->Dictionaries();
  ASSERT_EQ(dicts.Count(), 2);
  EXPECT_EQ(dicts.Items(0).name, "Контрагенты");
  EXPECT_EQ(dicts.Items(0).filename, "dicts/counterparties.dic");
  EXPECT_EQ(dicts.Items(0).key1ref, "dem:CounterpartyAxis");
  EXPECT_EQ(dicts.Items(1).key2ref, "k2");
  EXPECT_EQ(dicts.Items(1).key3ref, "k3");
  // The second dictionary has no name attribute and reads with an empty name.
  EXPECT_TRUE(dicts.Items(1).name.empty());

  EXPECT_EQ(grid->Attributes.Text(), "xbrlRole=Расшифровка дебиторской задолженности\r\nrc=1\r\n");
  // LoadedRole takes the xbrlRole attribute.
  EXPECT_EQ(grid->LoadedRole, "Расшифровка дебиторской задолженности");
  EXPECT_EQ(grid->typedDomains.Text(), "dem:CounterpartyAxis=dem:CounterpartyName\r\n");
  EXPECT_EQ(grid->dimDefaults.Text(), "dem:CurrencyAxis=dem:RUB\r\n");

  // Per dest and assertion the items; a dependency without dest is dropped.
  ASSERT_EQ(grid->Dependencies.Count(), 1);
  THashTree* bal = grid->Dependencies.FindNode("BAL")->GetChildren();
  EXPECT_EQ(bal->FindNode("DEM_RCV_TOTAL")->GetStrings()->Text(), "dem:Receivables\r\ndem:ReceivableAmount\r\n");
  EXPECT_EQ(bal->FindNode("DEM_BAL_ASSETS")->GetStrings()->Text(), "dem:Receivables\r\n");
}

TEST_F(ReportFormTest, WritesEverySectionBackButTheDependencies) {
  grid->LoadFromXMLFile(SectionsForm());
  const std::string file = FileBytes(SectionsForm());
  const std::string saved = SavedLike(*grid, file);
  // The saved form equals the file with its dependencies section cut out; everything else survives
  // byte for byte.
  EXPECT_EQ(saved, Without(file, "dependencies"));

  // What it wrote reads back to the same.
  TXBRLRepGrid again;
  // The saved bytes are converted from code page 1251 to UTF-8 before they are parsed again as a
  // string.
  again.LoadFromXMLString(Cp1251ToUtf8(saved));
  EXPECT_EQ(SavedLike(again, file), saved);
  // Because the dependencies were not written, the reread grid has none.
  EXPECT_EQ(again.Dependencies.Count(), 0);
}

TEST_F(ReportFormTest, EmptySectionsAndEmptyDictionariesAreNotWritten) {
  const std::string form =
      "<fastgrid from_col=\"1\" to_col=\"1\" from_row=\"1\" to_row=\"1\"><cells/>"
      "<lists>\r\n</lists><dicts><dict/></dicts><attributes/><typedDomains></typedDomains>"
      "<dimensionDefaults/></fastgrid>";
  // An empty lists section yields no lists. An empty dict element still counts as one dictionary,
  // but neither is written back.
  grid->LoadFromXMLString(form);
  EXPECT_EQ(grid->GetLists().Count(), 0);
  EXPECT_EQ(grid->Dictionaries().Count(), 1);
  TMemoryStream stream;
  grid->SaveFragment(stream, TRect{1, 1, 1, 1}, false);
  const std::string saved = Cp1251ToUtf8(std::string(static_cast<const char*>(stream.Memory()),
                                                     static_cast<size_t>(stream.Size())));
  for (const char* section : {"<lists", "<dicts", "<dict ", "<attributes", "<typedDomains", "<dimensionDefaults"})
    EXPECT_EQ(saved.find(section), std::string::npos) << section << "\n" << saved;
}

TEST_F(ReportFormTest, AFragmentCarriesNoDictionaries) {
  grid->LoadFromXMLFile(SectionsForm());
  TMemoryStream stream;
  // A range of 2 by 2 cells, smaller than the grid, leaves out the dicts and lists sections that
  // the whole-grid save in the round-trip tests writes.
  grid->SaveFragment(stream, TRect{1, 1, 2, 2}, false);
  const std::string part(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  EXPECT_EQ(part.find("<dicts>"), std::string::npos);
  EXPECT_EQ(part.find("<lists>"), std::string::npos);
}

TEST_F(ReportFormTest, ClearForgetsTheDictionaries) {
  grid->LoadFromXMLFile(SectionsForm());
  grid->Clear();
  EXPECT_EQ(grid->Dictionaries().Count(), 0);
}

TEST(ReportDictionariesTest, AddDeleteAndWrite) {
  TXBRLRepDictionaries dicts;
  // Add returns a reference to the new entry, which is filled in place.
  dicts.Add().name = "a";
  dicts.Add();
  TXBRLRepDictionary& third = dicts.Add();
  third.key3ref = "x<y";
  third.filename = "f";
  // Deleting entry 0 removes "a" and leaves the empty entry and "f" at indices 0 and 1. An index
  // outside 0..Count-1, such as 2 or -1, throws.
  dicts.Delete(0);
  ASSERT_EQ(dicts.Count(), 2);
  EXPECT_EQ(dicts.Items(1).filename, "f");
  EXPECT_THROW(dicts.Items(2), Exception);
  EXPECT_THROW(dicts.Delete(-1), Exception);
  TMemoryStream stream;
  dicts.WriteXML(stream);
  // The empty entry is not written, only attributes with a value appear, and "<" in a value is
  // escaped as "&lt;".
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
            "<dicts>\r\n<dict filename=\"f\" key3ref=\"x&lt;y\"/>\r\n</dicts>\r\n");
  dicts.Clear();
  TMemoryStream empty;
  dicts.WriteXML(empty);
  // With no entries not even the dicts element is written, so the stream stays empty.
  EXPECT_EQ(empty.Size(), 0);
}

// A small form whose style, cell or section part is replaced by the case's.
std::string SmallForm(const std::string& styles, const std::string& cells, const std::string& after = "") {
  // The root declares a 2 by 2 grid, so the cases can put cells or spans just outside it.
  return "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"2\"><styles>" + styles +
         "</styles><cells>" + cells + "</cells>" + after + "</fastgrid>";
}

TEST_F(ReportFormTest, ADamagedFormIsRefusedAndTheGridKeepsItsForm) {
  struct Case {
    const char* what;
    std::string form;
    const char* message;  // part of the error, when the reader gives one of its own
  };
  const Case cases[] = {
      {"item type beyond the known", SmallForm("<style id=\"1\" itype=\"15\"/>", ""), "itype=\"15\""},
      {"negative item type", SmallForm("<style id=\"1\" itype=\"-1\"/>", ""), "itype=\"-1\""},
      {"item type that would wrap in a byte", SmallForm("<style id=\"1\" itype=\"258\"/>", ""), "itype=\"258\""},
      {"decimals too many", SmallForm("<style id=\"1\" itype=\"3\" decimals=\"21\"/>", ""), "decimals=\"21\""},
      {"decimals far negative", SmallForm("<style id=\"1\" decimals=\"-2147483648\"/>", ""), "decimals=\"-2147483648\""},
      {"cell below the grid", SmallForm("", "<cell row=\"3\" col=\"1\" concept=\"a\"/>"), "row 3"},
      {"cell spanning out", SmallForm("", "<cell row=\"1\" col=\"2\" colspan=\"2\"/>"), "colspan"},
      {"style that is not there", SmallForm("<style id=\"1\"/>", "<cell row=\"1\" col=\"1\" style=\"2\"/>"), "style"},
      {"root of another document", "<grid><cells/></grid>", "<grid>"},
      {"list cut short", SmallForm("", "", "<lists><list id=\"a\"><item>x</list></lists>"), nullptr},
      {"dependency never closed", SmallForm("", "", "<dependencies><dependency dest=\"a\">x</dependencies>"), nullptr},
      {"section after the root", SmallForm("", "") + "<attributes/>", nullptr},
  };
  // Refused with the pattern library's own error.
  const std::string badPattern = SmallForm("<style id=\"1\" itype=\"1\"/>",
                                      "<cell row=\"1\" col=\"1\" style=\"1\" concept=\"a\" pattern=\"(\\d\"/>");
  // A real form is loaded first, so that each refused load can be checked against it.
  Load("bal.xmlm");
  const std::string file = FileBytes(DemoForm("bal.xmlm"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Each case must throw EXmlError. A different exception escapes the loop and fails the test,
      // and a load that succeeds is reported as a failure.
      grid->LoadFromXMLString(c.form);
      ADD_FAILURE() << "accepted";
    } catch (const EXmlError& error) {
      // Cases with a null message are refused by the XML reader's own error, whose text is not
      // checked.
      if (c.message) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      }
    }
    // After every refusal the grid still saves exactly as the form file and keeps its role
    // attribute, so nothing of the bad form was applied.
    EXPECT_EQ(SavedLike(*grid, file), file);
    EXPECT_EQ(grid->Attributes.Values("xbrlRole"), "Бухгалтерский баланс");
  }
  // The bad regular expression is refused through Exception, which need not be an EXmlError, and
  // the grid is again left as it was.
  EXPECT_THROW(grid->LoadFromXMLString(badPattern), Exception);
  EXPECT_EQ(SavedLike(*grid, file), file);
}

TEST_F(ReportFormTest, StylesInASectionAreNotTheFormsStyles) {
  // Only the styles of the styles section describe cells.
  grid->LoadFromXMLString(SmallForm("", "", "<attributes><style itype=\"99\">s</style></attributes>"));
  EXPECT_EQ(grid->Attributes.Values("style"), "s");
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

TEST_F(ReportFormTest, WhatACellAndItsStyleWriteOfThemselves) {
  // Column 5's nodeId is one the grid would number itself, and cell 4 has the unknown period type
  // "bogus".
  grid->LoadFromXMLString(
      "<fastgrid from_col=\"1\" to_col=\"5\" from_row=\"1\" to_row=\"1\">"
      "<cols><col id=\"4\" nodeId=\"n4\"/><col id=\"5\" nodeId=\"x_auto_node_id_5\"/></cols><styles>"
      "<style id=\"1\" itype=\"3\" decimals=\"2\"/>"
      "<style id=\"2\" itype=\"3\" decimals=\"2\" format=\"0.0\"/>"
      "<style id=\"3\" itype=\"1\"/>"
      "</styles><cells>"
      "<cell row=\"1\" col=\"1\" style=\"1\" concept=\"c\" dict_map=\"@;*\">12.5</cell>"
      "<cell row=\"1\" col=\"2\" style=\"3\" concept=\"c\" pt=\"instant\">&#160;lead</cell>"
      "<cell row=\"1\" col=\"3\" concept=\"c\" list=\"L\" pt=\"instant\">caption</cell>"
      "<cell row=\"1\" col=\"4\" style=\"2\" dict_map=\"@\" pt=\"bogus\"/>"
      "</cells></fastgrid>");
  // The leading &#160; is kept in the text that is read.
  ASSERT_EQ(Cell(2, 1).GetText(), " lead");
  TMemoryStream stream;
  grid->SaveFragment(stream, TRect{1, 1, 5, 1}, false);
  // The saved bytes are in code page 1251, so they are converted before being searched with UTF-8
  // literals.
  const std::string saved =
      Cp1251ToUtf8(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  struct Case {
    const char* what;
    const char* line;
  } cases[] = {
      {"format left at its default", "itype=\"3\" decimals=\"2\"/>\r\n"},
      {"a format of its own", "itype=\"3\" format=\"0.0\" decimals=\"2\"/>\r\n"},
      {"a number is data; no pt reads duration",
       "<cell row=\"1\" col=\"1\" style=\"1\" concept=\"c\" pt=\"duration\"/>\r\n"},
      {"a leading blank survives", " concept=\"c\" pt=\"instant\">&#160;lead</cell>\r\n"},
      {"a caption carries no report attributes", "<cell row=\"1\" col=\"3\">caption</cell>\r\n"},
      {"the designer's map and any pt but instant", " dict_map=\"@\" pt=\"duration\"/>\r\n"},
  };
  // Each case only has to appear somewhere in the saved text. The note in each case names what its
  // line shows: a format left at its default is omitted, a number cell writes no text and gets pt
  // "duration", and a caption cell loses its concept, list and pt.
  for (const Case& c : cases) EXPECT_NE(saved.find(c.line), std::string::npos) << c.what << "\n" << saved;
  // Node ids the grid numbers itself are not the form's.
  EXPECT_NE(saved.find("<col id=\"4\" nodeId=\"n4\"/>"), std::string::npos) << saved;
  // The nodeId "x_auto_node_id_5" is not written, while "n4" is kept.
  EXPECT_EQ(saved.find("auto_node_id_"), std::string::npos) << saved;
}

}  // namespace
}  // namespace tarq
