// Opening a document for the user: what cannot be opened is said through
// the message hook, at once or when a slow opener gives up, and the file
// stays.
#include "runtime/showdocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/showfile.h"
#include "runtime/messagehook.h"
#include "tests/core/launcherspy.h"
#include "tests/core/scratchfolder.h"
#include "tests/core/slowopener.h"
#include "tests/platform/tickedtimers.h"

namespace tarq {
namespace {

using testing::PathExists;
using testing::ScratchFolder;
using testing::WriteFile;

const char kNotOpened[] =
    "Ошибка|Не удалось открыть файл: на компьютере нет программы, которая открывает такие "
    "файлы.\r\nФайл сохранен:\r\n";

class ShowDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldHook_ = SetMessageHook([this](void* owner, const std::string& text, const std::string& caption,
                                     unsigned) {
      messages_.push_back(caption + "|" + text);
      owners_.push_back(owner);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook_);
    TDeleteFileThread::StopAll();
  }

  // Ticks the user-interface timers until a message has come; the bound only
  // keeps a broken build from hanging.
  bool TickUntilMessage() {
    for (int i = 0; i < 12000 && messages_.empty(); ++i) {
      timers_.TickOnce();
      if (messages_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !messages_.empty();
  }

  TTickedTimers timers_;
  ScratchFolder scratch_;
  TMessageHook oldHook_;
  std::vector<std::string> messages_;
  std::vector<void*> owners_;
  int owner_ = 0;
};

TEST_F(ShowDocumentTest, AMissingFileOrAnOpenerThatCannotStartIsSaidAtOnce) {
  const std::string file = scratch_ / "export.doc";
  EXPECT_FALSE(ShowDocument(file, true, &owner_));
  EXPECT_EQ(messages_, std::vector<std::string>{"Ошибка|Файл не найден:\r\n" + file});

  messages_.clear();
  WriteFile(file, "<html></html>");
  const TProgramLauncher old =
      SetProgramLauncher(testing::ImmediateLauncher([](const std::vector<std::string>&) { return false; }));
  EXPECT_FALSE(ShowDocument(file, true, &owner_));
  SetProgramLauncher(old);
  EXPECT_EQ(messages_, std::vector<std::string>{kNotOpened + file});
  EXPECT_EQ(owners_.back(), &owner_);
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(file));
}

TEST_F(ShowDocumentTest, AnOpenerThatGivesUpLateIsSaidThenAndItsFileKept) {
  // As the editor hands over its workbook: to be deleted once opened.
  const std::string file = scratch_ / "excel.xls";
  WriteFile(file, "xls");
  testing::SlowOpener opener(3, 5);
  ASSERT_TRUE(ShowDocument(file, true, &owner_));
  // Nothing waited for the opener, and nothing is said while it works.
  ASSERT_EQ(timers_.Count(), 1u);
  for (int i = 0; i < 12000 && opener.Argument().empty(); ++i) {
    timers_.TickOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(opener.Argument(), file);
  EXPECT_TRUE(messages_.empty());
  opener.OpenGate();
  ASSERT_TRUE(TickUntilMessage());
  EXPECT_EQ(messages_, std::vector<std::string>{kNotOpened + file});
  // The window that asked may be gone by then: the box belongs to none.
  EXPECT_EQ(owners_.back(), nullptr);
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(file));
}

}  // namespace
}  // namespace tarq
