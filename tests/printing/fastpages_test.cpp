/*
 * Tests TFastPages, which runs print tasks and writes each page as a numbered .emf file in a
 * folder. Each test gets a fresh producer over its own folder, named after the test. Start begins
 * a run, a busy file exists while it is running, and Step or Run produce the pages. Play loads a
 * page file and replays it onto a recording canvas for inspection. ReadPageTrailer reads back the
 * height a page used. TFakeObject reports its heights in its own 1400-high units, which the
 * producer scales to the printable height Ph.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/sysutils.h"
#include "printing/emf.h"
#include "printing/fastpages.h"
#include "tests/printing/fakeobject.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

class FastPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test name, so tests never see each other's page files.
    folder_ = std::filesystem::path(TARQ_BINARY_DIR) / "test-pages" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // pages_ is declared after measure_, so it is destroyed before the canvas it was given.
    pages_ = std::make_unique<TFastPages>(folder_.string(), measure_);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The page played onto a recording canvas.
  std::unique_ptr<TRecordingCanvas> Play(int pageNo) const {
    const std::vector<uint8_t> data = ReadWholeFile(PageFileName(folder_.string(), pageNo));
    auto canvas = std::make_unique<TRecordingCanvas>();
    PlayEnhMetaFile(*canvas, TEmfFile(data), TXForm{});
    return canvas;
  }
  // The printable height of a portrait page; the page-number band takes 192.
  int Ph() const {
    // 297 mm page height minus two 5 mm margins, minus the 192-unit number band when numbers are
    // printed.
    return MMToPageUnits(297) - MMToPageUnits(5) - MMToPageUnits(5) - (pages_->PageNumbers == pnNone ? 0 : 192);
  }

  std::filesystem::path folder_;
  TRecordingCanvas measure_;
  std::unique_ptr<TFastPages> pages_;
};

TEST_F(FastPagesTest, PagesAreNumberedAndFilesNamed) {
  // Numbers are padded to four digits; wider numbers are kept whole.
  EXPECT_EQ(PageFileName("/p", 7), "/p/0007.emf");
  EXPECT_EQ(PageFileName("/p", 10000), "/p/10000.emf");
  auto object = std::make_shared<TFakeObject>("A", std::vector<int>{1400, 1400});
  pages_->PageNumbers = pnBottomRight;
  pages_->AddComponentTask(object, 0, true);
  // Start(0) still writes 0001 and 0002, and page 1 gets no number, whereas Start(3) below numbers
  // its first page.
  pages_->Start(0);
  EXPECT_TRUE(std::filesystem::exists(pages_->BusyFile()));
  pages_->Run();
  EXPECT_EQ(Files(), (std::vector<std::string>{"0001.emf", "0002.emf"}));
  EXPECT_EQ(object->printedOn, (std::vector<int>{1, 2}));
  EXPECT_EQ(object->ended, 1);
  // Page 1 holds only the object's own text.
  EXPECT_TRUE(Play(1)->Calls("text").size() == 1);  // page 1 carries no number
  EXPECT_FALSE(Play(2)->Calls("text").empty());
  // The page number is drawn last, as a quoted '2'.
  EXPECT_TRUE(Play(2)->Calls("text").back().ends_with("'2'"));
  // A page filled to the object's full 1400 units counts as the whole printable height.
  EXPECT_EQ(ReadPageTrailer(PageFileName(folder_.string(), 1)).UsedHeight, Ph());
  // A used-up object prints nothing.
  pages_->Start(1);
  pages_->Run();
  // The folder is empty, so Start cleared the previous run's pages before the object printed
  // nothing.
  EXPECT_TRUE(Files().empty());
  // Numbering from 3 numbers every page.
  pages_->ClearTasks();
  pages_->AddComponentTask(std::make_shared<TFakeObject>("B", std::vector<int>{1400}), 0, true);
  pages_->Start(3);
  pages_->Run();
  EXPECT_EQ(Files(), (std::vector<std::string>{"0003.emf"}));
  EXPECT_TRUE(Play(3)->Calls("text").back().ends_with("'3'"));
  // A missing file gives a trailer of kind 0 instead of throwing.
  EXPECT_EQ(ReadPageTrailer(folder_.string() + "/missing.emf").Kind, 0);
}

TEST_F(FastPagesTest, ATaskContinuesThePageOfTheOneBefore) {
  auto first = std::make_shared<TFakeObject>("A", std::vector<int>{420});
  auto second = std::make_shared<TFakeObject>("B", std::vector<int>{560});
  pages_->AddComponentTask(first, 0, true);
  // With false as the last argument, the second task goes on page 1 below the first; only one file
  // results.
  pages_->AddComponentTask(second, 0, false);
  pages_->Start(1);
  pages_->Run();
  EXPECT_EQ(Files(), (std::vector<std::string>{"0001.emf"}));
  // For example, 420 of 1400 is 30%, so used = 0.3 x Ph; the second object is told that height
  // back in its own units, about 420.
  const int used = MulDiv(420, Ph(), 1400);
  EXPECT_EQ(second->topRows, (std::vector<int>{MulDiv(used, 1400, Ph())}));
  EXPECT_EQ(ReadPageTrailer(PageFileName(folder_.string(), 1)).UsedHeight,
            MulDiv(second->topRows[0] + 560, Ph(), 1400));
  const auto page = Play(1);
  EXPECT_EQ(page->Calls("text").size(), 2u);
}

// The first object fills 1260/1400 = 90% of the page. The second is told its top lies at 80%, and
// the page is played with a vertical scale of 0.8 x Ph / used, about 0.889, so the first part is
// squeezed into 80%.
TEST_F(FastPagesTest, AFullPageIsSqueezedToMakeRoom) {
  auto first = std::make_shared<TFakeObject>("A", std::vector<int>{1260});
  auto second = std::make_shared<TFakeObject>("B", std::vector<int>{100});
  pages_->AddComponentTask(first, 0, true);
  pages_->AddComponentTask(second, 0, false);
  pages_->Start(1);
  pages_->Run();
  EXPECT_EQ(second->topRows, (std::vector<int>{MulDiv(MulDiv(Ph(), 80, 100), 1400, Ph())}));
  const int used = MulDiv(1260, Ph(), 1400);
  const double scale = 0.8 * Ph() / used;
  const auto page = Play(1);
  bool squeezed = false;
  // "transform 1 0 0 " is 16 characters long, so substr(16) starts at the fourth matrix value, the
  // vertical scale.
  for (const std::string& call : page->Calls("transform 1 0 0 "))
    squeezed = squeezed || std::abs(std::stod(call.substr(16)) - scale) < 1e-4;
  EXPECT_TRUE(squeezed);
}

TEST_F(FastPagesTest, AHeaderFollowedByAFooterLeavesNoPage) {
  auto header = std::make_shared<TFakeObject>("H", std::vector<int>{200});
  auto footer = std::make_shared<TFakeObject>("F", std::vector<int>{200});
  auto body = std::make_shared<TFakeObject>("B", std::vector<int>{200});
  struct TProvider : IPreparePrintTasks {
    std::map<std::string, std::shared_ptr<IPrintingObject>> objects;
    std::shared_ptr<IPrintingObject> MakeTask(const std::string& name, std::unique_ptr<TPrintOptions>&) override {
      // std::map::operator[] gives an empty pointer for an unknown name such as "none", so that
      // task has no object.
      return objects[name];
    }
  } provider;
  provider.objects = {{"header", header}, {"footer", footer}, {"body", body}};
  pages_->AddTask("header", &provider, 1, true, 0);
  pages_->AddTask("footer", &provider, 2, true, 0);
  pages_->AddTask("none", &provider, 0, true, 0);
  pages_->AddTask("body", &provider, 0, true, 0);
  pages_->Start(1);
  pages_->Run();
  // The footer task right after the header never prints, and only the body's single page is
  // written.
  EXPECT_TRUE(footer->printedOn.empty());
  EXPECT_EQ(body->printedOn, (std::vector<int>{1}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"0001.emf"}));
}

TEST_F(FastPagesTest, LandscapeAndMirroredPages) {
  // The object's page is 1400 x 1000, wider than tall, so every file must come out landscape.
  auto wide = std::make_shared<TFakeObject>("W", std::vector<int>{1000, 1000}, TPoint{1400, 1000});
  pages_->PageNumbers = pnTopLeft;
  pages_->NumberOnFirstPage = true;
  pages_->MirrowMargins = true;
  pages_->AddComponentTask(wide, 0, true);
  pages_->Start(1);
  pages_->Run();
  for (int page : {1, 2}) {
    const std::vector<uint8_t> data = ReadWholeFile(PageFileName(folder_.string(), page));
    const TEmfFile file(data);
    EXPECT_GT(file.Width, file.Height);
  }
  // Numbered from the first page with mirrored margins, the number's font is turned -900 on page 1
  // and 900 on page 2.
  EXPECT_FALSE(Play(1)->Calls("font DejaVu Sans -128 style 0 color 000000 esc -900/-900").empty());
  EXPECT_FALSE(Play(2)->Calls("font DejaVu Sans -128 style 0 color 000000 esc 900/900").empty());

  // Portrait, mirrored: the wide margin is on the left of odd pages and on
  // the right of even ones.
  auto tall = std::make_shared<TFakeObject>("T", std::vector<int>{1400, 1400});
  pages_->ClearTasks();
  pages_->PageNumbers = pnNone;
  pages_->AddComponentTask(tall, 0, true);
  pages_->Start(1);
  pages_->Run();
  // The default left margin is 20 mm and the others 5 mm, as the PageSetup test shows. With
  // mirroring, the page clip starts at the wide margin on odd pages and at the narrow one on even
  // pages.
  const int wideMargin = MMToPageUnits(20), narrow = MMToPageUnits(5);
  EXPECT_TRUE(Play(1)->Calls("clip " + std::to_string(wideMargin) + ",").size() == 1);
  EXPECT_TRUE(Play(2)->Calls("clip " + std::to_string(narrow) + ",").size() == 1);
}

TEST_F(FastPagesTest, DeletingTheBusyFileStopsTheRun) {
  auto object = std::make_shared<TFakeObject>("A", std::vector<int>(50, 1400));
  pages_->AddComponentTask(object, 0, true);
  auto context = std::make_unique<TPrintOptions>();
  TPrintOptions* given = context.get();
  pages_->Start(1, std::move(context));
  // Each Step returns true while the run goes on. Here two steps write two of the fifty pages.
  EXPECT_TRUE(pages_->Step());
  // The context handed to Start reaches BeginPrint unchanged.
  EXPECT_EQ(object->jobs.front(), given);
  EXPECT_TRUE(pages_->Step());
  std::filesystem::remove(pages_->BusyFile());
  // With the busy file gone, the next Step ends the object's job and stops the run without writing
  // a third page.
  EXPECT_FALSE(pages_->Step());
  EXPECT_FALSE(pages_->Running());
  EXPECT_EQ(object->ended, 1);
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(FastPagesTest, PageSetupRestartsWithTheNewValues) {
  auto object = std::make_shared<TFakeObject>("A", std::vector<int>(3, 1400));
  pages_->AddComponentTask(object, 0, true);
  pages_->Start(1);
  EXPECT_TRUE(pages_->Step());
  TPageSetup shown;
  // The callback sees the current setup. Returning false throws away its change, so the left
  // margin stays 20 and the run carries on.
  EXPECT_FALSE(pages_->PageSetup([&](TPageSetup& setup) {
    shown = setup;
    setup.Left = 40;
    return false;
  }));
  EXPECT_EQ(shown, (TPageSetup{20, 5, 5, 5, false, pnNone, 1, false}));
  EXPECT_EQ(pages_->MarginLeftMM, 20);
  EXPECT_TRUE(pages_->Running());

  // Returning true applies the new values: the object's job is ended and the run restarts from
  // page 5 with a 40 mm left margin.
  EXPECT_TRUE(pages_->PageSetup([](TPageSetup& setup) {
    setup.Left = 40;
    setup.FirstPage = 5;
    return true;
  }));
  EXPECT_EQ(object->ended, 1);
  EXPECT_TRUE(pages_->Running());
  pages_->Run();
  // The object was asked again from where it was; the folder was emptied.
  EXPECT_EQ(Files(), (std::vector<std::string>{"0005.emf", "0006.emf"}));
  EXPECT_EQ(Play(5)->Calls("clip " + std::to_string(MMToPageUnits(40)) + ",").size(), 1u);
}

// An object that keeps answering with nothing printed is given up.
TEST_F(FastPagesTest, AnObjectThatNeverPrintsIsGivenUp) {
  struct TEmpty : TFakeObject {
    TEmpty() : TFakeObject("E", {}) {}
    // Always claims success with nothing printed, so the object never runs out of pages by itself.
    bool PrintPage(int, TCanvas&, TPrintOptions*, int& height) override {
      height = 0;
      return true;
    }
  };
  auto object = std::make_shared<TEmpty>();
  pages_->AddComponentTask(object, 0, true);
  pages_->Start(1);
  int steps = 0;
  while (pages_->Step() && steps < 1000) ++steps;
  EXPECT_LT(steps, 1000);
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace tarq
