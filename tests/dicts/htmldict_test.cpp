// The HTML dictionary's exchange with its page, with a stand-in page that
// records the requests and answers from a script of answers.
#include "dicts/htmldict.h"

#include <gtest/gtest.h>

#include <deque>

#include "tests/dicts/stringlines.h"

namespace tarq {
namespace {

using test::Strings;

class HtmlDict : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDictionaryRegistry();
    SetHtmlDictPageRunner([this](const std::string& uri, const std::string& request, int flags) {
      EXPECT_EQ(uri, "tarq://dicts/units.html");
      requests.push_back(request);
      flagsSeen.push_back(flags);
      if (answers.empty()) return request;  // a page that answers nothing
      std::string answer = answers.front();
      answers.pop_front();
      return answer;
    });
    dict.URI = "tarq://dicts/units.html";
  }
  void TearDown() override {
    SetHtmlDictPageRunner(nullptr);
    FreeDictionaryRegistry();
  }

  std::deque<std::string> answers;
  std::vector<std::string> requests;
  std::vector<int> flagsSeen;
  TExtHTMLDict dict;
};

TEST_F(HtmlDict, APickedCodeIsCheckedWithoutThePage) {
  answers = {"796\tШтука\tшт"};
  std::string key = "166";
  EXPECT_TRUE(dict.SelectValue("units", 1, "Единица", key));
  EXPECT_EQ(key, "796");
  EXPECT_EQ(requests, (std::vector<std::string>{"edit,166"}));
  EXPECT_EQ(flagsSeen, (std::vector<int>{kHtmlDictPickFlags}));

  TStringList fields;
  fields.Add("старое");
  EXPECT_TRUE(dict.CheckValue("units", 1, true, fields, "796"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"796", "Штука", "шт"}));
  EXPECT_EQ(requests.size(), 1u);

  // Another key runs the page hidden; its answer is cached in turn.
  answers = {"112\tЛитр"};
  EXPECT_TRUE(dict.CheckValue("units", 1, true, fields, "112"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"112", "Литр"}));
  EXPECT_EQ(requests.back(), "verify,112");
  EXPECT_EQ(flagsSeen.back(), kHtmlDictCheckFlags);

  // Without the verify flag an unknown key is taken as it is.
  EXPECT_TRUE(dict.CheckValue("units", 1, false, fields, "999"));
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(fields.Count(), 2);

  // A bare value: the value is its only field.
  answers = {"006"};
  EXPECT_TRUE(dict.SelectValue("units", 1, "", key));
  EXPECT_EQ(key, "006");
  fields.Clear();
  EXPECT_TRUE(dict.CheckValue("units", 1, true, fields, "006"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"006"}));
}

TEST_F(HtmlDict, AnEmptyAnswerIsNoSuchKeyAndKeepsWhatWasCached) {
  answers = {"796\tШтука"};
  std::string key;
  ASSERT_TRUE(dict.SelectValue("", 0, "", key));
  answers = {""};
  TStringList fields;
  fields.Add("как было");
  EXPECT_FALSE(dict.CheckValue("", 1, true, fields, "000"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"как было"}));
  EXPECT_TRUE(dict.CheckValue("", 1, true, fields, "796"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"796", "Штука"}));
  EXPECT_FALSE(dict.Cancelled());
}

TEST_F(HtmlDict, ACancelledPickStopsFurtherChecks) {
  std::string key = "166";
  EXPECT_FALSE(dict.SelectValue("", 0, "", key));  // closed without an answer
  EXPECT_EQ(key, "166");
  EXPECT_TRUE(dict.Cancelled());
  TStringList fields;
  EXPECT_TRUE(dict.CheckValue("", 1, true, fields, "796"));
  EXPECT_EQ(fields.Count(), 0);
  EXPECT_EQ(requests.size(), 1u);

  // A check left unanswered cancels too, and passes.
  TExtHTMLDict other;
  other.URI = dict.URI;
  EXPECT_TRUE(other.CheckValue("", 1, true, fields, "796"));
  EXPECT_TRUE(other.Cancelled());
  EXPECT_TRUE(other.CheckValue("", 1, true, fields, "112"));
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(HtmlDict, RequestsCarryTheFilterAndTheRegistryReachesIt) {
  dict.SetCoderId("Единицы");
  std::shared_ptr<IFastDictionary> found;
  ASSERT_TRUE(FindDictionary("единицы", found));
  auto* ex = dynamic_cast<IFastDictionaryEx*>(found.get());
  ASSERT_NE(ex, nullptr);

  answers = {"a", "b", "c\tC", "d"};
  std::string key = "";
  TStringList fields;
  EXPECT_TRUE(found->SelectValue("единицы", 1, "", key));
  EXPECT_TRUE(ex->SelectValueEx("единицы", 1, "", key, "2024-12-31"));
  EXPECT_TRUE(ex->CheckValueEx("единицы", 1, true, fields, "x", "2024-12-31"));
  EXPECT_TRUE(ex->CheckValueEx("единицы", 1, true, fields, "y", ""));
  EXPECT_EQ(requests, (std::vector<std::string>{"edit,", "edit,2024-12-31,a",
                                                "verify,2024-12-31,x", "verify,,y"}));

  // Without a page runner a page answers nothing: the pick is cancelled.
  SetHtmlDictPageRunner(nullptr);
  TExtHTMLDict unrun;
  EXPECT_FALSE(unrun.SelectValue("", 0, "", key));
  EXPECT_TRUE(unrun.Cancelled());
}

}  // namespace
}  // namespace tarq
