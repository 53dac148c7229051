// The information message with "Больше не показывать": its flag in the
// settings store, and a message that shows when the store cannot be had.
#include "editor/dialogs/tooltipform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/settingsstore.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

// The runner records each message's text with whether its checkbox was visible, and sets NoMore
// from `tick` as a user ticking the box would.
class TooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTooltipRunner([this](TfrmTooltip& form) {
      shown.push_back(form.Text + (form.CheckBoxVisible ? "|box" : "|nobox"));
      form.NoMore = tick;
    });
  }
  void TearDown() override { SetTooltipRunner(nullptr); }

  // Each test gets its own settings file in a fresh folder.
  test::TempDir dir;
  TSettingsStore store{dir.File("registry.ini")};
  std::vector<std::string> shown;
  bool tick = false;
};

TEST_F(TooltipTest, TickedBoxKeepsTheMessageHidden) {
  ShowTooltip("hiddenLines", "Строки скрыты", &store);
  // Unticked, nothing is stored for the flag.
  EXPECT_EQ(store.ReadString(kTooltipKey, "hiddenLines"), "");
  tick = true;
  ShowTooltip("hiddenLines", "Строки скрыты", &store);
  // The flag is stored as "1" and read back here under the upper-cased name.
  EXPECT_EQ(store.ReadString(kTooltipKey, "HIDDENLINES"), "1");
  // With the flag set, this third call shows nothing, so only two entries are recorded.
  ShowTooltip("hiddenLines", "Строки скрыты", &store);
  EXPECT_EQ(shown, (std::vector<std::string>{"Строки скрыты|box", "Строки скрыты|box"}));
}

// An empty flag name shows no checkbox, ignores the tick and writes no key at all.
TEST_F(TooltipTest, WithoutFlagNameTheMessageAlwaysShowsWithoutBox) {
  tick = true;
  ShowTooltip("", "Всегда", &store);
  ShowTooltip("", "Всегда", &store);
  EXPECT_EQ(shown, (std::vector<std::string>{"Всегда|nobox", "Всегда|nobox"}));
  EXPECT_FALSE(store.KeyExists(kTooltipKey));
}

// "0" leaves A shown while "True" hides B, so only A is recorded.
TEST_F(TooltipTest, FlagValuesOtherThanTrueDoNotHide) {
  store.WriteValue(kTooltipKey, "a", "0");
  store.WriteValue(kTooltipKey, "b", "True");
  ShowTooltip("a", "A", &store);
  ShowTooltip("b", "B", &store);
  EXPECT_EQ(shown, (std::vector<std::string>{"A|box"}));
}

TEST_F(TooltipTest, AStoreThatCannotBeWrittenStillShowsAndStoresNothing) {
  const std::string folderAsFile = dir.File("folder.ini");
  // A folder at the settings file's path keeps the store from being written.
  ASSERT_EQ(::mkdir(folderAsFile.c_str(), 0700), 0);
  TSettingsStore broken(folderAsFile);
  tick = true;
  ShowTooltip("hiddenLines", "Строки скрыты", &broken);
  ShowTooltip("hiddenLines", "Строки скрыты", &broken);
  // Both calls show the message, since the ticked flag could not be kept.
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace tarq
