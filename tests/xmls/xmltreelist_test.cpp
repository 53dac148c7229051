// The XML tree list without a window: loading and saving through the tag
// rules, cell texts, numbering, the check rule in both directions, the
// editing commands with a stub dialog and a stub message hook, and the state
// of the editing menu.
#include "xmls/xmltreelist.h"

#include <functional>

#include <gtest/gtest.h>

#include "runtime/messagehook.h"
#include "tests/xmls/xmlroot.h"
#include "xmls/xmllistview.h"

namespace tarq {
namespace {

// Builds a tag rule from its tag name, the child tags it may hold and its check attribute. Every
// other field keeps its default. The tests spell the check attribute both as "@on" and as "on",
// and both spellings write the plain attribute on.
TVTagItem Rule(const std::string& tag, std::vector<std::string> tags = {},
               const std::string& checkAttribute = "") {
  TVTagItem rule;
  rule.TagName = tag;
  rule.Tags = std::move(tags);
  rule.CheckAttribute = checkAttribute;
  return rule;
}

// The node at a path of child indices, "1/0" = first child of the second
// top-level node.
TVXMLTreeNode& At(TVXMLTreeList& tree, const std::string& path) {
  // Walks the path one index at a time. For "1/0": start 0, slash 1, TopLevel(1); then start 2, no
  // slash so slash becomes the size 3, GetChild(0); start becomes 4 and the loop ends. An empty
  // path or a trailing slash leaves an empty piece, and std::stoi throws on it.
  TVXMLTreeNode* node = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const int index = std::stoi(path.substr(start, slash - start));
    node = node == nullptr ? tree.TopLevel(index) : node->GetChild(index);
    // Throws instead of returning a dangling reference, so a wrong path fails the test rather than
    // crashing it.
    if (node == nullptr) throw std::runtime_error("no node at " + path);
    start = slash + 1;
  }
  return *node;
}

// The check states of the tree: C, U, M or - (no box); children in brackets.
std::string States(const TVXMLTreeNode* first) {
  std::string out;
  // Goes along one sibling chain and recurses into each node's children, so one call covers the
  // whole subtree under first.
  for (const TVXMLTreeNode* node = first; node != nullptr; node = node->GetNextSibling()) {
    if (!out.empty()) out += " ";
    out += !node->HasCheckBox()                              ? "-"
           : node->CheckState() == TVCheckState::Checked   ? "C"
           : node->CheckState() == TVCheckState::Unchecked ? "U"
                                                           : "M";
    // Children go in brackets right after their parent's letter. A parent with mixed children and
    // no further levels reads "M(C U)".
    if (node->ChildCount() > 0) out += "(" + States(node->GetFirstChild()) + ")";
  }
  return out;
}

// Saves into a fresh root parsed from holder. The path made of XMLTag and CollectionTag is built
// under it when missing.
std::string Saved(TVXMLTreeList& tree, const std::string& holder = "<r/>") {
  const TXmlNode root = test::XmlRoot(holder);
  tree.SaveXML(root);
  return root.Xml();
}

TEST(XMLTreeList, LoadsTheHierarchyOfItsRulesAndSavesItBack) {
  TVXMLTreeList tree;
  // item may hold items and forms, form may hold pages, and page holds nothing, which gives three
  // levels.
  tree.AllTags = {Rule("item", {"item", "form"}), Rule("form", {"page"}), Rule("page")};
  tree.AllTags[0].Caption = "Раздел";
  // note is not a root tag, so it is never loaded and saving leaves it where it is.
  tree.RootTags = {"item", "form"};
  tree.XMLTag = "menu";
  tree.CollectionTag = "list";
  int loaded = 0;
  tree.OnDataLoaded = [&](TVXMLTreeList&) { ++loaded; };
  // _id and _ref are the link attributes that loading drops. title is no rule's tag, so it stays
  // inside the item's element.
  const TXmlNode root = test::XmlRoot(
      R"(<cfg><menu><list><note/>)"
      R"(<item key="a" _id="7" _ref="x"><title>A</title><form key="f1"><page n="1"/><page n="2"/></form><item key="b"/></item>)"
      R"(<form key="f2"/></list></menu></cfg>)");
  tree.LoadXML(root);
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(tree.TopLevelCount(), 2);
  EXPECT_EQ(At(tree, "0").TagCaption, "Раздел");
  // The element keeps its attributes and other content, without the
  // children that became nodes and without the link attributes.
  EXPECT_EQ(At(tree, "0").Element.Xml(), R"(<item key="a"><title>A</title></item>)");
  EXPECT_EQ(At(tree, "0/0").TagName, "form");
  EXPECT_EQ(At(tree, "0/0/1").Element.Xml(), R"(<page n="2"/>)");
  EXPECT_EQ(At(tree, "0/1").TagName, "item");
  EXPECT_EQ(At(tree, "0/1").GetParent(), &At(tree, "0"));
  EXPECT_EQ(At(tree, "0").GetParent(), nullptr);
  // CountTags counts over the whole tree, at every depth: item a and its child item b make 2.
  EXPECT_EQ(tree.CountTags("page"), 2);
  EXPECT_EQ(tree.CountTags("item"), 2);
  // GetNext walks in document order. From a node it goes to its first child. After a last
  // descendant it goes to the next sibling of the nearest ancestor that has one, so the last page
  // leads to item b and item b leads to the top-level form.
  EXPECT_EQ(At(tree, "0").GetNext(), &At(tree, "0/0"));
  EXPECT_EQ(At(tree, "0/0/1").GetNext(), &At(tree, "0/1"));
  EXPECT_EQ(At(tree, "0/1").GetNext(), &At(tree, "1"));

  // Saving rewrites only the root tags; the other children stay.
  tree.SaveXML(root);
  // _id and _ref are gone after the save, since loading dropped them.
  EXPECT_EQ(root.Xml(),
            R"(<cfg><menu><list><note/>)"
            R"(<item key="a"><title>A</title><form key="f1"><page n="1"/><page n="2"/></form><item key="b"/></item>)"
            R"(<form key="f2"/></list></menu></cfg>)");
  // The path is made when the target lacks it.
  EXPECT_EQ(Saved(tree), R"(<r><menu><list><item key="a"><title>A</title><form key="f1"><page n="1"/><page n="2"/></form><item key="b"/></item><form key="f2"/></list></menu></r>)");

  // A path that finds nothing keeps the nodes, and the event still comes.
  tree.LoadXML(test::XmlRoot("<cfg/>"));
  EXPECT_EQ(tree.TopLevelCount(), 2);
  EXPECT_EQ(loaded, 2);
  // With Loadable off, LoadXML neither loads nor raises OnDataLoaded.
  tree.Loadable = false;
  tree.LoadXML(test::XmlRoot("<cfg><menu><list/></menu></cfg>"));
  EXPECT_EQ(loaded, 2);
}

TEST(XMLTreeList, CellTextsCaptionsAndWidths) {
  TVXMLTreeList tree;
  // bare has no Caption, so its first cell starts with an empty caption and a space (see the " x"
  // below).
  tree.AllTags = {Rule("item"), Rule("bare")};
  tree.AllTags[0].Caption = "Форма";
  tree.RootTags = {"item", "bare"};
  tree.Columns.resize(3);
  tree.Columns[0].XPath = "@name";
  tree.Columns[1].XPath = "@file";
  // fiName shows the file name without folder or extension, and fiNameAndExt keeps the extension.
  tree.Columns[1].FileItemShow = fiName;
  tree.Columns[2].XPath = "@file";
  tree.Columns[2].FileItemShow = fiNameAndExt;
  tree.LoadXML(test::XmlRoot(R"(<r><item name="Баланс" file="c:/data/report.xls"/><bare name="x"/></r>)"));
  TVXMLTreeNode& item = At(tree, "0");
  // Column 0 prefixes the rule's caption and a space to the attribute's value.
  EXPECT_EQ(tree.CellText(item, 0), "Форма Баланс");
  EXPECT_EQ(tree.CellText(item, 1), "report");
  EXPECT_EQ(tree.CellText(item, 2), "report.xls");
  EXPECT_EQ(tree.CellText(At(tree, "1"), 0), " x");
  tree.Columns[0].HideTagCaption = true;
  EXPECT_EQ(tree.CellText(item, 0), "Баланс");
  // The event runs after the text is built and may change it; here it appends the column's path.
  tree.OnGetCellText = [](TVXMLTreeList&, TVXMLTreeNode&, const TXMLColumnItem& column,
                          std::string& text) { text += "|" + column.XPath; };
  EXPECT_EQ(tree.CellText(item, 1), "report|@file");

  // Writing an attribute through the node shows at once.
  item.SetAttribute("@name", "Отчёт");
  // Texts holds one entry per column and is refreshed by the attribute write, without another
  // CellText call.
  EXPECT_EQ(item.Texts[0], "Отчёт");

  tree.Columns[0].Width = 40;
  tree.Columns[1].Width = 60;
  tree.Columns[2].Width = 70;
  // Only the pieces that are numbers apply: "wide" leaves column 1 at 60, and the missing third
  // piece leaves column 2 at 70.
  tree.SetColWidths("100,wide");
  EXPECT_EQ(tree.ColWidths(), "100,60,70");

  // A node the program adds has a caption and no element until it gets a tag.
  TVXMLTreeNode* added = tree.AddChildNode(&item, "Итого");
  EXPECT_EQ(added->GetParent(), &item);
  // With no element the built text is empty, so only the event's suffix remains.
  EXPECT_EQ(tree.CellText(*added, 1), "|@file");  // the event still has its say
  EXPECT_THROW(added->SetAttribute("name", "x"), Exception);
  EXPECT_EQ(tree.InsertNodeBefore(nullptr, "x"), nullptr);
  // The sibling inserts take the position node as their anchor and return nullptr without one.
  EXPECT_EQ(tree.InsertNodeAfter(added, "После")->GetPrevSibling(), added);
  // Nodes without an element are left out of the save, so neither added node appears under item.
  EXPECT_EQ(Saved(tree), R"(<r><item name="Отчёт" file="c:/data/report.xls"/><bare name="x"/></r>)");
}

TEST(XMLTreeList, CellStyleFromTheElementsAttributes) {
  TVXMLTreeList tree;
  tree.AllTags = {Rule("row")};
  tree.RootTags = {"row"};
  tree.Columns.resize(1);
  // FontAttribute is a prefix: the style reads f_bold, f_italic, f_underline and f_size. Any
  // non-empty flag value, "1" or "y", turns its style on.
  tree.Columns[0].FontAttribute = "f";
  tree.Columns[0].SpanAttribute = "span";
  tree.Columns[0].AlignAttribute = "al";
  tree.LoadXML(test::XmlRoot(
      R"(<r><row f_bold="1" f_underline="y" f_size="-2" span="3" al="right"/>)"
      R"(<row f_italic="1" f_size="4" span="x" al="middle"/><row/></r>)"));
  const TVCellStyle first = tree.CellStyle(At(tree, "0"), 0, "");
  EXPECT_TRUE(first.Bold && first.Underline && !first.Italic);
  EXPECT_EQ(first.SizeDelta, -2);
  // A span of 3 gives an indent of 30. A span that is not a number gives 0.
  EXPECT_EQ(first.Indent, 30);
  EXPECT_EQ(first.Align, caRight);
  const TVCellStyle second = tree.CellStyle(At(tree, "1"), 0, "");
  EXPECT_TRUE(second.Italic && !second.Bold);
  EXPECT_EQ(second.SizeDelta, 0);  // "4" is no size step
  EXPECT_EQ(second.Indent, 0);
  EXPECT_EQ(second.Align, caLeft);  // an unknown value aligns left
  // A row without the align attribute keeps caDefault, unlike an unknown value.
  EXPECT_EQ(tree.CellStyle(At(tree, "2"), 0, "").Align, caDefault);
}

// ---- The check rule -----------------------------------------------------------

struct TCheckCase {
  const char* name;
  const char* xml;                                  // below <r>
  // With a null action the case checks only what loading shows and writes.
  std::function<void(TVXMLTreeList&)> action;       // null: only the load
  const char* states;
  const char* saved;                                // the tree saved into <r/>
  // How many times OnModified fired. In these cases it matches the number of elements whose check
  // attribute was changed by the rule.
  int modified;
};

TEST(XMLTreeList, TheCheckRuleHoldsBothWays) {
  // check goes through SetCheckState as a click would, while attribute writes the bound attribute
  // directly from the program.
  auto check = [](const char* path, bool on) {
    return [=](TVXMLTreeList& tree) { tree.SetCheckState(At(tree, path), on); };
  };
  auto attribute = [](const char* path, const char* value) {
    return [=](TVXMLTreeList& tree) { At(tree, path).SetAttribute("@on", value); };
  };
  // The counts in the modified column follow from the documents. Checking the outer g in the
  // fourth case changes g, the first i, the inner g and its i (4), while the second i already
  // holds on. In the attribute cases the directly written element is not counted: "attribute 1
  // checks the node and its children" gives 2, one for each child. The third load case shows the
  // displayed state following the children while the parent's own attribute stays unchanged.
  const std::vector<TCheckCase> cases = {
      // A load shows the document and writes nothing.
      {"load mixed", R"(<g><i on="1"/><i/></g>)", nullptr, "M(C U)",
       R"(<r><g><i on="1"/><i/></g></r>)", 0},
      {"load all children checked", R"(<g><i on="1"/><i on="1"/></g>)", nullptr, "C(C C)",
       R"(<r><g><i on="1"/><i on="1"/></g></r>)", 0},
      {"load ticked parent of unticked children keeps its ticks",
       R"(<g on="1"><i/><i/></g><g><i on="1"/></g>)", nullptr, "U(U U) C(C)",
       R"(<r><g on="1"><i/><i/></g><g><i on="1"/></g></r>)", 0},
      // Checking goes down to every descendant and up through the ancestors.
      {"check a parent", R"(<g><i/><i on="1"/><g><i/></g></g>)", check("0", true), "C(C C C(C))",
       R"(<r><g on="1"><i on="1"/><i on="1"/><g on="1"><i on="1"/></g></g></r>)", 4},
      {"uncheck a parent", R"(<g on="1"><i on="1"/><g on="1"><i on="1"/></g></g>)",
       check("0", false), "U(U U(U))", R"(<r><g><i/><g><i/></g></g></r>)", 4},
      {"uncheck one child: half-checked parent keeps its 1",
       R"(<g on="1"><i on="1"/><i on="1"/></g>)", check("0/1", false), "M(C U)",
       R"(<r><g on="1"><i on="1"/><i/></g></r>)", 1},
      {"check the last child: the parents follow", R"(<g><g><i on="1"/><i/></g><i on="1"/></g>)",
       check("0/0/1", true), "C(C(C C) C)",
       R"(<r><g on="1"><g on="1"><i on="1"/><i on="1"/></g><i on="1"/></g></r>)", 3},
      {"uncheck the only checked child", R"(<g><i on="1"/><i/></g>)", check("0/0", false),
       "U(U U)", R"(<r><g><i/><i/></g></r>)", 1},
      // Set from the program through the attribute.
      {"attribute 1 checks the node and its children", R"(<g><i/><i/></g>)",
       attribute("0", "1"), "C(C C)", R"(<r><g on="1"><i on="1"/><i on="1"/></g></r>)", 2},
      {"attribute 1 on a child turns the parent half-checked", R"(<g><i/><i/></g>)",
       attribute("0/1", "1"), "M(U C)", R"(<r><g><i/><i on="1"/></g></r>)", 0},
      {"attribute removed on a checked child", R"(<g on="1"><i on="1"/><i on="1"/></g>)",
       attribute("0/0", ""), "M(U C)", R"(<r><g on="1"><i/><i on="1"/></g></r>)", 0},
      {"texts refreshed on a half-checked parent leave the children",
       R"(<g on="1"><i on="1"/><i/></g>)",
       [](TVXMLTreeList& tree) { At(tree, "0").SetAttribute("@name", "x"); }, "M(C U)",
       R"(<r><g on="1" name="x"><i on="1"/><i/></g></r>)", 0},
      {"check all", R"(<g><i/></g><g on="1"><i on="1"/><i/></g><n/>)",
       [](TVXMLTreeList& tree) { tree.CheckAll(); }, "C(C) C(C C) -",
       R"(<r><g on="1"><i on="1"/></g><g on="1"><i on="1"/><i on="1"/></g><n/></r>)", 3},
      {"uncheck all", R"(<g on="1"><i on="1"/></g><g><i on="1"/><i/></g><n/>)",
       [](TVXMLTreeList& tree) { tree.UncheckAll(); }, "U(U) U(U U) -",
       R"(<r><g><i/></g><g><i/><i/></g><n/></r>)", 3},
      {"a node without a box passes the rule on", R"(<n><i/><i/></n>)", check("0/0", true),
       "-(C U)", R"(<r><n><i on="1"/><i/></n></r>)", 1},
  };
  for (const TCheckCase& test : cases) {
    SCOPED_TRACE(test.name);
    TVXMLTreeList tree;
    // n has no check attribute, so it shows no box ("-"), and the rule skips it when it goes up
    // from its children.
    tree.AllTags = {Rule("g", {"i", "g"}, "@on"), Rule("i", {}, "on"), Rule("n", {"i"})};
    tree.RootTags = {"g", "n"};
    tree.Columns.resize(1);
    // Binding column 0 to the check attribute lets the last check compare what the cell shows with
    // what the element holds after each action.
    tree.Columns[0].XPath = "@on";
    int modified = 0;
    tree.OnModified = [&](TVXMLTreeList&) { ++modified; };
    // Each case's snippet is wrapped in <r>, the same holder that Saved uses, so loaded and saved
    // documents compare directly.
    tree.LoadXML(test::XmlRoot(std::string("<r>") + test.xml + "</r>"));
    if (test.action) test.action(tree);
    EXPECT_EQ(States(tree.GetFirstNode()), test.states);
    EXPECT_EQ(Saved(tree), test.saved);
    EXPECT_EQ(modified, test.modified);
    // The column bound to the attribute shows what the element holds.
    EXPECT_EQ(At(tree, "0").Texts[0], At(tree, "0").Element.GetAttribute("on"));
  }
}

// ---- Editing ------------------------------------------------------------------

// An edit dialog that answers as told and writes an attribute on OK.
class TTreeStubForm : public IXMLEditForm {
 public:
  // The registry makes a new form for every edit, so the answer and the log are static to reach
  // every instance.
  static inline bool answer = true;
  static inline std::vector<std::string> calls;
  bool EditItem(TXMLListItem&, const std::string&) override { return false; }
  bool EditNode(const TXmlNode& node, const std::string& data) override {
    calls.push_back(node.Name() + "|" + data);
    // Copies the handle to call SetAttribute. The later check of the element's XML shows the write
    // reaching the node's element.
    if (answer) TXmlNode(node).SetAttribute("edited", "1");
    return answer;
  }
};

class XMLTreeListEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered again before every test, because one test below replaces the factory under the
    // same class name.
    RegisterXMLEditForm("TStubForm", [] { return std::make_unique<TTreeStubForm>(); });
    TTreeStubForm::answer = true;
    TTreeStubForm::calls.clear();
    // Records each question as caption|text and requires the OK/Cancel question style. The
    // previous hook is kept for TearDown.
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned flags) {
      questions.push_back(caption + "|" + text);
      EXPECT_EQ(flags, kMbOkCancel | kMbIconQuestion);
      return reply;
    });
    TVTagItem editor = Rule("taxisEditor", {"source"});
    editor.AddCaption = "Редактор открытой оси";
    editor.EditFormClass = "TStubForm";
    editor.Caption = "Ось";
    // hidden is in no rule's Tags and not a root tag, and it has no AddCaption.
    TVTagItem hidden = Rule("hidden");
    TVTagItem source = Rule("source", {"source"});
    source.AddCaption = "Источник данных";
    // Numbering by level writes each new source's number into n, as the numbering test shows: the
    // largest among the siblings plus one.
    source.EnumType = etLevel;
    source.EnumSet = "src";
    source.EnumAttr = "n";
    // Both defaults become plain attributes, kind and on. The on=1 default means a new source
    // starts checked.
    source.Defaults = {"kind=xls", "@on=1"};
    source.CheckAttribute = "on";
    tree.AllTags = {editor, hidden, source};
    tree.RootTags = {"taxisEditor"};
    tree.EnableReorder = true;
    tree.OnModified = [this](TVXMLTreeList&) { ++modified; };
    tree.LoadXML(test::XmlRoot(
        R"(<r><taxisEditor id="1"><source n="1"/><source n="5"/></taxisEditor><taxisEditor id="2"/></r>)"));
  }
  void TearDown() override {
    // Restores the hook and unregisters the stub, so later tests get neither.
    SetMessageHook(oldHook_);
    RegisterXMLEditForm("TStubForm", nullptr);
  }
  static std::vector<std::string> Captions(const std::vector<const TVTagItem*>& rules) {
    std::vector<std::string> captions;
    for (const TVTagItem* rule : rules) captions.push_back(rule->AddCaption);
    return captions;
  }

  TVXMLTreeList tree;
  int modified = 0;
  int reply = kIdOk;
  std::vector<std::string> questions;
  TMessageHook oldHook_;
};

TEST_F(XMLTreeListEditing, MenuOffersWhatTheRulesAllow) {
  // CreateRules offers only the root tags; AddRules also offers source, which the editor may hold.
  EXPECT_EQ(Captions(tree.CreateRules()), std::vector<std::string>{"Редактор открытой оси"});
  EXPECT_EQ(Captions(tree.AddRules()),
            (std::vector<std::string>{"Редактор открытой оси", "Источник данных"}));
  tree.SetFocusedNode(&At(tree, "0"));
  EXPECT_TRUE(tree.CanAddChild("source"));
  EXPECT_FALSE(tree.CanAddChild("taxisEditor"));
  EXPECT_TRUE(tree.CanInsertSibling("taxisEditor"));
  EXPECT_FALSE(tree.CanInsertSibling("source"));
  TVTreeMenuState state = tree.MenuState();
  EXPECT_TRUE(state.Edit && state.Delete && state.ClearSection && state.ClearAll);
  // Up is off on the first top-level node. Down is on because a second editor follows it.
  EXPECT_FALSE(state.Up);
  EXPECT_TRUE(state.Down);

  tree.SetFocusedNode(&At(tree, "0/1"));
  EXPECT_TRUE(tree.CanInsertSibling("source"));
  EXPECT_FALSE(tree.CanInsertSibling("taxisEditor"));
  state = tree.MenuState();
  EXPECT_FALSE(state.Edit);          // no dialog class
  EXPECT_FALSE(state.ClearSection);  // no children
  EXPECT_TRUE(state.Up);
  EXPECT_FALSE(state.Down);  // the last sibling
}

TEST_F(XMLTreeListEditing, NewNodesAreNumberedAndTakeTheirDefaults) {
  tree.SetFocusedNode(&At(tree, "0/0"));
  // The largest number among the siblings of the set, plus one.
  TVXMLTreeNode* below = tree.NewNode(nmInsertBelow, "source");
  ASSERT_NE(below, nullptr);
  // The defaults are written before the number, which fixes the attribute order in the element.
  EXPECT_EQ(below->Element.Xml(), R"(<source kind="xls" on="1" n="6"/>)");
  EXPECT_EQ(tree.GetFocusedNode(), below);
  EXPECT_EQ(below->Index(), 1);
  EXPECT_EQ(below->CheckState(), TVCheckState::Checked);
  // A first node of its level is number 1.
  tree.SetFocusedNode(&At(tree, "1"));
  // nmAdd appends a child of the focused node and expands that node. With no siblings the number
  // is 1.
  TVXMLTreeNode* child = tree.NewNode(nmAdd, "source");
  EXPECT_EQ(child->Element.GetAttribute("n"), "1");
  EXPECT_TRUE(At(tree, "1").Expanded());
  // One OnModified for each new node.
  EXPECT_EQ(modified, 2);
  EXPECT_EQ(Saved(tree), R"(<r><taxisEditor id="1"><source n="1"/><source kind="xls" on="1" n="6"/>)"
                         R"(<source n="5"/></taxisEditor><taxisEditor id="2">)"
                         R"(<source kind="xls" on="1" n="1"/></taxisEditor></r>)");
}

TEST_F(XMLTreeListEditing, EditOnInsertCancelledRemovesTheNode) {
  // With EditOnInsert the dialog opens as soon as the root item is made. Cancel discards the node.
  tree.AllTags[0].EditOnInsert = true;
  tree.SetFocusedNode(&At(tree, "0/1"));
  TTreeStubForm::answer = false;
  EXPECT_EQ(tree.AddRootItem("taxisEditor"), nullptr);
  EXPECT_EQ(tree.TopLevelCount(), 2);
  // A cancelled insert leaves the focus where it was and raises no OnModified.
  EXPECT_EQ(tree.GetFocusedNode(), &At(tree, "0/1"));
  EXPECT_EQ(modified, 0);
  TTreeStubForm::answer = true;
  TVXMLTreeNode* added = tree.AddRootItem("taxisEditor");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Element.Xml(), R"(<taxisEditor edited="1"/>)");
  EXPECT_EQ(added->TagCaption, "Ось");
  EXPECT_EQ(modified, 1);
  // The dialog ran for both inserts, each time with empty data.
  EXPECT_EQ(TTreeStubForm::calls, (std::vector<std::string>{"taxisEditor|", "taxisEditor|"}));
}

TEST_F(XMLTreeListEditing, TheEditDialogSeesThePreEditCopyOnSave) {
  // Replaces the stub for this test with a form that saves the tree while its dialog is open.
  RegisterXMLEditForm("TStubForm", [this] {
    struct TSaving : IXMLEditForm {
      TVXMLTreeList* tree;
      bool EditItem(TXMLListItem&, const std::string&) override { return false; }
      bool EditNode(const TXmlNode& node, const std::string& data) override {
        TXmlNode(node).SetAttribute("id", "9");
        EXPECT_EQ(data, "@id");
        // While the dialog is open the saved element carries an _old child with the attributes
        // before the edit. After OK it is gone (see the save below).
        EXPECT_EQ(Saved(*tree), R"(<r><taxisEditor id="9"><_old id="1"/><source n="1"/><source n="5"/>)"
                                R"(</taxisEditor><taxisEditor id="2"/></r>)");
        return true;
      }
    };
    auto form = std::make_unique<TSaving>();
    form->tree = &tree;
    return form;
  });
  EXPECT_TRUE(tree.EditNode(&At(tree, "0"), "@id"));
  EXPECT_EQ(Saved(tree), R"(<r><taxisEditor id="9"><source n="1"/><source n="5"/></taxisEditor>)"
                         R"(<taxisEditor id="2"/></r>)");
  EXPECT_EQ(modified, 1);
  // A node whose rule has no dialog is not edited; an unknown class raises.
  EXPECT_FALSE(tree.EditNode(&At(tree, "0/0"), ""));
  tree.AllTags[0].EditFormClass = "TNoSuchForm";
  EXPECT_THROW(tree.EditNode(&At(tree, "0"), ""), EClassNotFound);
}

TEST_F(XMLTreeListEditing, DeleteClearAndMoveAskAndSelectAsTheyShould) {
  // Deleting a later sibling selects the one before it.
  tree.SetFocusedNode(&At(tree, "0/1"));
  reply = kIdCancel;
  // The cancelled question keeps the node; only the OK below deletes.
  tree.DeleteFocused();
  EXPECT_EQ(At(tree, "0").ChildCount(), 2);
  reply = kIdOk;
  tree.DeleteFocused();
  EXPECT_EQ(tree.GetFocusedNode(), &At(tree, "0/0"));
  // Deleting the only child selects the parent.
  tree.DeleteFocused();
  EXPECT_EQ(tree.GetFocusedNode(), &At(tree, "0"));
  // The question is asked once for every DeleteFocused, the cancelled one included.
  EXPECT_EQ(questions, std::vector<std::string>(3, "Подтверждение|Элемент будет удален. Продолжить?"));
  EXPECT_EQ(modified, 2);

  // Moving down the second-to-last sibling makes it the last; the last stays.
  tree.MoveFocusedDown();
  EXPECT_EQ(At(tree, "1").Element.GetAttribute("id"), "1");
  // Moving the last sibling down changes nothing and does not count as a change: modified rises
  // from 2 to 4 over three moves.
  tree.MoveFocusedDown();
  EXPECT_EQ(At(tree, "1").Element.GetAttribute("id"), "1");
  tree.MoveFocusedUp();
  EXPECT_EQ(At(tree, "0").Element.GetAttribute("id"), "1");
  EXPECT_EQ(modified, 4);

  questions.clear();
  tree.SetFocusedNode(&At(tree, "1"));
  // NewNode moves the focus to the new child, so the editor is focused again before ClearSection.
  tree.NewNode(nmAdd, "source");
  tree.SetFocusedNode(&At(tree, "1"));
  tree.ClearSection();
  EXPECT_EQ(At(tree, "1").ChildCount(), 0);
  reply = kIdCancel;
  // ClearAll asks before it clears, and Cancel keeps both top-level nodes.
  tree.ClearAll();
  EXPECT_EQ(tree.TopLevelCount(), 2);
  reply = kIdOk;
  tree.ClearAll();
  EXPECT_EQ(tree.TopLevelCount(), 0);
  EXPECT_EQ(tree.GetFocusedNode(), nullptr);
  EXPECT_EQ(questions, (std::vector<std::string>{
                           "Подтверждение|Все дочерние элементы будут удалены. Продолжить?",
                           "Подтверждение|Все элементы будут удалены. Продолжить?",
                           "Подтверждение|Все элементы будут удалены. Продолжить?"}));
  // With no nodes left, Clear all is off in the menu.
  EXPECT_FALSE(tree.MenuState().ClearAll);
}

TEST(XMLTreeList, AFlatListTakesEveryRuleAsRootTag) {
  TVXMLTreeList tree;
  tree.AllTags = {Rule("a"), Rule("b")};
  // When no rule holds another, Loaded fills RootTags with every tag in rule order and returns
  // true. With nesting it returns false and leaves RootTags empty.
  EXPECT_TRUE(tree.Loaded());
  EXPECT_EQ(tree.RootTags, (std::vector<std::string>{"a", "b"}));
  TVXMLTreeList nested;
  nested.AllTags = {Rule("a", {"b"}), Rule("b")};
  EXPECT_FALSE(nested.Loaded());
  EXPECT_TRUE(nested.RootTags.empty());
}

}  // namespace
}  // namespace tarq
