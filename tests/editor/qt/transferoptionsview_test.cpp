// The dialog "Загрузка данных" on the offscreen platform over the real XBRL
// runtime: the user checks the models and the choices in its controls, and
// "Загрузить" loads the demo's XBRL file into them (kept as a PNG).
#include "editor/groups/qt/transferoptionsview.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/instance.h"
#include "runtime/messagehook.h"
#include "tests/editor/instancefacts.h"
#include "tests/editor/qt/whenmodal.h"
#include "tests/editor/registryenv.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

class TransferOptionsWindow : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return 0;
    });
    view_ = std::make_unique<TtransferOptionsView>();
    TTransferServices services;
    services.Facade = [this] { return facade_.get(); };
    services.Forms = registry_.get();
    services.ShowModal = [this] { return view_->ShowModal(*model_); };
    model_ = std::make_unique<TtransferOptionsFrm>(services, &view_->Tree());
  }
  void TearDown() override {
    // The window first: it points into the dialog's model.
    view_.reset();
    model_.reset();
    SetMessageHook(oldHook_);
    RegistryEnvironment::TearDown();
  }

  size_t FactCount(const std::string& model) {
    TInstance instance;
    facade_->GetXbrl(model, instance, 0, nullptr);
    return test::FactLines(instance).size();
  }

  TMessageHook oldHook_;
  std::unique_ptr<TtransferOptionsView> view_;
  std::unique_ptr<TtransferOptionsFrm> model_;
  std::vector<std::string> messages_;
};

TEST_F(TransferOptionsWindow, TheCheckedModelsAreLoadedWithTheChosenMode) {
  bool shown = false;
  test::WhenModal([&](QWidget* modal) {
    shown = modal == view_.get();
    // An XBRL file: no time bindings to choose, the note in their place.
    EXPECT_FALSE(view_->rgPeriods->isVisible());
    EXPECT_TRUE(view_->infoPanel->isVisible());
    EXPECT_FALSE(view_->BitBtn3->isVisible());
    QTest::mouseClick(view_->cbAll, Qt::LeftButton, {}, QPoint(6, view_->cbAll->height() / 2));
    view_->Existing[2]->click();
    view_->cbTaxis->click();
    QTest::qWait(50);
    const QImage shot = view_->grab().toImage();
    QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
    EXPECT_TRUE(shot.save(QString(TARQ_BINARY_DIR) + "/screens/transfer_options.png"));
    QTest::mouseClick(view_->BitBtn1, Qt::LeftButton);
  });
  model_->TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(view_->isVisible());
  EXPECT_EQ(model_->TransferMode(), 'a' + 0x10);
  EXPECT_EQ(model_->CheckedModelKeys(), (std::vector<std::string>{"BAL", "PNL", "RCV"}));
  EXPECT_EQ(messages_, std::vector<std::string>{kTransferDone});
  EXPECT_EQ(FactCount("BAL"), 20u);
  EXPECT_EQ(FactCount("PNL"), 14u);
}

// "наложены без замены" with every model checked, twice: the second load
// finds every fact in place, which is said, and the dialog closes as after
// the first.
TEST_F(TransferOptionsWindow, ACopyLoadedTwiceSucceedsBothTimes) {
  const std::vector<std::vector<std::string>> said = {
      {kTransferDone},
      {std::string(kTransferDone) + "\r\nНовых показателей нет: все 40 показателей файла уже есть в хранилище"}};
  for (const std::vector<std::string>& expected : said) {
    messages_.clear();
    bool shown = false;
    test::WhenModal([&](QWidget* modal) {
      shown = modal == view_.get();
      QTest::mouseClick(view_->cbAll, Qt::LeftButton, {}, QPoint(6, view_->cbAll->height() / 2));
      view_->Existing[0]->click();
      QTest::mouseClick(view_->BitBtn1, Qt::LeftButton);
    });
    model_->TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(view_->isVisible());
    EXPECT_EQ(model_->TransferMode(), 'A');
    EXPECT_EQ(messages_, expected);
    EXPECT_EQ(FactCount("BAL"), 20u);
    EXPECT_EQ(FactCount("PNL"), 14u);
  }
}

// "Выбрать / Снять все" shows the list as it is when the dialog opens again;
// "Загрузить" with nothing checked says so, loads nothing and keeps the
// dialog open.
TEST_F(TransferOptionsWindow, TheCheckAllBoxFollowsTheListAndNothingCheckedLoadsNothing) {
  test::WhenModal([&](QWidget*) {
    QTest::mouseClick(view_->cbAll, Qt::LeftButton, {}, QPoint(6, view_->cbAll->height() / 2));
    EXPECT_TRUE(view_->cbAll->isChecked());
    QTest::mouseClick(view_->BitBtn2, Qt::LeftButton);
  });
  model_->TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);

  bool open = false;
  test::WhenModal([&](QWidget*) {
    EXPECT_FALSE(view_->cbAll->isChecked());
    EXPECT_TRUE(model_->CheckedModelKeys().empty());
    QTest::mouseClick(view_->BitBtn1, Qt::LeftButton);
    open = view_->isVisible();
    QTest::mouseClick(view_->BitBtn2, Qt::LeftButton);
  });
  Commands();
  model_->TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);
  EXPECT_TRUE(open);
  EXPECT_EQ(messages_, std::vector<std::string>{kTransferNoModels});
  EXPECT_EQ(Commands({"LOCK", "^GET_XBRL", "^PUT_XBRL"}), std::vector<std::string>{});
}

TEST_F(TransferOptionsWindow, CancelLoadsNothing) {
  test::WhenModal([&](QWidget*) {
    QTest::mouseClick(view_->cbAll, Qt::LeftButton, {}, QPoint(6, view_->cbAll->height() / 2));
    QTest::mouseClick(view_->BitBtn2, Qt::LeftButton);
  });
  Commands();
  model_->TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);
  EXPECT_EQ(Commands({"LOCK", "^PUT_XBRL"}), std::vector<std::string>{});
  EXPECT_TRUE(messages_.empty());
}

// The process-wide dialog, shown once and closed by the window system, goes
// at the program's end: its window before the form the window points into.
TEST_F(TransferOptionsWindow, TheProcessWideDialogFreesItsWindowBeforeItsForm) {
  std::vector<std::string> freed;
  InstallTransferOptionsView();
  const TTransferViewMaker windowMaker = SetTransferViewMaker(nullptr);
  ASSERT_TRUE(windowMaker);
  QPointer<TtransferOptionsView> window;
  SetTransferViewMaker([&] {
    std::unique_ptr<ITransferDialogView> made = windowMaker();
    window = dynamic_cast<TtransferOptionsView*>(made.get());
    QObject::connect(window, &QObject::destroyed, [&freed] { freed.push_back("window"); });
    return made;
  });
  // The form's façade getter lives as long as the form does.
  std::shared_ptr<int> formLife(new int(0), [&freed](int* life) {
    delete life;
    freed.push_back("form");
  });
  TransferOptions().SetFacade([this, formLife] { return facade_.get(); });
  formLife.reset();
  ASSERT_FALSE(window.isNull());

  bool shown = false;
  test::WhenModal([&](QWidget* modal) {
    shown = modal == window.data();
    modal->close();
  });
  TransferDataToModels(nullptr, testing::DemoFolder() + "/data/demo-2024.xbrl", "", 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(freed.empty());

  FreeTransferOptions();
  SetTransferViewMaker(nullptr);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(freed, (std::vector<std::string>{"window", "form"}));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace tarq
