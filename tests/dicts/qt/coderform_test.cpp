// The code editor window over the operation code: the user composes a code
// with the keyboard in the drop-down lists and closes with OK; the code is
// read back from the model and the dictionary.
#include "dicts/qt/coderform.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "dicts/qt/qelcontrols.h"
#include "grid/dictionary.h"
#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "platform/stringlist.h"

namespace tarq {
namespace {

const std::string kData = std::string(TARQ_TEST_DATA) + "/dicts";

void SaveScreen(QWidget& widget, const QString& name) {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  widget.grab().save(folder + "/" + name + ".png");
}

class CoderFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDictionaryRegistry();
    auto owned = std::make_unique<TCoderForm>();
    form = owned.get();
    dict = std::make_unique<TTarqCoder>(std::move(owned));
    dict->SetFilePlace(kData);
    dict->SetFileName("operation.code");
  }
  void TearDown() override {
    dict.reset();
    FreeDictionaryRegistry();
  }
  TParam& Param(size_t block, size_t index) { return *dict->Coder().Blocks[block]->Params[index]; }
  TQelComboBox* List(size_t block, size_t index) { return form->PanelOf(Param(block, index))->List(); }
  // Moves the list's choice down count times, as the arrow key does.
  void Down(TQelComboBox* list, int count) {
    for (int i = 0; i < count; ++i) QTest::keyClick(list, Qt::Key_Down);
  }

  TCoderForm* form = nullptr;
  std::unique_ptr<TTarqCoder> dict;
};

TEST_F(CoderFormTest, ComposesACodeAndClosesWithOk) {
  std::string key = "10100";
  bool driven = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Код операции");
    // The kind: from "1" to "2".
    Down(List(0, 0), 1);
    EXPECT_EQ(dict->Coder().Code(), "20100");
    // The subject: from "01" to "02", securities; the issuer appears.
    TQelPanel* issuer = form->PanelOf(Param(0, 2));
    EXPECT_FALSE(issuer->isVisible());
    Down(List(0, 1), 1);
    EXPECT_TRUE(issuer->isVisible());
    // The issuer has no choice yet and shows red, as does its cell.
    EXPECT_TRUE(List(0, 2)->IsRed());
    TPosPanel* strip = form->StripOf(*dict->Coder().Blocks[0]);
    ASSERT_EQ(strip->Cells().size(), 3u);
    EXPECT_EQ(strip->Cells()[2].Number->text(), "3");
    EXPECT_EQ(strip->Cells()[2].Value->palette().color(QPalette::Window), QColor(Qt::red));
    // For outgoing operations only the resident issuer is offered.
    EXPECT_EQ(List(0, 2)->count(), 1);
    Down(List(0, 2), 1);
    EXPECT_FALSE(List(0, 2)->IsRed());
    Down(List(1, 0), 1);
    EXPECT_EQ(dict->Coder().Code(), "2021К");
    QApplication::processEvents();
    // Cells that fit are drawn white, whatever the strip's colour.
    EXPECT_EQ(strip->Cells()[1].Value->grab().toImage().pixelColor(3, 3), QColor(Qt::white));
    SaveScreen(*form, "coderform");
    // The long option of the last list wraps inside the closed box.
    QScrollBar* bar = form->findChild<QScrollArea*>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_GT(List(1, 0)->ItemHeight(), List(0, 0)->ItemHeight());
    SaveScreen(*form, "coderform-end");
    driven = true;
    QTest::mouseClick(form->OkButton, Qt::LeftButton);
  });
  EXPECT_TRUE(dict->SelectValue("ОперКод", 1, "Код операции", key));
  EXPECT_TRUE(driven);
  EXPECT_EQ(key, "2021К");
  TStringList fields;
  EXPECT_TRUE(dict->CheckValue("ОперКод", 1, true, fields, key));
}

TEST_F(CoderFormTest, CancelKeepsTheKeyAndAWrongCodeShowsRed) {
  std::string key = "10110";
  QTimer::singleShot(0, [&] {
    // The always element wants 0 at position 4.
    TPosPanel* strip = form->StripOf(*dict->Coder().Blocks[0]);
    EXPECT_EQ(strip->Cells()[2].Value->text(), "1");
    EXPECT_EQ(strip->Cells()[2].Value->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(strip->Cells()[1].Value->palette().color(QPalette::Window), QColor(Qt::white));
    // A list that matches nothing is red until it is opened.
    EXPECT_FALSE(List(0, 0)->IsRed());
    QTest::mouseClick(form->CancelButton, Qt::LeftButton);
  });
  EXPECT_FALSE(dict->SelectValue("ОперКод", 1, "", key));
  EXPECT_EQ(key, "10110");

  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(List(0, 1)->IsRed());
    List(0, 1)->showPopup();
    EXPECT_FALSE(List(0, 1)->IsRed());
    List(0, 1)->hidePopup();
    QTest::mouseClick(form->CancelButton, Qt::LeftButton);
  });
  key = "19900";
  EXPECT_FALSE(dict->SelectValue("ОперКод", 1, "", key));
}

TEST_F(CoderFormTest, ABlockWithoutParametersGetsNoSection) {
  TCoder& coder = dict->Coder();
  coder.SetView(form);
  coder.LoadFromText(R"(<coder minlength="2" maxlength="2">
      <block caption="Fixed"><always positions="1" value="A"/></block>
      <block caption="Choice"><param caption="P" positions="2"><option value="1" caption="one"/></param></block>
    </coder>)");
  ASSERT_EQ(coder.Blocks.size(), 2u);
  EXPECT_EQ(form->SectionOf(*coder.Blocks[0]), nullptr);
  EXPECT_NE(form->SectionOf(*coder.Blocks[1]), nullptr);
}

// A panel whose layout fails: the list shows what it measured.
class TFailingPanel : public TQelPanel {
 public:
  using TQelPanel::TQelPanel;
  void LayOut() override { throw Exception("layout"); }
};

TEST(TQelComboBox, ShowsItsMeasuresWhenThePanelCannotBeLaidOut) {
  std::string shown;
  TMessageHook before = SetMessageHook([&](void*, const std::string& text, const std::string&, unsigned) {
    shown = text;
    return kIdOk;
  });
  TFailingPanel panel(nullptr, "Вид");
  panel.List()->addItem("1. Поступление");
  panel.List()->Relayout(200);
  const int h = panel.List()->ItemHeight();
  EXPECT_EQ(shown, "1. Поступлениеh=" + std::to_string(h) + "H=" + std::to_string(h + 6) +
                       "AWidth=200");
  SetMessageHook(before);
}

}  // namespace
}  // namespace tarq
