// The XML list without its window: rows as copies of their elements, the
// cell text rule, saving back into a collection, sorting, and adding,
// editing and deleting through a stand-in dialog and message hook.
#include "xmls/xmllistview.h"

#include <gtest/gtest.h>

#include "tests/xmls/xmlroot.h"

#include "runtime/messagehook.h"

namespace tarq {
namespace {

using test::XmlRoot;

std::vector<std::string> Texts(const TXMLListView& list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i)
    texts.push_back(TXMLListView::ColumnText(list.Item(i), column));
  return texts;
}

TEST(XMLCellText, FollowsTheColumnsRule) {
  const TXmlNode row = XmlRoot(
      R"(<s file="c:/data/report.xls" kind="XLS" empty="">)"
      R"(<p></p><p>b</p><p>c</p><q>only</q></s>)");
  auto column = [](std::string xpath) {
    TXMLListColumn c;
    c.XPath = std::move(xpath);
    c.WhenNoNodes = "none";
    return c;
  };
  const struct {
    TXMLListColumn column;
    std::string expected;
  } cases[] = {
      {column("@missing"), "none"},
      {column("@file"), "c:/data/report.xls"},
      {[&] { auto c = column("@file"); c.FilePart = fpNameExt; return c; }(), "report.xls"},
      {[&] { auto c = column("@file"); c.FilePart = fpName; return c; }(), "report"},
      {[&] { auto c = column("@kind"); c.Map = {"xml=XML file", "xls=Книга Excel"}; return c; }(),
       "Книга Excel"},
      {[&] { auto c = column("@kind"); c.Map = {"xml=XML file"}; return c; }(), "XLS"},
      {[&] { auto c = column("q"); c.WhenHasNodes = "есть"; return c; }(), "есть"},
      // Three nodes, the first empty: no leading separator.
      {[&] { auto c = column("p"); c.Separator = ", "; return c; }(), "b, c"},
      {[&] { auto c = column("p"); c.WhenHasNodes = "many"; return c; }(), "many"},
      {column("@empty"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XMLCellText(c.column, row), c.expected) << c.column.XPath;
  EXPECT_THROW(XMLCellText(column("p[["), row), EXmlError);
}

TXMLListView& Sources(TXMLListView& list) {
  list.collectionTag = "sources";
  list.itemTag = "src";
  list.Columns = {{"", 20, "", "", "", "", {}, stNumber, fpNone},
                  {"Файл", 100, "@file", "", "", "", {}, stString, fpNameExt},
                  {"Размер", 50, "@size", "", "", "", {}, stNumber, fpNone}};
  return list;
}

TEST(XMLListView, RowsAreCopiesUntilSaved) {
  TXMLListView list;
  Sources(list);
  const TXmlNode root = XmlRoot(
      R"(<r><sources><note/><src file="a/b.xml" size="10"/><src file="c.xml" size="9"/></sources></r>)");
  list.LoadXML(root);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Texts(list, 1), (std::vector<std::string>{"b.xml", "c.xml"}));
  EXPECT_NE(list.Item(0).Caption(), list.Item(1).Caption());

  list.Item(0).Element().SetAttribute("file", "new.xml");
  EXPECT_EQ(root.SelectSingleNode("sources/src").GetAttribute("file"), "a/b.xml");

  // Saving replaces the items; other children stay before them.
  list.Item(1).Assign(list.Item(0));  // two rows, one element
  list.SaveXML(root);
  EXPECT_EQ(root.Xml(),
            R"(<r><sources><note/><src file="new.xml" size="10"/><src file="new.xml" size="10"/>)"
            R"(</sources></r>)");
}

TEST(XMLListView, LoadAndSaveEdges) {
  TXMLListView list;
  Sources(list);
  list.XMLTag = "holder";
  list.LoadXML(XmlRoot(R"(<r><holder><sources><src file="x"/></sources></holder></r>)"));
  ASSERT_EQ(list.Count(), 1);
  // An XMLTag that finds nothing keeps the rows.
  list.LoadXML(XmlRoot("<r/>"));
  EXPECT_EQ(list.Count(), 1);
  // Not Loadable: nothing changes.
  list.Loadable = false;
  list.LoadXML(XmlRoot("<r><holder/></r>"));
  EXPECT_EQ(list.Count(), 1);

  // An empty list makes a missing collection, and empties an existing one.
  list.Loadable = true;
  list.LoadItems(XmlRoot("<r/>"));
  ASSERT_EQ(list.Count(), 0);
  TXmlNode root = XmlRoot("<r/>");
  list.SaveXML(root);
  EXPECT_EQ(root.Xml(), "<r><holder><sources/></holder></r>");
  root = XmlRoot(R"(<r><holder><sources><src/><keep/><src/></sources></holder></r>)");
  list.SaveXML(root);
  EXPECT_EQ(root.Xml(), "<r><holder><sources><keep/></sources></holder></r>");

  // Without a collection the items are the element's own children.
  list.collectionTag.clear();
  list.XMLTag.clear();
  list.LoadItems(XmlRoot(R"(<r><src n="1"/><other/><src n="2"/></r>)"));
  ASSERT_EQ(list.Count(), 2);
  root = XmlRoot(R"(<r><src n="old"/><other/></r>)");
  list.SaveItems(root);
  EXPECT_EQ(root.Xml(), R"(<r><other/><src n="1"/><src n="2"/></r>)");

  // A bad expression is an error that leaves the rows as they were.
  list.itemTag = "src[[";
  EXPECT_THROW(list.LoadItems(XmlRoot("<r/>")), EXmlError);
  EXPECT_EQ(list.Count(), 2);
  // A bad collection name is an error, not an element.
  list.itemTag = "src";
  list.collectionTag = "a b";
  root = XmlRoot("<r/>");
  EXPECT_THROW(list.SaveItems(root), EXmlError);
  EXPECT_EQ(root.Xml(), "<r/>");
}

TEST(XMLListView, SortsByTheClickedColumn) {
  TXMLListView list;
  Sources(list);
  list.LoadItems(XmlRoot(R"(<r><sources><src file="b" size="10"/><src file="C" size="x"/>)"
                      R"(<src file="a" size="9.5"/></sources></r>)"));
  list.SortByColumn(1);
  EXPECT_EQ(Texts(list, 1), (std::vector<std::string>{"a", "b", "C"}));
  list.SortByColumn(2);  // a text that is no number counts as 0
  EXPECT_EQ(Texts(list, 2), (std::vector<std::string>{"x", "9.5", "10"}));
  list.SortByColumn(0);  // the captions, as numbers
  EXPECT_EQ(Texts(list, 0), (std::vector<std::string>{"1", "2", "3"}));
  list.Columns[1].SortType = stNone;
  list.SortByColumn(2);
  list.SortByColumn(1);
  EXPECT_EQ(Texts(list, 2), (std::vector<std::string>{"x", "9.5", "10"}));
}

// A dialog that "types" a file name and answers as told.
class TListStubForm : public IXMLEditForm {
 public:
  static inline bool answer = true;
  static inline int shown = 0;
  bool EditItem(TXMLListItem& item, const std::string& data) override {
    ++shown;
    EXPECT_EQ(data, "");
    EXPECT_GE(item.ListView().IndexOf(&item), 0);  // the row is in the list meanwhile
    if (!answer) return false;
    item.Element().SetAttribute("file", "typed" + std::to_string(shown));
    item.ListView().UpdateItemTexts(item);
    return true;
  }
  bool EditNode(const TXmlNode&, const std::string&) override { return answer; }
};

class XMLListEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterXMLEditForm("TStubForm", [] { return std::make_unique<TListStubForm>(); });
    TListStubForm::answer = true;
    TListStubForm::shown = 0;
    Sources(list_);
    list_.EditFormClass = "tstubform";  // class names compare without case
    list_.OnModified = [this](TXMLListView& sender) {
      EXPECT_EQ(&sender, &list_);
      ++modified_;
    };
    list_.OnDeletion = [this](TXMLListView&, TXMLListItem& item) {
      deleted_.push_back(item.Element().GetAttribute("file"));
    };
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned flags) {
      questions_.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return hookAnswer_;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook_);
    RegisterXMLEditForm("TStubForm", nullptr);
  }

  TXMLListView list_;
  int modified_ = 0;
  std::vector<std::string> deleted_;
  std::vector<std::string> questions_;
  int hookAnswer_ = kIdOk;
  TMessageHook oldHook_;
};

TEST_F(XMLListEditing, AddKeepsTheRowOnOkOnly) {
  ASSERT_NE(list_.AddItem(), nullptr);
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.Item(0).Element().Name(), "src");
  EXPECT_EQ(Texts(list_, 1), std::vector<std::string>{"typed1"});
  EXPECT_EQ(modified_, 1);

  TListStubForm::answer = false;
  EXPECT_EQ(list_.AddItem(), nullptr);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(modified_, 1);
  EXPECT_EQ(deleted_, std::vector<std::string>{""});  // the cancelled row left

  // What cannot be made fails before a row is added.
  list_.EditFormClass = "TNoSuchForm";
  try {
    list_.AddItem();
    ADD_FAILURE() << "no error";
  } catch (const EClassNotFound& error) {
    EXPECT_STREQ(error.what(), "Class TNoSuchForm not found");
  }
  list_.EditFormClass = "TStubForm";
  list_.itemTag = "bad/name";
  EXPECT_THROW(list_.AddItem(), EXmlError);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(TListStubForm::shown, 2);
}

TEST_F(XMLListEditing, EditAndDeleteWorkOnTheSelectedRow) {
  list_.LoadItems(XmlRoot(R"(<r><sources><src file="a"/><src file="b"/></sources></r>)"));
  deleted_.clear();
  EXPECT_FALSE(list_.EditSelected());
  EXPECT_FALSE(list_.DeleteSelected());
  EXPECT_EQ(TListStubForm::shown, 0);

  list_.SetSelectedIndex(1);
  EXPECT_TRUE(list_.EditSelected());
  EXPECT_EQ(Texts(list_, 1), (std::vector<std::string>{"a", "typed1"}));
  EXPECT_EQ(modified_, 1);
  TListStubForm::answer = false;
  EXPECT_FALSE(list_.EditSelected());
  EXPECT_EQ(modified_, 1);

  hookAnswer_ = kIdCancel;
  EXPECT_FALSE(list_.DeleteSelected());
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_EQ(questions_, std::vector<std::string>{
                            "Подтверждение|Выбранный элемент будет удален. Продолжить?|33"});
  hookAnswer_ = kIdOk;
  EXPECT_TRUE(list_.DeleteSelected());
  EXPECT_EQ(Texts(list_, 1), std::vector<std::string>{"a"});
  EXPECT_EQ(list_.SelectedIndex(), -1);
  EXPECT_EQ(deleted_, std::vector<std::string>{"typed1"});
  EXPECT_EQ(modified_, 2);

  // Without a question text nothing is asked.
  list_.DelConfirmText.clear();
  list_.SetSelectedIndex(0);
  EXPECT_TRUE(list_.DeleteSelected());
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(questions_.size(), 2u);  // the two above
}

}  // namespace
}  // namespace tarq
