// The protocol window on the offscreen platform: the protocol of a real
// validation run of the demo library grows in the page as its records are
// rendered, and its blocks open and close when their titles are clicked,
// in the live page and in the stored file alike.
#include "editor/validation/qt/protocolwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "browser/web/webbrowserex.h"
#include "editor/validation/qt/validationwindow.h"
#include "runtime/messagehook.h"
#include "tests/editor/demorun.h"
#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

class ProtocolWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = new TxbrlHTMLProtocolWindow();
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->resize(900, 700);
    window_->show();
  }
  void TearDown() override { delete window_; }

  // Waits until the page shows everything the model's document holds.
  void Settle() {
    for (int i = 0; i < 1500 && !window_->PageCurrent(); ++i) QTest::qWait(20);
    ASSERT_TRUE(window_->PageCurrent());
    window_->Protocol()->EvaluateScript("1");
  }
  // A new document with the protocol's title, shown in the page.
  TxbrlHTMLProtocolForm& StartDocument() {
    TxbrlHTMLProtocolForm& model = window_->Model();
    model.NewDocument();
    model.StartProtocol();
    Settle();
    return model;
  }
  QVariant Eval(const QString& script) { return window_->Protocol()->EvaluateScript(script); }
  // The page holds the document's elements, in the same order, with the
  // same classes.
  void ExpectPageMirrorsDocument(const TProtocolDocument& doc) {
    std::string expected;
    std::vector<const THtmlNode*> pending(doc.Body()->Children().rbegin(), doc.Body()->Children().rend());
    while (!pending.empty()) {
      const THtmlNode* node = pending.back();
      pending.pop_back();
      if (node->IsText()) continue;
      expected += QString::fromStdString(node->TagName()).toUpper().toStdString() + "." +
                  (node->SharedStyle() != 0 ? THtmlDocument::StyleClassName(node->SharedStyle()) : "") + ",";
      pending.insert(pending.end(), node->Children().rbegin(), node->Children().rend());
    }
    const QString page = Eval("[].map.call(document.body.getElementsByTagName('*'),function(e){"
                              "return e.tagName+'.'+(e.className.match(/tq\\d+/)||[''])[0]+',';}).join('')")
                             .toString();
    EXPECT_EQ(page.toStdString(), expected);
  }
  // The display of the first DIV after the link whose text is title.
  QString DisplayAfter(const QString& title) {
    return Eval(QString("(function(){var a=[].find.call(document.getElementsByTagName('a'),"
                        "function(x){return x.textContent==%1;});"
                        "var d=a.parentNode.getElementsByTagName('div')[0];return d.style.display;})()")
                    .arg("'" + title + "'"))
        .toString();
  }
  void Click(const QString& title) {
    EXPECT_TRUE(Eval(QString("(function(){var a=[].find.call(document.getElementsByTagName('a'),"
                             "function(x){return x.textContent==%1;});if(!a)return false;a.click();return true;})()")
                         .arg("'" + title + "'"))
                    .toBool())
        << title.toStdString();
  }

  TxbrlHTMLProtocolWindow* window_ = nullptr;
};

TEST_F(ProtocolWindow, ARealRunGrowsInThePageAndItsBlocksOpenAndClose) {
  testing::TClientFolders folders;
  const std::vector<std::string> records = test::DemoValidationRecords(folders / "run");
  if (records.empty() && testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
  ASSERT_FALSE(records.empty());

  TxbrlHTMLProtocolForm& model = window_->Model();
  EXPECT_EQ(window_->windowTitle(), "Протокол логического контроля");
  model.NewDocument();
  TProtocolDocument& doc = model.Document();
  model.StartProtocol();
  model.StructureState = 1;
  model.Idle = false;
  model.BtnStop.Enabled = true;
  model.ControlsChanged();
  Settle();
  // Half the records, then the rest: the page follows the document.
  const size_t half = records.size() / 2;
  for (size_t i = 0; i < records.size(); ++i) {
    bool stop = false;
    model.RenderProgressRecord(stop, ParseProgressRecord(records[i]));
    if (i + 1 == half) {
      Settle();
      EXPECT_TRUE(Eval("document.body.textContent.indexOf('Бухгалтерский баланс')>=0").toBool());
    }
  }
  Settle();
  const QString pageText = Eval("document.body.innerText").toString();
  EXPECT_TRUE(pageText.contains("DEM_BAL_ASSETS; Срабатывание 1")) << pageText.toStdString();
  EXPECT_TRUE(pageText.contains("Проверок: ")) << pageText.toStdString();

  // The balance has a violation: its role is open and its title red.
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "");
  EXPECT_EQ(Eval("[].find.call(document.getElementsByTagName('a'),function(x){"
                 "return x.textContent=='Бухгалтерский баланс';}).style.color")
                .toString(),
            "rgb(255, 0, 0)");
  Click("Бухгалтерский баланс");
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "none");
  Click("Бухгалтерский баланс");
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "");
  // A firing's formula block opens and closes too; a variable opens its own.
  Click("Итого активы равно сумме строк 010-040");
  EXPECT_EQ(Eval("[].find.call(document.getElementsByTagName('a'),function(x){"
                 "return x.textContent=='Итого активы равно сумме строк 010-040';})"
                 ".parentNode.getElementsByTagName('div')[0].style.display")
                .toString(),
            "");
  const QString totalBlock =
      "document.getElementById([].find.call(document.getElementsByTagName('a'),function(x){"
      "return x.textContent=='total';}).getAttribute('data-toggle')).style.display";
  EXPECT_EQ(Eval(totalBlock).toString(), "none");
  Click("total");
  EXPECT_EQ(Eval(totalBlock).toString(), "");
  // One script opens and closes every block; the page has no other.
  EXPECT_EQ(Eval("document.scripts.length").toInt(), 1);
  EXPECT_EQ(Eval("document.querySelectorAll('[onclick]').length").toInt(), 0);
  ExpectPageMirrorsDocument(doc);

  // Blocks the user opened stay open while the protocol grows.
  bool stop = false;
  model.RenderProgressRecord(stop, 8, 0, 0, "", "", "последняя заметка");
  // A piece of HTML from outside whose table a browser would build
  // otherwise than the document holds it goes in node by node.
  model.RenderProgressRecord(stop, 7, 0, 0, "", "?", "select\t<table><tr><td>клетка</td></tr></table><b>ж</b>");
  Settle();
  ExpectPageMirrorsDocument(doc);
  EXPECT_TRUE(Eval("document.body.textContent.indexOf('клетка')>=0").toBool());
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "");
  EXPECT_TRUE(Eval("document.body.textContent.indexOf('последняя заметка')>=0").toBool());

  // During a run the window stays.
  const TMessageHook saved = SetMessageHook([](void*, const std::string&, const std::string&, unsigned) {
    return kIdOk;
  });
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  SetMessageHook(saved);

  QImage shot;
  for (int i = 0; i < 600; ++i) {
    shot = window_->grab().toImage();
    if (HasInk(shot)) break;
    QTest::qWait(50);
  }
  EXPECT_TRUE(HasInk(shot));
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(shot.save(QString(TARQ_BINARY_DIR) + "/screens/protocol_window.png"));

  // The stored file: the same blocks open and close by their attributes.
  const std::string stored = doc.Html();
  EXPECT_TRUE(test::ParseHtml(stored).Parsed);
  QSignalSpy loaded(window_->Protocol(), &QWebEngineView::loadFinished);
  window_->Protocol()->setHtml(QString::fromStdString(stored), QUrl("about:blank"));
  ASSERT_TRUE(loaded.wait(60000));
  // Nothing of the live page is left: the file's own scripts do the work.
  EXPECT_TRUE(Eval("window.__tq === undefined").toBool());
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "");
  Click("Бухгалтерский баланс");
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "none");
  Click("Бухгалтерский баланс");
  EXPECT_EQ(DisplayAfter("Бухгалтерский баланс"), "");
  EXPECT_EQ(DisplayAfter("Отчет о финансовых результатах").isEmpty(),
            doc.Body()->InnerText().find("Нарушений: 0") == std::string::npos);
  model.Idle = true;
}

// A load that finishes late, taken for the shell of the document just
// started while it still belongs to the page shown before, gives the new
// document to nothing: the page that does hold it is the one that loads
// next. The late finish is handed over here when a loaded machine's browser
// may hand it: after the new document has asked for its page.
TEST_F(ProtocolWindow, ALateFinishOfThePageBeforeIsNotTakenForTheNewDocument) {
  TxbrlHTMLProtocolForm& model = window_->Model();
  Settle();
  model.NewDocument();
  TProtocolDocument& doc = model.Document();
  model.StartProtocol();
  window_->Flush();
  emit window_->Protocol()->loadFinished(true);
  Settle();
  bool stop = false;
  model.RenderProgressRecord(stop, 8, 0, 0, "", "", "заметка после загрузки");
  Settle();
  EXPECT_TRUE(Eval("document.body.textContent.indexOf('заметка после загрузки')>=0").toBool());
  ExpectPageMirrorsDocument(doc);
  model.Idle = true;
}

// A record handed to the page is not shown until the page has run it: the
// page runs scripts later, when its process gets to them, so the window
// counts the page current only once the page has answered. A run that ends
// waits for that before it says it is done.
TEST_F(ProtocolWindow, ARecordHandedToThePageCountsAsShownOnlyOnceThePageHasRunIt) {
  TxbrlHTMLProtocolForm& model = StartDocument();
  bool stop = false;
  model.RenderProgressRecord(stop, 8, 0, 0, "", "", "запись в пути");
  window_->Flush();
  // No event has been processed since: the page cannot have run it.
  EXPECT_FALSE(window_->PageCurrent());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->PageCurrent(); }, 30000));
  // Asked with no script of the window's own between.
  QString text;
  window_->Protocol()->page()->runJavaScript("document.body.textContent",
                                             [&text](const QVariant& v) { text = v.toString(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isNull(); }, 30000));
  EXPECT_TRUE(text.contains("запись в пути")) << text.toStdString();
  model.Idle = true;
}

// How a page loses, in the middle of a run, what the window gave it: the
// user reloads it (its menu offers that), before the last record or after
// it; or its elements are gone, so that the next script of the journal
// fails there.
enum class TPageLoss { ReloadBetweenRecords, ReloadAfterTheLastRecord, ElementsGoneBetweenRecords };

// The page starts over with the whole document: the run's end finds every
// record shown, soon, not after the wait for the page has run out.
TEST_F(ProtocolWindow, APageThatLosesTheDocumentDuringARunStartsOverWithEveryRecord) {
  const struct {
    TPageLoss Loss;
    const char* Name;
  } cases[] = {{TPageLoss::ReloadBetweenRecords, "reloaded between records"},
               {TPageLoss::ReloadAfterTheLastRecord, "reloaded after the last record"},
               {TPageLoss::ElementsGoneBetweenRecords, "elements gone between records"}};
  constexpr int kRecords = 12;
  const auto note = [](int i) { return "заметка номер " + std::to_string(i) + ";"; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TxbrlHTMLProtocolForm& model = StartDocument();
    model.Idle = false;
    const auto lose = [&] {
      Settle();
      if (c.Loss == TPageLoss::ElementsGoneBetweenRecords) {
        EXPECT_TRUE(Eval("document.body.textContent='';window.__tq=[];true").toBool());
        return;
      }
      QSignalSpy loaded(window_->Protocol(), &QWebEngineView::loadFinished);
      window_->Protocol()->triggerPageAction(QWebEnginePage::Reload);
      EXPECT_TRUE(loaded.wait(60000));
    };
    bool stop = false;
    for (int i = 0; i < kRecords; ++i) {
      if (i == kRecords / 2 && c.Loss != TPageLoss::ReloadAfterTheLastRecord) lose();
      model.RenderProgressRecord(stop, 8, 0, 0, "", "", note(i));
      // Each record in a script of its own, as a run's records come.
      window_->Flush();
    }
    if (c.Loss == TPageLoss::ReloadAfterTheLastRecord) lose();
    // Every case goes on to the text on failure: it shows what the page
    // lacks.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          window_->Flush();
          return window_->PageCurrent();
        },
        30000));
    const QString text = Eval("document.body.innerText").toString();
    for (int i = 0; i < kRecords; ++i)
      EXPECT_TRUE(text.contains(QString::fromStdString(note(i)))) << note(i) << "\n" << text.toStdString();
    ExpectPageMirrorsDocument(model.Document());
    model.Idle = true;
  }
}

// The run's wait for the page ends at its bound even when the page is not
// there yet, and the protocol says so, once for the run.
TEST_F(ProtocolWindow, AWaitForThePageThatRunsOutIsSaidInTheProtocolOnce) {
  TxbrlHTMLProtocolForm& model = StartDocument();
  const auto said = [&] {
    const std::string text = model.Document().Body()->InnerText();
    int count = 0;
    for (size_t at = text.find(kProtocolPageBehind); at != std::string::npos;
         at = text.find(kProtocolPageBehind, at + 1))
      ++count;
    return count;
  };
  bool stop = false;
  TProtocolWindowView patient(*window_);
  model.RenderProgressRecord(stop, 8, 0, 0, "", "", "запись вовремя");
  patient.WaitForDocument();
  EXPECT_TRUE(window_->PageCurrent());
  EXPECT_EQ(said(), 0);
  // No time at all: the page cannot have run what was just handed to it.
  TProtocolWindowView hasty(*window_, 0ms);
  for (const char* record : {"запись в пути", "еще одна запись в пути"}) {
    model.RenderProgressRecord(stop, 8, 0, 0, "", "", record);
    hasty.WaitForDocument();
    EXPECT_FALSE(window_->PageCurrent());
    EXPECT_EQ(said(), 1);
  }
  Settle();
  EXPECT_TRUE(Eval("document.body.innerText").toString().contains(kProtocolPageBehind));
  model.Idle = true;
}

TEST_F(ProtocolWindow, ButtonsFollowTheModel) {
  TxbrlHTMLProtocolForm& model = window_->Model();
  auto* stop = window_->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
  ASSERT_NE(stop, nullptr);
  QList<QPushButton*> buttons = window_->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->text(), "Остановить");
  EXPECT_EQ(buttons[1]->text(), "Печать");
  EXPECT_EQ(buttons[2]->text(), "Открыть в обозревателе");
  for (QPushButton* b : buttons) EXPECT_FALSE(b->isEnabled());
  model.BtnStop.Enabled = true;
  model.ControlsChanged();
  ASSERT_TRUE(buttons[0]->isEnabled());
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(model.BtnStop.Tag, 1);
  // The stored protocol opens only when the runtime has it.
  std::vector<std::string> opened;
  model.ProtocolPath = "protocol.html";
  model.ProtocolFileExists = [](const std::string& file) { return file == "protocol.html"; };
  model.OpenProtocolFile = [&](const std::string& file) { opened.push_back(file); };
  model.btnBrowser.Enabled = true;
  model.ControlsChanged();
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{"protocol.html"});
}

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  tarq::PrepareWebEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
