// Relations between the forms of a menu read from their form files: forms
// by open axis as a menu of caption paths, forms sharing facts, open
// dimensions with their concepts, nothing while the thread runs, and the
// factory the configuration's start-up uses.
#include "repgrid/relations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

constexpr const char* kMenu =
    "<menu>"
    "<item caption=\"Отчетность\">"
    "<form key=\"f1\" caption=\"Баланс\" xmlm=\"f1.xmlm\"/>"
    "<form key=\"f2\" caption=\"Прибыль\\Убыток\" xmlm=\"f2.xmlm\">"
    "<page key=\"f3\" caption=\"Расшифровка\" xmlm=\"f3.xmlm\"/>"
    "</form>"
    "<form key=\"f4\" caption=\"Без файла\" xmlm=\"missing.xmlm\"/>"
    "<form key=\"\" caption=\"Без ключа\" xmlm=\"f1.xmlm\"/>"
    "</item>"
    "</menu>";

std::string FormFile(const std::string& cells) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<fastgrid><cells>" + cells + "</cells></fastgrid>\r\n";
}

class RelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("f1.xmlm", FormFile("<cell row=\"1\" col=\"1\" taxis_1=\"A\"/>"
                          "<cell row=\"1\" col=\"2\" concept=\"t:X\" period=\"@end\" list=\"L\" "
                          "scenario_1=\"A=*\" scenario_2=\"B=m\"/>"));
    // The same fact, its members named in the other order.
    Write("f2.xmlm", FormFile("<cell row=\"1\" col=\"1\" taxis_1=\"A\"/>"
                          "<cell row=\"1\" col=\"2\" concept=\"t:X\" period=\"@end\" "
                          "scenario_1=\"B=m\" scenario_2=\"A=*\" scenario_3=\"B=m\"/>"));
    // One fact in two cells of the same form.
    Write("f3.xmlm", FormFile("<cell row=\"1\" col=\"1\" taxis_1=\"B\" taxis_2=\"A\"/>"
                          "<cell row=\"1\" col=\"2\" concept=\"t:Y\" period=\"@start\" style=\"10\" scenario_1=\"C=*\"/>"
                          "<cell row=\"2\" col=\"2\" concept=\"t:Y\" period=\"@start\" scenario_1=\"C=*\"/>"));
    ASSERT_TRUE(menuDoc.TryLoadXML(kMenu));
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir.File(name)) << text; }

  TTaxisRelations::TSources Sources() {
    TTaxisRelations::TSources sources;
    sources.EnsureModel = [this](const std::string& key) {
      std::unique_lock<std::mutex> lock(mutex);
      gateOpen.wait(lock, [this] { return open; });
      ensured.push_back(key);
    };
    sources.GetPeriods = [](const std::string&, THashTree& periods) {
      periods.SetValue("@end", "2024-12-31");
      periods.SetValue("@start", "2024-01-01");
    };
    sources.FormFileName = [this](const std::string& file) { return dir.File(file); };
    return sources;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    gateOpen.notify_all();
  }
  static void WaitFor(TTaxisRelations& relations) {
    while (relations.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Every leaf of the menu as "caption\caption=form key".
  static void Paths(const TTaxisMenuItem& item, const std::string& prefix, std::set<std::string>& out) {
    for (const auto& sub : item.Items) {
      const std::string path = prefix.empty() ? sub->Caption : prefix + "\\" + sub->Caption;
      if (sub->Items.empty())
        out.insert(path + "=" + sub->FormKey);
      else
        Paths(*sub, path, out);
    }
  }
  static std::set<std::string> Names(THashTree* tree) {
    std::set<std::string> names;
    if (tree)
      for (THashNode* node = tree->First(); node; node = tree->Next(*node)) names.insert(node->GetName());
    return names;
  }

  test::TempDir dir;
  TXmlDocument menuDoc;
  std::mutex mutex;
  std::condition_variable gateOpen;
  bool open = false;
  std::vector<std::string> ensured;
};

TEST_F(RelationsTest, NothingIsAnsweredWhileTheThreadRuns) {
  TTaxisRelations relations(menuDoc.DocumentElement(), Sources());
  EXPECT_TRUE(relations.Running());
  EXPECT_EQ(relations.GetRelatedForms("f1"), nullptr);
  TTaxisMenuItem menu;
  menu.Items.push_back(std::make_unique<TTaxisMenuItem>());
  relations.BuildRelatedFormsMenu(menu, "A", {}, TStringList(), {});
  EXPECT_TRUE(menu.Items.empty());
  TStringList dimensions;
  dimensions.Add("stale");
  relations.GetOpenDimensions(dimensions);
  EXPECT_EQ(dimensions.Count(), 0);
  Release();
  WaitFor(relations);
  relations.GetOpenDimensions(dimensions);
  EXPECT_EQ(dimensions.Count(), 2);
}

TEST_F(RelationsTest, FormsRelateBySharedFactsAndOpenAxes) {
  Release();
  TTaxisRelations relations(menuDoc.DocumentElement(), Sources());
  WaitFor(relations);
  // Every form and page with a key and a form file, the one whose file is
  // missing too.
  EXPECT_EQ(ensured, (std::vector<std::string>{"f1", "f2", "f3", "f4"}));

  EXPECT_EQ(Names(relations.GetRelatedForms("f1")), (std::set<std::string>{"f2"}));
  EXPECT_EQ(Names(relations.GetRelatedForms("f2")), (std::set<std::string>{"f1"}));
  EXPECT_EQ(Names(relations.GetRelatedForms("f3")), (std::set<std::string>{"f3"}));
  EXPECT_EQ(relations.GetRelatedForms("f4"), nullptr);

  // A caption holding "\" is two menu levels; the window's own pages are
  // left out, and a level left empty goes with them.
  TTaxisMenuItem menu;
  std::set<std::string> paths;
  relations.BuildRelatedFormsMenu(menu, "A", {}, TStringList(), {});
  Paths(menu, "", paths);
  // A form whose pages use the axis too is a level holding them.
  EXPECT_EQ(paths, (std::set<std::string>{"Отчетность\\Баланс=f1", "Отчетность\\Прибыль\\Убыток\\Расшифровка=f3"}));
  TStringList own;
  own.Add("f2");
  own.Add("f3");
  std::string opened;
  TStringList openedWith;
  relations.BuildRelatedFormsMenu(
      menu, "A",
      [&](const std::string& key, const TStringList& values) {
        opened = key;
        openedWith.Assign(values);
      },
      own, [](TStringList& values) { values.Add("A=Ромашка"); });
  paths.clear();
  Paths(menu, "", paths);
  EXPECT_EQ(paths, (std::set<std::string>{"Отчетность\\Баланс=f1"}));
  ASSERT_EQ(menu.Items.size(), 1u);
  menu.Items[0]->Items[0]->Click();
  EXPECT_EQ(opened, "f1");
  ASSERT_EQ(openedWith.Count(), 1);
  EXPECT_EQ(openedWith[0], "A=Ромашка");

  relations.BuildRelatedFormsMenu(menu, "Z", {}, TStringList(), {});
  EXPECT_TRUE(menu.Items.empty());

  // Open dimensions of list cells (a list attribute or style 10) with their
  // concepts by period value.
  TStringList list;
  relations.GetOpenDimensions(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ((std::set<std::string>{list[0], list[1]}), (std::set<std::string>{"A", "C"}));
  relations.GetOpenDimensionConcepts("A", "2024-12-31", list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "t:X");
  relations.GetOpenDimensionConcepts("C", "2024-01-01", list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "t:Y");
  relations.GetOpenDimensionConcepts("A", "2024-01-01", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(RelationsTest, TheRegisteredFactoryMakesTheProcessWideRelations) {
  RegisterTaxisRelationsFactory();
  StartTaxisRelations(menuDoc.DocumentElement());
  auto relations = std::dynamic_pointer_cast<TTaxisRelations>(TaxisRelations());
  ASSERT_NE(relations, nullptr);
  // Without a configuration no form file can be read: nothing relates.
  WaitFor(*relations);
  EXPECT_EQ(relations->GetRelatedForms("f1"), nullptr);
  FreeTaxisRelations();
  SetTaxisRelationsFactory({});
  EXPECT_EQ(TaxisRelations(), nullptr);
}

TEST_F(RelationsTest, TheProcessWideRelationsNameTheFormsSharingFacts) {
  std::vector<std::string> forms{"stale"};
  EXPECT_FALSE(RelatedFormsOf("f1", forms));
  EXPECT_TRUE(forms.empty());
  SetTaxisRelationsFactory([this](const TXmlNode& menu) -> std::shared_ptr<ITaxisRelations> {
    return std::make_shared<TTaxisRelations>(menu, Sources());
  });
  StartTaxisRelations(menuDoc.DocumentElement());
  auto relations = std::dynamic_pointer_cast<TTaxisRelations>(TaxisRelations());
  ASSERT_NE(relations, nullptr);
  EXPECT_FALSE(RelatedFormsOf("f1", forms));  // still working them out
  Release();
  WaitFor(*relations);
  EXPECT_TRUE(RelatedFormsOf("f1", forms));
  EXPECT_EQ(forms, std::vector<std::string>{"f2"});
  EXPECT_FALSE(RelatedFormsOf("f4", forms));
  FreeTaxisRelations();
  SetTaxisRelationsFactory({});
}

}  // namespace
}  // namespace tarq
