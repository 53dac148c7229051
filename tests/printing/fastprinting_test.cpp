/*
 * Tests TFastPrinting, the component that holds page settings in its TFastPages producer and runs
 * print jobs. Width and height changes are reported through OnPageSize in 1200-per-inch units. A
 * named task's object comes from the make-task event first, then from the task's provider, then
 * from the component's provider. Production advances on timer ticks driven by TTickedTimers.
 * Previews open through a global hook. An exception on a tick ends the run and is kept as
 * FatalError.
 */
#include "printing/fastprinting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/exceptions.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/platform/tickedtimers.h"
#include "tests/printing/fakeobject.h"

namespace tarq {
namespace {

// Logs every name it is asked for. The first time it is asked without a context it makes one and
// remembers it, so a test can check which jobs received it.
struct TProvider : IPreparePrintTasks {
  std::map<std::string, std::shared_ptr<IPrintingObject>> objects;
  std::vector<std::string> asked;
  TPrintOptions* madeContext = nullptr;
  std::shared_ptr<IPrintingObject> MakeTask(const std::string& name, std::unique_ptr<TPrintOptions>& context) override {
    asked.push_back(name);
    if (!context) {
      context = std::make_unique<TPrintOptions>();
      madeContext = context.get();
    }
    // std::map::operator[] returns an empty pointer for a name it does not hold.
    return objects[name];
  }
};

class FastPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(TARQ_BINARY_DIR) / "test-pages" /
              ("printing-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  size_t PageCount() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      count += entry.path().extension() == ".emf";
    return count;
  }
  std::filesystem::path folder_;
  TRecordingCanvas measure_;
};

TEST_F(FastPrintingTest, SettingsLiveInTheProducerAndPageSizeIsReported) {
  TFastPrinting printing(measure_, folder_.string());
  EXPECT_EQ(printing.WidthMM(), 210);
  EXPECT_EQ(printing.HeightMM(), 297);
  EXPECT_EQ(printing.MarginLeftMM(), 20);
  EXPECT_EQ(printing.PageNumbers(), pnNone);
  // No callback is set yet, so this change is not reported and sizes stays empty.
  printing.SetWidthMM(148);  // nobody listens yet
  std::vector<TPoint> sizes;
  printing.SetOnPageSize([&](TPoint size) { sizes.push_back(size); });
  printing.SetHeightMM(210);
  printing.SetWidthMM(297);
  ASSERT_EQ(sizes.size(), 2u);
  // 148 mm x 1200 / 25.4 = 6992.1, rounded to 6992; the 210 mm height just set gives 9921, and the
  // later 297 mm width gives 14031.
  EXPECT_EQ(sizes[0].X, 6992);  // 148 mm at 1200 per inch
  EXPECT_EQ(sizes[0].Y, 9921);
  EXPECT_EQ(sizes[1].X, 14031);
  printing.SetMarginLeftMM(30);
  printing.SetMirrowMargins(true);
  // The settings are stored in the producer, not in the component.
  EXPECT_EQ(printing.Pages().MarginLeftMM, 30);
  EXPECT_TRUE(printing.Pages().MirrowMargins);
  int progress = 0;
  printing.SetOnProgress([&](int page) { progress = page; });
  printing.OnProgress()(4);
  EXPECT_EQ(progress, 4);
}

// Where a named task's object comes from: the make-task event first, then
// the task's own provider, then the component's task provider.
TEST_F(FastPrintingTest, NamedTasksAreMadeByTheEventThenTheirProvider) {
  TFastPrinting printing(measure_, folder_.string());
  auto fromEvent = std::make_shared<TFakeObject>("E", std::vector<int>{1400});
  auto fromOwn = std::make_shared<TFakeObject>("O", std::vector<int>{1400});
  auto fromComponent = std::make_shared<TFakeObject>("C", std::vector<int>{1400});
  TProvider own, component;
  own.objects = {{"event", fromOwn}, {"own", fromOwn}};
  component.objects = {{"component", fromComponent}};
  std::vector<std::string> eventAsked;
  // The event answers only "event"; for the other names it leaves task empty, so the lookup falls
  // through to the providers.
  printing.SetOnMakeTask([&](const std::string& name, std::shared_ptr<IPrintingObject>& task) {
    eventAsked.push_back(name);
    if (name == "event") task = fromEvent;
  });
  printing.SetTaskProvider(&component);
  printing.AddTask("event", &own, 0, true, 0);
  printing.AddTask("own", &own, 0, true, 0);
  printing.AddTask("component", nullptr, 0, true, 0);
  printing.Start(1);
  printing.Pages().Run();
  EXPECT_EQ(eventAsked, (std::vector<std::string>{"event", "own", "component"}));
  // "event" was served by the event, so the own provider is asked only for "own"; "component" has
  // no provider of its own and goes to the component's provider.
  EXPECT_EQ(own.asked, (std::vector<std::string>{"own"}));
  EXPECT_EQ(fromEvent->printedOn, (std::vector<int>{1}));
  EXPECT_EQ(fromOwn->printedOn, (std::vector<int>{2}));
  EXPECT_EQ(fromComponent->printedOn, (std::vector<int>{3}));
  // The context a provider makes is the run's: later tasks print with it.
  ASSERT_NE(own.madeContext, nullptr);
  // The own provider made the context while serving "own", and the later component task prints
  // with that same context.
  EXPECT_EQ(fromComponent->jobs.front(), own.madeContext);

  // A provider that goes away is no longer asked; its task is skipped.
  TProvider other;
  // An unrelated provider going away leaves the setting alone; only the component's own provider
  // clears it.
  printing.Notification(&other);
  EXPECT_EQ(printing.TaskProvider(), &component);
  printing.Notification(&component);
  EXPECT_EQ(printing.TaskProvider(), nullptr);
  printing.SetOnMakeTask(nullptr);
  printing.ClearTasks();
  printing.AddTask("component", nullptr, 0, true, 0);
  printing.AddComponentTask(nullptr, 0, true);  // a component that prints nothing
  printing.Start(1);
  printing.Pages().Run();
  // With no event and no provider the named task is skipped, and a null component task prints
  // nothing, so no page is written.
  EXPECT_EQ(PageCount(), 0u);
}

TEST_F(FastPrintingTest, ProductionRunsOnTimerTicksAndOpensThePreview) {
  TTickedTimers timers;
  std::vector<TFastPages*> previews;
  // SetOpenPreviewForm returns the previous hook, which is put back at the end.
  const TOpenPreviewForm before = SetOpenPreviewForm([&](TFastPages* pages) { previews.push_back(pages); });
  {
    TFastPrinting printing(measure_, folder_.string());
    auto object = std::make_shared<TFakeObject>("A", std::vector<int>{1400, 1400, 700});
    printing.AddComponentTask(object, 0, true);
    printing.Start(1);  // no preview asked for
    EXPECT_TRUE(previews.empty());
    // Start with no preview registers one timer, and ticking runs the whole job to the end in
    // under 1000 ticks.
    EXPECT_EQ(timers.Count(), 1u);
    EXPECT_LT(timers.TickAll(), 1000);
    EXPECT_FALSE(printing.Pages().Running());
    EXPECT_EQ(PageCount(), 3u);
    EXPECT_EQ(object->ended, 1);

    printing.SetShowPreview(true);
    printing.ClearTasks();
    printing.AddComponentTask(std::make_shared<TFakeObject>("B", std::vector<int>{1400}), 0, true);
    printing.Start(1);
    // With ShowPreview set, Start opens a preview on the component's producer.
    EXPECT_EQ(previews, (std::vector<TFastPages*>{&printing.Pages()}));
    timers.TickAll();
    EXPECT_EQ(PageCount(), 1u);
  }
  // The component closes the preview it opened.
  EXPECT_EQ(previews.size(), 2u);
  // Leaving the block destroys the component, which calls the hook with nullptr to close its
  // preview.
  EXPECT_EQ(previews.back(), nullptr);
  SetOpenPreviewForm(before);
}

TEST_F(FastPrintingTest, AFailureOnATimerTickEndsTheRun) {
  struct TFailing : TFakeObject {
    TFailing() : TFakeObject("F", {1400, 1400}) {}
    bool PrintPage(int pageNo, TCanvas& canvas, TPrintOptions* job, int& height) override {
      // The first page prints and the second throws, so the failure happens on a later tick.
      if (pageNo == 2) throw Exception("out of paper");
      return TFakeObject::PrintPage(pageNo, canvas, job, height);
    }
  };
  TTickedTimers timers;
  TFastPrinting printing(measure_, folder_.string());
  auto object = std::make_shared<TFailing>();
  printing.AddComponentTask(object, 0, true);
  printing.Start(1);
  timers.TickAll();
  // The failing tick removes the timer, stops the run, keeps the message and ends the object's
  // job. It also removes the busy file and leaves the one finished page.
  EXPECT_EQ(timers.Count(), 0u);
  EXPECT_FALSE(printing.Pages().Running());
  EXPECT_EQ(printing.Pages().FatalError(), "out of paper");
  EXPECT_EQ(object->ended, 1);
  EXPECT_FALSE(std::filesystem::exists(printing.Pages().BusyFile()));
  EXPECT_EQ(PageCount(), 1u);
}

}  // namespace
}  // namespace tarq
