// The text editor: the text changes on OK only, and comes back with CR LF
// line breaks whatever breaks it came with.
#include "editor/dialogs/commform.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

class EditTextTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCommFormRunner(nullptr); }
};

TEST_F(EditTextTest, OkTakesTheMemoCancelKeepsTheText) {
  std::string seen;
  SetCommFormRunner([&](TcommForm& form) {
    seen = form.Caption + "|" + form.Box();
    form.SetBox(form.Box() + "\nтретья");
    return true;
  });
  std::string text = "первая\nвторая";
  EXPECT_TRUE(EditText("Описание файла", text));
  EXPECT_EQ(seen, "Описание файла|первая\r\nвторая");
  EXPECT_EQ(text, "первая\r\nвторая\r\nтретья");

  SetCommFormRunner([](TcommForm& form) {
    form.Clear();
    return false;
  });
  EXPECT_FALSE(EditText("c", text));
  EXPECT_EQ(text, "первая\r\nвторая\r\nтретья");

  SetCommFormRunner(nullptr);
  EXPECT_FALSE(EditText("c", text));
  EXPECT_EQ(text, "первая\r\nвторая\r\nтретья");
}

TEST_F(EditTextTest, EveryKindOfBreakBecomesCrLf) {
  TcommForm form;
  form.SetBox("a\r\nb\rc\nd\r\n\r\n");
  EXPECT_EQ(form.Box(), "a\r\nb\r\nc\r\nd\r\n\r\n");
  form.Clear();
  EXPECT_EQ(form.Box(), "");
}

}  // namespace
}  // namespace tarq
