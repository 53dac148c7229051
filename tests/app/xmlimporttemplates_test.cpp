/*
 * Tests loading of XML import options, the template tree built from them and the template editor,
 * all against TFakePlace, an in-memory place that records every write instead of applying it.
 * LoadXMLImportOptions picks disk, storage or a merge of both from ConfiguratorMode and
 * OnLockServer. BuildXMLImportTemplates turns the options document into a THashTree whose nodes
 * are keyed by kind and source. TAdjustXMLImportFrm is filled from a menu with Prepare, moves
 * between models with Change and writes every model with Store. The editor tests hook message
 * boxes so errors are collected in messages_ instead of shown, and restore the earlier hook in
 * TearDown.
 */
#include "app/import/xmlimporttemplates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/hashtree.h"
#include "core/programfile.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"
#include "xmls/xmltreelist.h"
#include "tests/platform/answershapes.h"

namespace tarq {
namespace {

// The options file kept in memory: on disk, in storage, or neither.
class TFakePlace : public IXMLImportOptionsPlace {
 public:
  // ConfiguratorMode and OnLockServer return these two flags as they stand; each case sets them to
  // choose which source LoadXMLImportOptions reads.
  bool Configurator = false;
  bool LockServer = false;
  bool HasDisk = false;
  std::string Disk;
  std::string Storage;
  std::vector<std::string> DiskWrites, StorageWrites;

  bool ConfiguratorMode() const override { return Configurator; }
  bool OnLockServer() const override { return LockServer; }
  // With HasDisk false, text is left untouched and false is returned; with HasDisk true an empty
  // Disk still counts as a file that exists.
  bool ReadDisk(std::string& text) override {
    if (HasDisk) text = Disk;
    return HasDisk;
  }
  std::string ReadStorage() override { return Storage; }
  // Writes are only recorded: Disk and Storage keep their old text, so a read later in the same
  // test still sees the original contents.
  void WriteDisk(const std::string& text) override { DiskWrites.push_back(text); }
  void WriteStorage(const std::string& text) override { StorageWrites.push_back(text); }
};

// Wraps model elements in the declaration, a CRLF and the options root, e.g. Options("<model
// id=\"B\"/>") gives the declaration, "\r\n<options><model id=\"B\"/></options>".
std::string Options(const std::string& models) {
  return std::string(kXMLImportDeclaration) + "\r\n<options>" + models + "</options>";
}

// Model ids in document order; an empty list means the root holds no model element.
std::vector<std::string> ModelIds(const TXmlDocument& options) {
  std::vector<std::string> ids;
  for (const TXmlNode& model : options.SelectNodes("/options/model")) ids.push_back(model.GetAttribute("id"));
  return ids;
}

TEST(XMLImportOptions, ReadFromDiskStorageOrNothing) {
  const std::string a = "<model id=\"A\"><form id=\"1\"/></model>";
  const std::string b = "<model id=\"B\"/>";
  const std::string a2 = "<model id=\"A\"><form id=\"2\"/></model>";
  struct Case {
    const char* Name;
    bool Configurator, LockServer, HasDisk;
    std::string Disk, Storage;
    std::vector<std::string> Ids;
    std::string FirstForm;
  };
  // The rows trace the choice: with a disk file, disk wins even on a lock server; without one, a
  // lock server reads storage; a local place never reads storage and gets an empty root; the
  // configurator takes disk A and B, then storage's A (form 2) replaces A in place and C is
  // appended, giving A, B, C with first form "2".
  const Case cases[] = {
      {"disk", false, true, true, Options(a), Options(b), {"A"}, "1"},
      {"storage of a lock server", false, true, false, "", Options(b), {"B"}, ""},
      {"storage of a local place is not read", false, false, false, "", Options(b), {}, ""},
      {"configurator: storage merged over disk", true, false, true, Options(a + b), Options(a2 + "<model id=\"C\"/>"),
       {"A", "B", "C"}, "2"},
  };
  for (const Case& c : cases) {
    TFakePlace place;
    place.Configurator = c.Configurator;
    place.LockServer = c.LockServer;
    place.HasDisk = c.HasDisk;
    place.Disk = c.Disk;
    place.Storage = c.Storage;
    const TXmlDocument options = LoadXMLImportOptions(place);
    EXPECT_EQ(ModelIds(options), c.Ids) << c.Name;
    // Even the case that finds nothing must yield a document with an options root, so this is
    // asserted for every row.
    ASSERT_TRUE(options.DocumentElement()) << c.Name;
    EXPECT_EQ(options.DocumentElement().Name(), "options") << c.Name;
    if (!c.FirstForm.empty()) {
      EXPECT_EQ(options.SelectSingleNode("/options/model/form").GetAttribute("id"), c.FirstForm) << c.Name;
    }
  }
}

// Damaged templates are no templates: the import that would load nothing
// with them is refused, naming the file.
TEST(XMLImportOptions, ADamagedFileIsRefusedByItsName) {
  // One text is cut off inside an element and one is only blanks; both must be refused with the
  // damaged-file message, whose quoted file name is empty for this fake place.
  for (const char* text : {"<options><model", "   "}) {
    TFakePlace place;
    place.HasDisk = true;
    place.Disk = text;
    try {
      LoadXMLImportOptions(place);
      ADD_FAILURE() << "read: " << text;
    } catch (const EFormatError& error) {
      EXPECT_EQ(error.Message().rfind("Файл шаблонов импорта XML \"\" не может быть прочитан: файл поврежден: ", 0), 0u)
          << error.Message();
    }
  }
}

// A lock-server place's options come from outside: a document type, or an
// element wider than an answer may hold, is refused there, naming the file
// and saying why, while a local place's own file is read as it stands.
TEST(XMLImportOptions, OptionsOfALockServerAreReadAsAnAnswer) {
  // One element with one attribute more than TXmlPushParser::kMaxAttributes, just past the width a
  // lock-server read accepts.
  const std::string wide = test::ElementOfAttributes(TXmlPushParser::kMaxAttributes + 1);
  // The first text declares an entity in a document type, the second carries the over-wide
  // element; each is tried once as a lock-server file and once as a local one.
  const std::string texts[] = {
      "<!DOCTYPE options [<!ENTITY e \"x\">]><options><model id=\"A\" x=\"&e;&e;\"/></options>",
      "<options><model id=\"A\"/>" + wide + "</options>",
  };
  for (const std::string& text : texts) {
    for (bool lockServer : {true, false}) {
      SCOPED_TRACE(text.substr(0, 20) + (lockServer ? " lock server" : " local"));
      TFakePlace place;
      place.LockServer = lockServer;
      place.HasDisk = true;
      place.Disk = text;
      if (lockServer) {
        try {
          LoadXMLImportOptions(place);
          ADD_FAILURE() << "read";
        } catch (const EFormatError& error) {
          EXPECT_EQ(error.Message().rfind("Файл шаблонов импорта XML \"\" не может быть прочитан: ", 0), 0u)
              << error.Message();
          // Beyond the file name the message must also say the file was not loaded.
          EXPECT_NE(error.Message().find(", он не загружен"), std::string::npos) << error.Message();
        }
      } else {
        // A local place parses both texts and finds model A, so these limits hold only for
        // lock-server reads.
        EXPECT_EQ(ModelIds(LoadXMLImportOptions(place)), std::vector<std::string>{"A"});
      }
    }
  }
}

// The tree the data import follows, node by node.

TEST(XMLImportOptions, TemplateTree) {
  // Both models hold form F1 with table T1, which shows that table keys carry the model id and
  // keep the two apart.
  TXmlDocument options;
  options.LoadXML(Options(
      "<model id=\"BAL\"><form id=\"F1\">"
      "<table id=\"T1\">"
      "<line source=\"10\" id=\"010\"><col source=\"c1\" id=\"3\"/></line>"
      "<line source=\"20\"/>"
      "<line source=\"30\" sourceType=\"col2lineid\"/>"
      "<line source=\"40\" sourceType=\"keycols\"/>"
      "<col source=\"c2\" id=\"4\"/>"
      "<summary source=\"900\"><col source=\"s\" id=\"3\"/></summary>"
      "<taxis source=\"RU\" id=\"dem:CountryAxis\" sourceType=\"fixed\">"
      "<line source=\"50\" id=\"050\"/><col source=\"c3\" id=\"5\"/></taxis>"
      "<keycol source=\"k\" id=\"2\"/>"
      "</table>"
      "<table id=\"T2\" source=\"L\" sourceType=\"table2list\"/>"
      "<markedtable id=\"M\"><taxis source=\"inn\" id=\"dem:CounterpartyAxis\" sourceType=\"xml_param_name\"/>"
      "</markedtable>"
      "</form></model>"
      "<model id=\"PNL\"><form id=\"F1\"><table id=\"T1\"/></form></model>"));
  THashTree tree;
  // Models become top-level nodes found by id; forms are keyed "form#id", tables "table#id#model"
  // or "table#id#source#model" when a source is given, markedtables "table#id", and lines, cols,
  // summaries, taxis and keycols by kind and source.
  BuildXMLImportTemplates(options, tree);
  // On a missing node child fails the test but returns null instead of stopping, so chained
  // lookups go on; a null parent yields null with no second failure.
  auto child = [](THashNode* node, const std::string& name) -> THashNode* {
    if (node == nullptr) return nullptr;
    THashNode* found = node->GetChildren()->FindNode(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  auto value = [](THashNode* node, const std::string& name) {
    return node != nullptr ? node->GetChildren()->GetValue(name) : std::string("<none>");
  };
  THashNode* form = child(tree.FindNode("BAL"), "form#F1");
  THashNode* table = child(form, "table#T1#BAL");
  EXPECT_EQ(value(child(table, "line#10"), "id"), "010");
  EXPECT_EQ(value(child(child(table, "line#10"), "col#c1"), "id"), "3");
  EXPECT_EQ(value(child(table, "line#20"), "id"), "20");  // the source stands in
  EXPECT_EQ(value(child(table, "line#30"), "id"), "30");
  EXPECT_EQ(value(child(table, "line#30"), "srcType"), "col2lineid");
  EXPECT_EQ(value(child(table, "line#40"), "id"), "");
  EXPECT_EQ(value(child(table, "col#c2"), "id"), "4");
  EXPECT_EQ(value(child(child(table, "summary#900"), "col#s"), "id"), "3");
  THashNode* taxis = child(table, "taxis#RU");
  EXPECT_EQ(value(taxis, "srcType"), "fixed");
  // A line nested in a taxis records the taxis source as taxisValue, while a nested col is entered
  // under the table itself and carries the taxis id as taxisName.
  EXPECT_EQ(value(child(taxis, "line#50"), "taxisValue"), "RU");
  EXPECT_EQ(value(child(table, "col#c3"), "taxisName"), "dem:CountryAxis");
  EXPECT_EQ(value(child(table, "keycol#k"), "taxisName"), "");  // after the taxis ended
  EXPECT_EQ(value(child(form, "table#T2#L#BAL"), "srcType"), "table2list");
  EXPECT_EQ(value(child(child(form, "table#M"), "taxis#inn"), "srcType"), "xml_param_name");
  // Only presence is checked: the PNL table is found under its own model key.
  child(child(tree.FindNode("PNL"), "form#F1"), "table#T1#PNL");
}

class TemplateEditorTest : public ::testing::Test {
 protected:
  // The menu has one form FIN with two pages; only BAL names an xmlm_import file, which gives it
  // an import twin in the tree.
  void SetUp() override {
    menu_.LoadXML(
        "<set><menu><item caption=\"Отчетность\">"
        "<form key=\"FIN\" caption=\"Бухгалтерская отчетность\">"
        "<page key=\"BAL\" xmlm=\"forms/bal.xmlm\" xmlm_import=\"forms/bal_imp.xmlm\" caption=\"Баланс\"/>"
        "<page key=\"0710002.2\" xmlm=\"forms/pnl.xmlm\" caption=\"Прибыль\"/>"
        "</form></item></menu></set>");
    // Each message is recorded as "caption: text" and answered with kIdOk, so no dialog opens;
    // previous_ keeps the hook that was in force.
    previous_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + ": " + text);
      return kIdOk;
    });
  }
  void TearDown() override { SetMessageHook(previous_); }

  // Walks the whole tree in GetNext order and returns the first node whose element has this key,
  // or null.
  TVXMLTreeNode* Find(TVXMLTreeList& tree, const std::string& key) {
    for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
      if (node->Element && node->Element.GetAttribute("key") == key) return node;
    return nullptr;
  }

  TXmlDocument menu_;
  TMessageHook previous_;
  std::vector<std::string> messages_;
};

TEST_F(TemplateEditorTest, EditsModelByModelAndStoresThemAll) {
  TFakePlace place;
  place.HasDisk = true;
  place.Disk = Options("<model id=\"BAL\"><form id=\"local\"/></model>");
  place.Storage = Options("<model id=\"OLD\"><form id=\"x\"/></model>");
  TVXMLTreeList tree;
  TAdjustXMLImportFrm editor(tree, place);
  editor.Prepare(menu_.DocumentElement());
  // The import twin comes first.
  ASSERT_NE(Find(tree, "BAL_imp"), nullptr);
  // BAL_imp must be the sibling right before BAL.
  EXPECT_EQ(Find(tree, "BAL_imp")->GetNextSibling(), Find(tree, "BAL"));

  // No copy in storage: the local one is shown.
  ASSERT_TRUE(editor.Change(Find(tree, "BAL")));
  EXPECT_TRUE(editor.TextEnabled);
  EXPECT_NE(editor.Text.find("<form id=\"local\""), std::string::npos) << editor.Text;
  // The edit lives only in editor.Text until Change moves to another node and takes it.
  editor.Text = "<model id=\"BAL\"><form id=\"edited\"/></model>";
  // A model that no copy holds: the skeleton, form and table from its key.
  ASSERT_TRUE(editor.Change(Find(tree, "0710002.2")));
  // The key is split at its dot: "0710002.2" gives form "0710002" and table "2", in CRLF-ended,
  // tab-indented lines.
  EXPECT_EQ(editor.Text, TAdjustXMLImportFrm::Skeleton("0710002.2"));
  EXPECT_EQ(editor.Text,
            "<model id=\"0710002.2\">\r\n\t<form id=\"0710002\">\r\n\t\t<table id=\"2\">\r\n\t\t</table>\r\n"
            "\t</form>\r\n</model>\r\n");
  // A text that does not parse keeps the model.
  editor.Text = "<model id=\"0710002.2\"><form>";
  // A text that does not parse makes Change return false, stay on 0710002.2 and show one message
  // captioned "Ошибка".
  EXPECT_FALSE(editor.Change(Find(tree, "FIN")));
  EXPECT_EQ(editor.Key(), "0710002.2");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Ошибка: ", 0), 0u);
  // A text that parses, so the next Change can leave the model.
  editor.Text = "<model id=\"0710002.2\"><form id=\"P\"/></model>";
  // A form without a form file of its own: nothing to edit.
  ASSERT_TRUE(editor.Change(Find(tree, "FIN")));
  // FIN names no xmlm file, so the text is disabled and emptied.
  EXPECT_FALSE(editor.TextEnabled);
  EXPECT_EQ(editor.Text, "");
  // Back to the edited model: the edited copy wins over the local one.
  ASSERT_TRUE(editor.Change(Find(tree, "BAL")));
  EXPECT_NE(editor.Text.find("edited"), std::string::npos);

  // A non-configurator place stores once, to storage only: the storage model OLD comes first, then
  // BAL and 0710002.2; the 12 final characters are "\r\n</options>".
  editor.Store();
  ASSERT_EQ(place.StorageWrites.size(), 1u);
  EXPECT_TRUE(place.DiskWrites.empty());
  const std::string& stored = place.StorageWrites[0];
  EXPECT_EQ(stored.rfind(std::string(kXMLImportDeclaration) + "\r\n<options>\r\n<model id=\"OLD\">", 0), 0u) << stored;
  TXmlDocument back;
  ASSERT_TRUE(back.TryLoadXML(stored));
  EXPECT_EQ(ModelIds(back), (std::vector<std::string>{"OLD", "BAL", "0710002.2"}));
  EXPECT_EQ(stored.substr(stored.size() - 12), "\r\n</options>");
}

TEST_F(TemplateEditorTest, ConfiguratorEditsTheFileOnDisk) {
  TFakePlace place;
  place.Configurator = true;
  place.HasDisk = true;
  place.Disk = Options("<model id=\"BAL\"><form id=\"disk\"/></model>");
  place.Storage = Options("<model id=\"BAL\"><form id=\"storage\"/></model>");
  TVXMLTreeList tree;
  TAdjustXMLImportFrm editor(tree, place);
  editor.Prepare(menu_.DocumentElement());
  ASSERT_TRUE(editor.Change(Find(tree, "BAL")));
  // For the configurator the disk copy of BAL wins over the storage copy of the same model, and
  // Store writes only to disk.
  EXPECT_NE(editor.Text.find("disk"), std::string::npos);
  editor.Store();
  ASSERT_EQ(place.DiskWrites.size(), 1u);
  EXPECT_TRUE(place.StorageWrites.empty());
  EXPECT_EQ(place.DiskWrites[0].rfind(std::string(kXMLImportDeclaration) + "\r\n<options>", 0), 0u);
}

// The link opens the guide to the template format that the build puts
// beside the program: a document word processors open, which names every
// kind of source the templates know.
TEST_F(TemplateEditorTest, TheLinkOpensTheGuideBesideTheProgram) {
  // SetProgramFileName returns the former name, which is restored right after the click so later
  // tests see it.
  const std::string previous = SetProgramFileName(TARQ_PROGRAM);
  TFakePlace place;
  TVXMLTreeList tree;
  TAdjustXMLImportFrm editor(tree, place);
  std::vector<std::string> opened;
  // Replaced so the click hands over the path instead of opening the file.
  editor.OpenDocument = [&opened](const std::string& file) { opened.push_back(file); };
  editor.LinkLabel1Click();
  SetProgramFileName(previous);
  ASSERT_EQ(opened, std::vector<std::string>{ExtractFilePath(TARQ_PROGRAM) + "xml-import-guide.doc"});
  std::ifstream file(opened[0], std::ios::binary);
  ASSERT_TRUE(file) << opened[0];
  std::stringstream guide;
  guide << file.rdbuf();
  // The guide is RTF: its text begins with "{\rtf1".
  EXPECT_EQ(guide.str().rfind("{\\rtf1", 0), 0u);
  // Each source type and element kind of the templates must be named somewhere in the guide.
  for (const char* word : {"table2list", "markedtable2table", "col2lineid", "keycols", "fixed", "xml_param_name",
                           "markedtable", "taxis", "summary", "keycol"})
    EXPECT_NE(guide.str().find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tarq
