// The bound controls, each loaded and saved over a table of XML cases: the
// values they show, what they write (an empty value removes the attribute),
// and the rule that a disabled or hidden control writes nothing while its
// parents' state does not count.
#include "xmls/xmlcontrols.h"

#include <QVBoxLayout>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "tests/xmls/xmlroot.h"

#include "xmls/xmllistviewwidget.h"

namespace tarq {
namespace {

using test::XmlRoot;

// Loads control from xml, runs between (checks, user input), saves into the
// same element and returns it as saved.
template <typename Control>
std::string LoadThenSave(Control& control, const std::string& xml,
                         const std::function<void()>& between = {}) {
  const TXmlNode root = XmlRoot(xml);
  control.LoadXML(root);
  if (between) between();
  control.SaveXML(root);
  return root.Xml();
}

TEST(XMLEdit, LoadsAndSavesItsAddress) {
  const struct {
    std::string xml, tag, attr, shown, typed, saved;
  } cases[] = {
      {R"(<r v="abc"/>)", "", "v", "abc", "", "<r/>"},  // emptied: the attribute goes
      {R"(<r v="abc"/>)", "", "@v", "abc", "x y", R"(<r v="x y"/>)"},
      {"<r/>", "", "v", "", "new", R"(<r v="new"/>)"},
      {"<r/>", "", "v", "", "", "<r/>"},
      {"<r><c>inner</c></r>", "c", "", "inner", "changed", "<r><c>changed</c></r>"},
      {"<r/>", "c", "v", "", "made", R"(<r><c v="made"/></r>)"},
      {R"(<r v="Ёлка"/>)", "", "v", "Ёлка", "ёлка & <ель>", R"(<r v="ёлка &amp; &lt;ель&gt;"/>)"},
  };
  for (const auto& c : cases) {
    TXMLEdit edit;
    edit.SetXMLTag(c.tag);
    edit.SetXMLAttribute(c.attr);
    const std::string saved = LoadThenSave(edit, c.xml, [&] {
      EXPECT_EQ(StdText(edit.text()), c.shown) << c.xml;
      edit.setText(QText(c.typed));
    });
    EXPECT_EQ(saved, c.saved) << c.xml << " " << c.tag << "|" << c.attr;
  }
}

TEST(XMLLabel, ShowsItsValueOrKeepsItsCaptionAndWritesNothing) {
  const struct {
    std::string xml, tag, attr, shown;
  } cases[] = {
      {R"(<r name="Отчёт"/>)", "", "name", "Отчёт"},
      {R"(<r name="Отчёт"/>)", "", "", "Caption"},    // no address: the caption stays
      {"<r/>", "", "name", "Caption"},                // missing: the caption is the default
      {"<r><programName>tarq</programName></r>", "programName", "", "tarq"},
  };
  for (const auto& c : cases) {
    TXMLLabel label;
    label.setText("Caption");
    label.SetXMLTag(c.tag);
    label.SetXMLAttribute(c.attr);
    EXPECT_EQ(LoadThenSave(label, c.xml, [&] { EXPECT_EQ(StdText(label.text()), c.shown); }),
              XmlRoot(c.xml).Xml());
  }
}

TEST(XMLListBox, ItemsTravelAsCommaText) {
  TXMLListBox list;
  list.SetXMLAttribute("items");
  // A value written without quotes splits at its blanks as well as its commas.
  list.LoadXML(XmlRoot(R"(<r items="first item,second"/>)"));
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(0)->text(), "first");
  EXPECT_EQ(list.item(1)->text(), "item");

  // What the list writes comes back whole: items with blanks, commas or
  // quotes are quoted.
  list.clear();
  list.addItems({"a b", "c", "d,e", "say \"hi\""});
  const TXmlNode root = XmlRoot("<r/>");
  list.SaveXML(root);
  EXPECT_EQ(root.GetAttribute("items"), R"("a b",c,"d,e","say ""hi""")");
  TXMLListBox reloaded;
  reloaded.SetXMLAttribute("items");
  reloaded.LoadXML(root);
  ASSERT_EQ(reloaded.count(), 4);
  EXPECT_EQ(reloaded.item(0)->text(), "a b");
  EXPECT_EQ(reloaded.item(2)->text(), "d,e");
  EXPECT_EQ(reloaded.item(3)->text(), "say \"hi\"");

  list.clear();
  EXPECT_EQ(LoadThenSave(list, R"(<r items="x"/>)", [&] { list.clear(); }), "<r/>");
}

TEST(XMLCheckBox, ChecksOnItsExactValue) {
  const struct {
    std::string xml, check, uncheck;
    bool loaded, set;
    std::string saved;
  } cases[] = {
      {R"(<r f="1"/>)", "1", "", true, false, "<r/>"},  // unchecked, empty: removed
      {R"(<r f="1"/>)", "1", "0", true, false, R"(<r f="0"/>)"},
      {"<r/>", "1", "0", false, true, R"(<r f="1"/>)"},
      {R"(<r f="01"/>)", "1", "", false, false, "<r/>"},
      {R"(<r f="Y"/>)", "y", "n", false, true, R"(<r f="y"/>)"},  // exact, case and all
      {R"(<r f=""/>)", "", "x", true, false, R"(<r f="x"/>)"},
  };
  for (const auto& c : cases) {
    TXMLCheckBox box;
    box.SetXMLAttribute("f");
    box.SetCheckValue(c.check);
    box.SetUncheckValue(c.uncheck);
    const std::string saved = LoadThenSave(box, c.xml, [&] {
      EXPECT_EQ(box.isChecked(), c.loaded) << c.xml;
      box.setChecked(c.set);
    });
    EXPECT_EQ(saved, c.saved) << c.xml;
  }
}

TEST(XMLRadioButton, OnlyTheCheckedButtonOfAGroupWrites) {
  QWidget group;
  auto* a = new TXMLRadioButton(&group);
  auto* b = new TXMLRadioButton(&group);
  auto* tagged = new TXMLRadioButton(&group);
  auto* unbound = new TXMLRadioButton(&group);
  for (auto* button : {a, b}) button->SetXMLAttribute("mode");
  a->SetCheckValue("a");
  b->SetCheckValue("b");
  tagged->SetCheckWhenNodes("item[@on='1']");
  tagged->setAutoExclusive(false);
  unbound->SetCheckValue("u");
  unbound->setAutoExclusive(false);

  const struct {
    std::string xml;
    bool a, b, tagged;
    std::string saved;
  } cases[] = {
      {R"(<r mode="b"/>)", false, true, false, R"(<r mode="b"/>)"},
      {R"(<r mode="a"><item on="1"/></r>)", true, false, true, R"(<r mode="a"><item on="1"/></r>)"},
      // A value none of them stands for leaves the whole group off.
      {R"(<r mode="z"/>)", false, false, false, R"(<r mode="z"/>)"},
  };
  for (const auto& c : cases) {
    unbound->setChecked(true);  // without an address it never writes
    const TXmlNode root = XmlRoot(c.xml);
    LoadControlsXML(root, &group);
    EXPECT_EQ(a->isChecked(), c.a) << c.xml;
    EXPECT_EQ(b->isChecked(), c.b) << c.xml;
    EXPECT_EQ(tagged->isChecked(), c.tagged) << c.xml;
    SaveControlsXML(root, &group);
    EXPECT_EQ(root.Xml(), c.saved);
  }
  // The user's choice is what the group writes.
  const TXmlNode root = XmlRoot(R"(<r mode="b"/>)");
  LoadControlsXML(root, &group);
  a->setChecked(true);
  EXPECT_FALSE(b->isChecked());
  SaveControlsXML(root, &group);
  EXPECT_EQ(root.Xml(), R"(<r mode="a"/>)");
}

TEST(XMLComboBox, ValuesAndShownTexts) {
  TXMLComboBox combo;
  combo.SetXMLAttribute("enc");
  combo.SetXMLDisplayed("encName");
  combo.SetItems({"win1251=Windows-1251", "utf8=UTF-8", "Plain", "=Пусто"});
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.itemText(0), "Windows-1251");
  EXPECT_EQ(combo.itemText(1), "UTF-8");
  EXPECT_EQ(combo.itemText(2), "Plain");
  EXPECT_EQ(combo.itemText(3), "Пусто");
  EXPECT_FALSE(combo.isEditable());

  const struct {
    std::string xml;
    int selected;
    std::string value, saved;
  } cases[] = {
      {R"(<r enc="utf8"/>)", 1, "utf8", R"(<r enc="utf8" encName="UTF-8"/>)"},
      {R"(<r enc="UTF8"/>)", 1, "utf8", R"(<r enc="utf8" encName="UTF-8"/>)"},
      // Not a value but a shown text.
      {R"(<r enc="windows-1251"/>)", 0, "win1251",
       R"(<r enc="win1251" encName="Windows-1251"/>)"},
      {R"(<r enc="plain"/>)", 2, "Plain", R"(<r enc="Plain" encName="Plain"/>)"},
      // A line with an empty name stands for itself as its value.
      {R"(<r enc="пусто"/>)", 3, "=Пусто", R"(<r enc="=Пусто" encName="Пусто"/>)"},
      // Nothing matches: nothing selected, both attributes removed.
      {R"(<r enc="koi8" encName="KOI8"/>)", -1, "", "<r/>"},
  };
  for (const auto& c : cases) {
    const std::string saved = LoadThenSave(combo, c.xml, [&] {
      EXPECT_EQ(combo.currentIndex(), c.selected) << c.xml;
      EXPECT_EQ(combo.GetValue(), c.value) << c.xml;
    });
    EXPECT_EQ(saved, c.saved) << c.xml;
  }
  combo.SetValue("WIN1251");
  EXPECT_EQ(combo.currentIndex(), 0);
}

TEST(XMLComboBox, FillsItsLinesFromAListView) {
  auto* view = new TXMLListViewWidget;
  view->Model().itemTag = "src";
  view->Model().LoadItems(
      XmlRoot(R"(<r><src id="1" name="Один"/><src id="2"/><src name="x"/></r>)"));

  TXMLComboBox combo;
  combo.SetXMLAttribute("source");
  combo.SetXMLListView(view);
  combo.SetListAttrVal("@id");
  combo.SetListAttrDisplay("@name");
  combo.SetListIncludeEmpty(true);
  const std::string saved = LoadThenSave(combo, R"(<r source="2"/>)", [&] {
    EXPECT_EQ(combo.Items(), (std::vector<std::string>{"=", "1=Один", "2=", "=x"}));
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.setCurrentIndex(0);  // the empty choice
  });
  EXPECT_EQ(saved, "<r/>");

  // Without a display path the value is shown.
  combo.SetListAttrDisplay("");
  combo.SetListIncludeEmpty(false);
  combo.LoadXML(XmlRoot("<r/>"));
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"1=1", "2=2", "="}));

  delete view;  // the combo box lets go of a list that is gone
  EXPECT_EQ(combo.XMLListView(), nullptr);
  combo.LoadXML(XmlRoot(R"(<r source="1"/>)"));
  EXPECT_EQ(combo.currentIndex(), 0);
}

// One control of each kind set to write a value; the table below switches
// each off in one of the two ways.
struct TWriters {
  QWidget form;
  QWidget* parent = new QWidget(&form);
  TXMLEdit* edit = new TXMLEdit(parent);
  TXMLListBox* list = new TXMLListBox(parent);
  TXMLCheckBox* check = new TXMLCheckBox(parent);
  TXMLRadioButton* radio = new TXMLRadioButton(parent);
  TXMLComboBox* combo = new TXMLComboBox(parent);
  TXMLListViewWidget* rows = new TXMLListViewWidget(parent);

  TWriters() {
    edit->SetXMLAttribute("edit");
    list->SetXMLAttribute("list");
    check->SetXMLAttribute("check");
    check->SetCheckValue("1");
    radio->SetXMLAttribute("radio");
    radio->SetCheckValue("r");
    combo->SetXMLAttribute("combo");
    combo->SetItems({"c=C"});
    rows->Model().collectionTag = "rows";
    rows->Model().itemTag = "row";
  }
  std::vector<QWidget*> All() const { return {edit, list, check, radio, combo, rows}; }
  // Every control gets a value that differs from what the element holds.
  void Fill() {
    edit->setText("e");
    list->addItem("l");
    check->setChecked(true);
    radio->setChecked(true);
    combo->setCurrentIndex(0);
  }
};

TEST(BoundControls, DisabledOrHiddenControlsWriteNothing) {
  const std::string before = R"(<r edit="old"><rows><row n="1"/></rows></r>)";
  for (size_t which = 0; which < 6; ++which) {
    for (const bool hide : {false, true}) {
      TWriters writers;
      const TXmlNode root = XmlRoot(before);
      LoadControlsXML(root, &writers.form);
      writers.Fill();
      writers.rows->Model().Item(0).Element().SetAttribute("n", "2");
      QWidget* off = writers.All()[which];
      if (hide) {
        off->hide();
      } else {
        off->setEnabled(false);
      }
      EXPECT_FALSE(IsControlActive(off));
      SaveControlsXML(root, &writers.form);
      const std::string name = off->metaObject()->className();
      const char* attributes[] = {"edit", "list", "check", "radio", "combo"};
      if (which < 5) {
        EXPECT_EQ(root.GetAttribute(attributes[which]), which == 0 ? "old" : "") << name << hide;
      } else {
        EXPECT_EQ(root.SelectSingleNode("rows/row").GetAttribute("n"), "1") << name << hide;
      }
      // The others wrote.
      EXPECT_EQ(root.GetAttribute("check"), which == 2 ? "" : "1") << name << hide;
      EXPECT_EQ(root.SelectSingleNode("rows/row").GetAttribute("n"), which == 5 ? "1" : "2");
    }
  }
}

TEST(BoundControls, OnlyTheControlsOwnStateCounts) {
  TWriters writers;
  // A parent switched off, never shown, or shown and then hidden, does not
  // stop its children from writing.
  writers.parent->setEnabled(false);
  writers.form.show();
  writers.form.hide();
  for (QWidget* control : writers.All()) EXPECT_TRUE(IsControlActive(control));
  const TXmlNode root = XmlRoot("<r/>");
  writers.Fill();
  SaveControlsXML(root, &writers.form);
  EXPECT_EQ(root.Xml(), R"(<r edit="e" list="l" check="1" radio="r" combo="c"><rows/></r>)");

  QWidget never;
  auto* child = new TXMLEdit(&never);
  EXPECT_TRUE(IsControlActive(child));
  child->setVisible(false);
  EXPECT_FALSE(IsControlActive(child));
  child->setVisible(true);
  EXPECT_TRUE(IsControlActive(child));
}

template <typename Container>
void CheckContainer() {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);  // layouts are passed over by the walks
  auto* top = new TXMLEdit;
  top->SetXMLAttribute("v");
  layout->addWidget(top);
  auto* box = new Container;
  layout->addWidget(box);
  box->SetXMLTag("opts");
  box->SetXPathHide("@hideOpts");
  auto* plain = new QWidget(box);  // plain widgets are walked into
  auto* inner = new TXMLEdit(plain);
  inner->SetXMLAttribute("v");

  // The children load from the element XMLTag finds, not from the one
  // handed to the walk.
  TXmlNode root = XmlRoot(R"(<r v="top"><opts v="inner"/></r>)");
  LoadControlsXML(root, &form);
  EXPECT_EQ(StdText(top->text()), "top");
  EXPECT_EQ(StdText(inner->text()), "inner");
  EXPECT_FALSE(box->isHidden());

  // Without the element they show their empty state; saving makes it.
  root = XmlRoot(R"(<r v="top" hideOpts="1"/>)");
  LoadControlsXML(root, &form);
  EXPECT_EQ(StdText(inner->text()), "");
  EXPECT_TRUE(box->isHidden());
  inner->setText("typed");
  // The box writes although it is hidden: only its children's own state counts.
  SaveControlsXML(root, &form);
  EXPECT_EQ(root.Xml(), R"(<r v="top" hideOpts="1"><opts v="typed"/></r>)");
  EXPECT_EQ(root.OwnerDocument().SelectNodes("//temp").size(), 0u);

  // XPathShow shows, XPathHide has the last word, a failing query changes
  // nothing.
  box->SetXPathShow("item");
  box->SetXPathHide("");
  box->LoadXML(XmlRoot("<r><item/></r>"));
  EXPECT_FALSE(box->isHidden());
  box->LoadXML(XmlRoot("<r/>"));
  EXPECT_TRUE(box->isHidden());
  box->SetXPathShow("item[[");
  box->LoadXML(XmlRoot("<r><item/></r>"));
  EXPECT_TRUE(box->isHidden());

  // No XMLTag: the children use the element itself.
  box->SetXMLTag("");
  box->SetXPathShow("");
  root = XmlRoot(R"(<r v="self"/>)");
  box->LoadXML(root);
  EXPECT_EQ(StdText(inner->text()), "self");
}

TEST(BoundContainers, PanelAndGroupBoxBindTheirChildren) {
  CheckContainer<TXMLPanel>();
  CheckContainer<TXMLGroupBox>();
}

TEST(BoundContainers, AMultiStepTagIsAnErrorNotAnElement) {
  TXMLPanel panel;
  panel.SetXMLTag("a/b");
  new TXMLEdit(&panel);
  const TXmlNode root = XmlRoot("<r/>");
  EXPECT_THROW(panel.SaveXML(root), EXmlError);
  EXPECT_EQ(root.Xml(), "<r/>");
}

}  // namespace
}  // namespace tarq
