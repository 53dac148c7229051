// The one routine for message boxes: replaced and put back, and the default
// that hands the caller's values to the platform's box unchanged.
#include "runtime/messagehook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

// One recorded call to the platform box, so the test can check what the default routine handed on.
struct TBox {
  void* Owner;
  std::string Text;
  std::string Caption;
  unsigned Flags;
};

// These are the Win32 MessageBox flag and answer values, so callers' flags reach the platform box
// and its answers come back without translation.
TEST(MessageHook, KeepsTheWindowsValues) {
  EXPECT_EQ(kMbOk, 0x00u);
  EXPECT_EQ(kMbOkCancel, 0x01u);
  EXPECT_EQ(kMbYesNoCancel, 0x03u);
  EXPECT_EQ(kMbYesNo, 0x04u);
  EXPECT_EQ(kMbIconError, 0x10u);
  EXPECT_EQ(kMbIconQuestion, 0x20u);
  EXPECT_EQ(kMbIconWarning, 0x30u);
  EXPECT_EQ(kMbIconInformation, 0x40u);
  EXPECT_EQ(kIdOk, 1);
  EXPECT_EQ(kIdCancel, 2);
  EXPECT_EQ(kIdYes, 6);
  EXPECT_EQ(kIdNo, 7);
}

TEST(MessageHook, DefaultShowsThePlatformBoxWithTheCallersValues) {
  std::vector<TBox> shown;
  // A recorder stands in for the platform box and answers kIdCancel. The routine it replaces is
  // kept so it can be put back at the end.
  const TMessageHook oldBox = SetPlatformMessageBox(
      [&](void* owner, const std::string& text, const std::string& caption, unsigned flags) {
        shown.push_back({owner, text, caption, flags});
        return kIdCancel;
      });
  // MessageHook calls whichever routine is installed, and DefaultMessageBox is the routine that
  // forwards to the platform box.
  const TMessageHook oldHook = SetMessageHook(DefaultMessageBox);
  int window = 0;
  EXPECT_EQ(MessageHook(&window, "Сохранить изменения?", "Подтверждение",
                        kMbYesNoCancel | kMbIconQuestion),
            kIdCancel);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Owner, &window);
  EXPECT_EQ(shown[0].Text, "Сохранить изменения?");
  EXPECT_EQ(shown[0].Caption, "Подтверждение");
  // The flags arrive ORed and unchanged: kMbYesNoCancel 0x03 with kMbIconQuestion 0x20 gives 0x23.
  EXPECT_EQ(shown[0].Flags, 0x23u);

  // Batch mode puts its own routine in place; the box is no longer asked.
  const TMessageHook defaultHook =
      SetMessageHook([](void*, const std::string&, const std::string&, unsigned) { return 0; });
  EXPECT_EQ(MessageHook(nullptr, "Операция успешно выполнена", "Информация", kMbOk), 0);
  EXPECT_EQ(shown.size(), 1u);
  // Putting back the routine saved from the batch replacement restores DefaultMessageBox, so the
  // recorder is asked once more.
  SetMessageHook(defaultHook);
  EXPECT_EQ(MessageHook(nullptr, "x", "y", kMbOk), kIdCancel);
  EXPECT_EQ(shown.size(), 2u);

  // Both routines are global, so they are restored here, or later tests would still see the
  // recorder.
  SetMessageHook(oldHook);
  SetPlatformMessageBox(oldBox);
}

TEST(MessageHook, WithoutABoxTheMessageGoesToStandardErrorAndIsAnswered0) {
  // An empty function stands for having no platform box.
  const TMessageHook oldBox = SetPlatformMessageBox({});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DefaultMessageBox(nullptr, "Файл не найден", "Ошибка", kMbOk | kMbIconError), 0);
  // With no box, the default prints "caption: text" and a newline to standard error, then answers
  // 0.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Ошибка: Файл не найден\n");
  // With no routine installed at all, MessageHook also answers 0.
  const TMessageHook oldHook = SetMessageHook({});
  EXPECT_EQ(MessageHook(nullptr, "a", "b", kMbOk), 0);
  SetMessageHook(oldHook);
  SetPlatformMessageBox(oldBox);
}

}  // namespace
}  // namespace tarq
