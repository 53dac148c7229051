// The models of the group operations on the demo configuration and the
// real runtime: the menu tree with the alternative representations, the
// shared recalculation list "recalculate.xml" (its exact bytes, a missing
// file, a list kept across a stopped run), the order and the unchecking of
// the parts a run works, and what an error of a part leaves.
#include "editor/groups/groupoperations.h"

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xmldom.h"
#include "runtime/facade.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The node of the tree whose element has that key; null when none.
TVXMLTreeNode* NodeOfKey(TVXMLTreeList& tree, const std::string& key) {
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element && node->Element.GetAttribute("key") == key) return node;
  return nullptr;
}

// The keys of the top-level entries, a checked one followed by "+".
Lines Entries(TVXMLTreeList& list) {
  Lines entries;
  for (int i = 0; i < list.TopLevelCount(); ++i) {
    TVXMLTreeNode* entry = list.TopLevel(i);
    entries.push_back(entry->Element.GetAttribute("key") + (entry->CheckState() == TVCheckState::Checked ? "+" : ""));
  }
  return entries;
}

class GroupOperationsEndToEnd : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    recalc_ = std::make_unique<TrecalculateAllFrm>(menu_, list_);
    zeros_ = std::make_unique<TclearZeroNumericsFrm>(zeroMenu_);
    for (TGroupOperationForm* form : std::initializer_list<TGroupOperationForm*>{recalc_.get(), zeros_.get()}) {
      form->SetFacade([this] { return facade_.get(); });
      form->SetOperation([this, form](const std::string& key, const IReportPart::TStatusEvent& status) {
        worked_.push_back(key);
        panels_.push_back(form->Progress.Visible);
        status(nullptr, "работа " + key);
        if (key == failOn_) throw Exception("Ошибка пересчета " + key);
        if (key == stopOn_) form->Stop();
        return key != passOverOn_;
      });
    }
  }
  void TearDown() override {
    recalc_.reset();
    zeros_.reset();
    RegistryEnvironment::TearDown();
  }

  // The list file as the data place holds it.
  std::string StoredList() {
    TMemoryStream stream;
    facade_->GetStream(recalc_->ListFileName(), stream);
    return Bytes(stream);
  }

  // A list of the keys, those followed by "+" checked, as the window keeps it.
  void PutList(const Lines& entries) {
    std::string xml = std::string(kDeclaration) + "<root><recalculate>";
    for (const std::string& entry : entries) {
      const bool checked = entry.back() == '+';
      xml += "<model key=\"" + entry.substr(0, entry.size() - (checked ? 1 : 0)) + "\" description=\"d\"" +
             (checked ? " check=\"1\"" : "") + "/>";
    }
    xml += "</recalculate></root>";
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    ASSERT_TRUE(facade_->PutStream(recalc_->ListFileName(), stream));
  }

  TVXMLTreeList menu_;
  TVXMLTreeList list_;
  TVXMLTreeList zeroMenu_;
  std::unique_ptr<TrecalculateAllFrm> recalc_;
  std::unique_ptr<TclearZeroNumericsFrm> zeros_;
  Lines worked_;
  std::vector<bool> panels_;
  std::string failOn_;
  std::string stopOn_;
  // The part the operation passes over, as one whose models are held.
  std::string passOverOn_;
};

TEST(AlternativeRepresentations, ACopyStandsBeforeEveryFormWithAnAlternativeForm) {
  TXmlDocument document;
  document.LoadXML(
      R"(<menu><item caption="I"><form key="F" xmlm="f.xmlm" xmlm_import="fi.xmlm" caption="Форма">)"
      R"(<page key="P" xmlm="p.xmlm" xmlm_import="pi.xmlm" caption="Лист"/></form>)"
      R"(<form key="G" xmlm="g.xmlm" caption="Другая"/><form key="N" xmlm_import="n.xmlm"/></item></menu>)");
  AddAlternativeRepresentations(document.DocumentElement());
  EXPECT_EQ(document.DocumentElement().Xml(),
            R"(<menu><item caption="I">)"
            R"(<form key="F_imp" xmlm="fi.xmlm" xmlm_import="fi.xmlm" caption="Форма [=]">)"
            R"(<page key="P_imp" xmlm="pi.xmlm" xmlm_import="pi.xmlm" caption="Лист [=]"/>)"
            R"(<page key="P" xmlm="p.xmlm" xmlm_import="pi.xmlm" caption="Лист"/></form>)"
            R"(<form key="F" xmlm="f.xmlm" xmlm_import="fi.xmlm" caption="Форма">)"
            R"(<page key="P_imp" xmlm="pi.xmlm" xmlm_import="pi.xmlm" caption="Лист [=]"/>)"
            R"(<page key="P" xmlm="p.xmlm" xmlm_import="pi.xmlm" caption="Лист"/></form>)"
            R"(<form key="G" xmlm="g.xmlm" caption="Другая"/><form key="N" xmlm_import="n.xmlm"/></item></menu>)");
}

TEST_F(GroupOperationsEndToEnd, AMenuChoiceIsAddedToTheListOnceAndTheFileIsWrittenAsKept) {
  // No list on the data place yet: the window opens with an empty one.
  recalc_->Open();
  EXPECT_EQ(list_.TopLevelCount(), 0);
  ASSERT_NE(NodeOfKey(menu_, "RCV"), nullptr);

  // A form without a form file of its own is no choice; its page is.
  menu_.SetFocusedNode(NodeOfKey(menu_, "FIN"));
  EXPECT_EQ(recalc_->ChosenKey, "");
  menu_.SetFocusedNode(NodeOfKey(menu_, "BAL"));
  EXPECT_EQ(recalc_->ChosenKey, "BAL");
  EXPECT_EQ(recalc_->ChosenPath, "Годовая бухгалтерская отчетность/Бухгалтерская отчетность/Бухгалтерский баланс");
  recalc_->MenuDblClick();
  recalc_->MenuDblClick();
  EXPECT_EQ(Entries(list_), Lines{"BAL"});
  EXPECT_EQ(list_.GetFocusedNode(), list_.TopLevel(0));

  list_.SetCheckState(*list_.TopLevel(0), true);
  ASSERT_TRUE(recalc_->Close());
  const std::string entry =
      "<model key=\"BAL\" description=\"Годовая бухгалтерская отчетность/Бухгалтерская отчетность/"
      "Бухгалтерский баланс\"";
  EXPECT_EQ(StoredList(), Utf8ToCp1251(std::string(kDeclaration) + "<root><recalculate>" + entry +
                                       " check=\"1\"/></recalculate></root>"));

  recalc_->RecalculateChecked();
  EXPECT_EQ(worked_, Lines{"BAL"});
  ASSERT_TRUE(recalc_->Close());
  EXPECT_EQ(StoredList(), Utf8ToCp1251(std::string(kDeclaration) + "<root><recalculate>" + entry +
                                       "/></recalculate></root>"));
}

TEST_F(GroupOperationsEndToEnd, AStoppedRunLeavesTheRestCheckedForTheNextOpening) {
  PutList({"BAL+", "PNL", "RCV+", "FIN+"});
  recalc_->Open();
  EXPECT_EQ(Entries(list_), (Lines{"BAL+", "PNL", "RCV+", "FIN+"}));
  stopOn_ = "RCV";
  recalc_->RecalculateChecked();
  EXPECT_EQ(worked_, (Lines{"BAL", "RCV"}));
  // The panel showed while each part was worked, with every status text.
  EXPECT_EQ(panels_, (std::vector<bool>{true, true}));
  EXPECT_EQ(recalc_->Progress.StatusLabel, "работа RCV");
  EXPECT_EQ(recalc_->Progress.Max, 3);
  EXPECT_EQ(recalc_->Progress.Position, 2);
  EXPECT_FALSE(recalc_->Progress.Visible);
  EXPECT_TRUE(recalc_->ButtonsEnabled);
  ASSERT_TRUE(recalc_->Close());

  // The window is reused: the list is read again at every opening.
  recalc_->Open();
  EXPECT_EQ(Entries(list_), (Lines{"BAL", "PNL", "RCV", "FIN+"}));
}

// A list file that is no list is refused with a message and kept: neither
// the refused opening nor the close after it writes over the users' list.
// A write the data place refuses is said, not passed over.
TEST_F(GroupOperationsEndToEnd, AListFileThatIsNoListIsRefusedAndKeptAndAFailedWriteIsSaid) {
  PutList({"BAL+", "PNL"});
  recalc_->Open();
  EXPECT_EQ(Entries(list_), (Lines{"BAL+", "PNL"}));
  struct Case {
    std::string Bytes;
    const char* Says;
  };
  const Case cases[] = {
      {std::string(kDeclaration) + "<root><recalculate><model key=\"RCV\" check=\"1\"/>", "\" поврежден и не будет изменен: "},
      {std::string(kDeclaration) + "<models><model key=\"RCV\"/></models>",
       "\" не является списком моделей для пересчета и не будет изменен"},
      {std::string(kDeclaration) + "<root><model key=\"RCV\"/></root>",
       "\" не является списком моделей для пересчета и не будет изменен"},
  };
  for (const Case& damaged : cases) {
    SCOPED_TRACE(damaged.Bytes);
    TMemoryStream stream;
    stream.WriteBuffer(damaged.Bytes.data(), static_cast<int64_t>(damaged.Bytes.size()));
    ASSERT_TRUE(facade_->PutStream(recalc_->ListFileName(), stream));
    try {
      recalc_->Open();
      ADD_FAILURE() << "the list was read";
    } catch (const EFormatError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("Файл \"" + recalc_->ListFileName() + damaged.Says, 0), 0u)
          << error.what();
    }
    EXPECT_TRUE(recalc_->Close());
    EXPECT_EQ(StoredList(), damaged.Bytes);
  }

  PutList({"RCV+"});
  recalc_->Open();
  EXPECT_EQ(Entries(list_), Lines{"RCV+"});
  // The runtime stopped since: the list cannot be written, and the close
  // says so.
  facade_->Server().SetFatalError("Нет связи с XBRL сервером");
  try {
    recalc_->Close();
    ADD_FAILURE() << "the close said nothing";
  } catch (const EInOutError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Не удается записать файл \"" + recalc_->ListFileName() + "\"", 0), 0u)
        << error.what();
  }
}

TEST_F(GroupOperationsEndToEnd, AFailingPartEndsTheRunAndStaysChecked) {
  PutList({"BAL+", "PNL+", "RCV+"});
  recalc_->Open();
  failOn_ = "PNL";
  EXPECT_THROW(recalc_->RecalculateChecked(), Exception);
  EXPECT_EQ(worked_, (Lines{"BAL", "PNL"}));
  EXPECT_EQ(Entries(list_), (Lines{"BAL", "PNL+", "RCV+"}));
  EXPECT_FALSE(recalc_->Progress.Visible);
  EXPECT_TRUE(recalc_->ButtonsEnabled);

  // Nothing checked: nothing is worked, the panel comes and goes.
  list_.SetCheckState(*list_.TopLevel(1), false);
  list_.SetCheckState(*list_.TopLevel(2), false);
  worked_.clear();
  std::vector<bool> shown;
  recalc_->OnChanged = [&] { shown.push_back(recalc_->Progress.Visible); };
  recalc_->RecalculateChecked();
  EXPECT_TRUE(worked_.empty());
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.front());
  EXPECT_FALSE(shown.back());
}

// A part passed over (another holds its models) is not done: it stays
// checked for the next run, and the run goes on.
TEST_F(GroupOperationsEndToEnd, APartPassedOverStaysCheckedAndTheRunGoesOn) {
  PutList({"BAL+", "PNL+", "RCV+"});
  recalc_->Open();
  passOverOn_ = "PNL";
  recalc_->RecalculateChecked();
  EXPECT_EQ(worked_, (Lines{"BAL", "PNL", "RCV"}));
  EXPECT_EQ(Entries(list_), (Lines{"BAL", "PNL+", "RCV"}));
}

TEST_F(GroupOperationsEndToEnd, ACheckedFormIsClearedPageByPageUnlessItHasNoPages) {
  zeros_->Open();
  zeros_->CheckAll(true);
  ASSERT_EQ(NodeOfKey(zeroMenu_, "FIN")->CheckState(), TVCheckState::Checked);
  zeros_->ClearChecked();
  // The form's pages each in a part of its own (the income statement's
  // alternative representation before it), the form passed over; a form
  // without pages as a whole.
  EXPECT_EQ(worked_, (Lines{"BAL", "PNL_imp", "PNL", "RCV"}));
  EXPECT_EQ(zeros_->Progress.Max, 5);
  EXPECT_EQ(zeros_->Progress.Position, 4);
  for (const char* key : {"FIN", "BAL", "PNL_imp", "PNL", "RCV"})
    EXPECT_EQ(NodeOfKey(zeroMenu_, key)->CheckState(), TVCheckState::Unchecked) << key;

  // A page alone; a stop after the first part leaves the rest checked.
  worked_.clear();
  zeros_->CheckAll(true);
  stopOn_ = "BAL";
  zeros_->ClearChecked();
  EXPECT_EQ(worked_, Lines{"BAL"});
  EXPECT_EQ(NodeOfKey(zeroMenu_, "FIN")->CheckState(), TVCheckState::Mixed);
  EXPECT_EQ(NodeOfKey(zeroMenu_, "PNL")->CheckState(), TVCheckState::Checked);
}

}  // namespace
}  // namespace tarq
