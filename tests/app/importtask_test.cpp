#include "app/import/importtask.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// The options offered follow the kind of the chosen file; a new task gets
// its defaults once a file is chosen.
TEST(ImportTaskOptions, FollowTheKindOfTheFile) {
  TimportTaskOptions text;
  text.UpdateOptions("/data/report.TXT");
  EXPECT_EQ(text.Means, "model");
  EXPECT_EQ(text.Cells, "color");
  EXPECT_EQ(text.Format, "tab");
  EXPECT_EQ(text.Encoding, "win1251");
  EXPECT_EQ(text.ListProcessing, "import");
  EXPECT_TRUE(text.TextEnabled);
  EXPECT_FALSE(text.WorkbookEnabled);
  EXPECT_TRUE(text.ModelEnabled);
  EXPECT_TRUE(text.LineNumbersEnabled);

  TimportTaskOptions book;
  book.ListProcessing = "native";
  book.UpdateOptions("/data/report.xlsx");
  EXPECT_FALSE(book.TextEnabled);
  EXPECT_TRUE(book.WorkbookEnabled);
  EXPECT_EQ(book.Format, "");  // no default for a box that is off
  EXPECT_EQ(book.Encoding, "");
  EXPECT_EQ(book.ListProcessing, "native");
  book.Means = "page";
  book.MeansChanged();
  EXPECT_FALSE(book.ModelEnabled);
  book.UpdateOptions("/data/report.xls");
  EXPECT_EQ(book.Means, "page");
  EXPECT_FALSE(book.ModelEnabled);

  // An XML file leaves the path and the list processing; the model means
  // and the picker stay off when another file is chosen afterwards.
  TimportTaskOptions xml;
  xml.LineNumbers = true;
  xml.UpdateOptions("/data/forms.xml");
  EXPECT_FALSE(xml.LineNumbers);
  EXPECT_FALSE(xml.LineNumbersEnabled);
  EXPECT_FALSE(xml.TextEnabled);
  EXPECT_FALSE(xml.WorkbookEnabled);
  EXPECT_FALSE(xml.ModelEnabled);
  EXPECT_FALSE(xml.ModelMeansEnabled);
  EXPECT_FALSE(xml.PickModelEnabled);
  xml.UpdateOptions("/data/report.csv");
  EXPECT_TRUE(xml.TextEnabled);
  EXPECT_TRUE(xml.LineNumbersEnabled);
  EXPECT_TRUE(xml.ModelEnabled);
  EXPECT_FALSE(xml.ModelMeansEnabled);
  EXPECT_FALSE(xml.PickModelEnabled);
}

}  // namespace
}  // namespace tarq
