// The import sources page over the real runtime: what it does without the
// task dialog, with no source ticked, and with a list it cannot read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/import/dataimport.h"
#include "app/import/importsources.h"
#include "app/import/importtask.h"
#include "platform/exceptions.h"
#include "tests/app/shellfixture.h"
#include "xmls/xmllistview.h"

namespace tarq {
namespace {

using namespace testing;

using ImportSourcesEndToEnd = ShellEndToEnd;

std::string StoredList() {
  TMemoryStream stream;
  const std::string place = Structure().GetDataFileName();
  EXPECT_TRUE(Proxy()->GetStream(place.substr(0, place.rfind('/') + 1) + "dataImport.xml", stream));
  return Text(stream);
}

TEST_F(ImportSourcesEndToEnd, ADamagedListIsShownAsAnErrorAndNeverWrittenOver) {
  const std::string place = Structure().GetDataFileName();
  const std::string file = place.substr(0, place.rfind('/') + 1) + "dataImport.xml";
  ASSERT_TRUE(Proxy()->PutString(file, "<import><tasks><task path="));
  TXMLListView list;
  std::vector<std::string> runs;
  bool notBuilt = false;
  TImportSourcesServices services;
  services.RunImport = [&](const TStringList& lines) { runs.push_back(lines.Text()); };
  services.SayEditorNotBuilt = [&] { notBuilt = true; };
  TImportSourcesPage page(Structure(), *Proxy(), list, services);
  EXPECT_THROW(page.Load(), Exception);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(page.SaveEnabled);

  // No task dialog in this program: the page says so and adds nothing.
  page.Add();
  EXPECT_TRUE(notBuilt);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(page.Save(), Exception);
  EXPECT_EQ(StoredList(), "<import><tasks><task path=");

  // Readable again, the list keeps its sources when the page that never
  // showed them is saved with one of its own, and shows them all.
  ASSERT_TRUE(Proxy()->PutString(file, "<import><tasks><task path=\"/in/old.txt\" means=\"model\"/></tasks></import>"));
  struct TNewSource : IXMLEditForm {
    bool EditItem(TXMLListItem& item, const std::string&) override {
      item.Element().SetAttribute("path", "/in/new.txt");
      return true;
    }
    bool EditNode(const TXmlNode&, const std::string&) override { return false; }
  };
  RegisterXMLEditForm(kImportTaskFormClass, [] { return std::make_unique<TNewSource>(); });
  page.Add();
  RegisterXMLEditForm(kImportTaskFormClass, {});
  ASSERT_EQ(list.Count(), 1);
  page.Save();
  std::vector<std::string> stored;
  for (const TImportTask& task : ImportTasksOf(ReadDataImportList(*Proxy()))) stored.push_back(task.Path);
  EXPECT_THAT(stored, ::testing::ElementsAre("/in/old.txt", "/in/new.txt"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(ImportTaskOf(list.Item(0).Element()).Means, "model");

  // A readable list: its rows, none ticked.
  ASSERT_TRUE(Proxy()->PutString(
      file, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<import><tasks>"
            "<task path=\"/in/a.txt\" means=\"model\" model=\"BAL\" linenumbers=\"true\"/>"
            "<task path=\"/in/b.csv\" means=\"instruction\"/></tasks></import>"));
  page.Load();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(TXMLListView::ColumnText(list.Item(1), 2), "Модель задана инструкцией");
  page.RunImport();
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "Сообщение|Для того, чтобы запустить импорт, добавьте новое задание"});
  EXPECT_TRUE(runs.empty());
  list.Item(0).SetChecked(true);
  page.RunImport();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "/in/a.txt\tmodel\tBAL\t\t\t\t\ttrue\r\n");
}

}  // namespace
}  // namespace tarq
