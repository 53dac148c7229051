#include "editor/validation/statistics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "editor/uipump.h"
#include "runtime/tarqfilesystem.h"
#include "tests/browser/loopbackserver.h"
#include "tests/platform/answershapes.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

constexpr char kStatistics[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<statistics>)"
    R"(<assertion id="A1" passed="5" fails="2" passed_o="1" fails_m="1"/>)"
    R"(<assertion id="A2" passed="x">Проверьте строку 050</assertion>)"
    R"(<assertion id="A3" passed="7"/>)"
    R"(</statistics>)";

// The statistics service: GET gives the document, PUT is recorded.
class StatisticsService : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateFileSystem();
    server_.Server().Get("/stats", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        query_ = request.params.count("period") ? request.get_param_value("period") : "?";
      }
      response.set_content(kStatistics, "text/xml");
    });
    server_.Server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(2s);
      response.set_content(kStatistics, "text/xml");
    });
    server_.Server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
    });
    server_.Server().Get("/endless", test::EndlessAnswer);
    server_.Server().Get("/elements", [](const httplib::Request& request, httplib::Response& response) {
      const int count = std::stoi(request.get_param_value("n"));
      std::string xml = "<statistics>";
      xml.reserve(static_cast<size_t>(count) * 4 + 30);
      for (int i = 0; i < count; ++i) xml += "<a/>";
      response.set_content(xml + "</statistics>", "text/xml");
    });
    server_.Server().Get("/drip", test::DripAnswer);
    server_.Server().Get("/shape", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      response.set_content(shape_, "text/xml");
    });
    server_.Server().Put("/stats", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      posted_ += request.body;
    });
    server_.Start();
  }
  void TearDown() override { FreeFileSystem(); }

  // Loads the address through a statistics thread and pumps until its
  // callback came.
  std::shared_ptr<TStatisticsDocument> Load(const std::string& url, std::chrono::milliseconds timeout,
                                            const THttpLimits& limits = {}) {
    auto document = std::make_shared<TStatisticsDocument>();
    document->SetLimits(limits);
    return Run(document, url, timeout);
  }

  std::shared_ptr<TStatisticsDocument> Run(std::shared_ptr<TStatisticsDocument> document,
                                           const std::string& url,
                                           std::chrono::milliseconds timeout) {
    int calls = 0;
    TStatisticsThread thread(document, [&](TStatisticsThread& sender) {
      EXPECT_EQ(sender.Document, document);
      ++calls;
    }, url, pump_, timeout);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
      pump_.ProcessMessages();
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(document->ReadyState(), 4);
    return document;
  }

  std::string Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }

  test::TLoopbackServer server_;
  TQueuePump pump_;
  std::mutex mutex_;
  std::string posted_;
  std::string query_;
  std::string shape_;
};

TEST_F(StatisticsService, RunMarksArePostedAndCountedIntoTheDocument) {
  const std::string url =
      StatisticsRequestUrl(server_.Url("/stats"), "dem", "v1", "lib/demo.lib", "2024 год", "1027700000001");
  EXPECT_EQ(url, server_.Url("/stats") +
                     "?prefix=dem&version=v1&lib=lib%2Fdemo&period=2024%20%D0%B3%D0%BE%D0%B4&ogrn=1027700000001");
  auto document = Load(url, 30s);
  ASSERT_EQ(document->ParseErrorCode(), 0) << document->ParseReason();
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(query_, "2024 год");
  }
  TXmlDocument& xml = document->Xml();
  MarkStatistics(xml, "A1", "OK");
  MarkStatistics(xml, "A2", "WARNING");
  MarkStatistics(xml, "NEW", "ERROR");
  MarkStatistics(xml, "A3", "TIMEOUT");
  PostStatistics(xml, url);
  EXPECT_EQ(Posted(), "\r\nA1=1\r\nA2=0\r\nNEW=0");
  const TXmlNode a1 = FindStatisticsAssertion(xml, "A1");
  EXPECT_EQ(a1.GetAttribute("passed"), "6");
  EXPECT_EQ(a1.GetAttribute("passed_m"), "1");
  EXPECT_EQ(a1.GetAttribute("fails_m"), "0");
  EXPECT_FALSE(a1.HasAttribute("passed_n"));
  const TXmlNode a2 = FindStatisticsAssertion(xml, "A2");
  EXPECT_EQ(a2.GetAttribute("fails"), "1");
  EXPECT_EQ(a2.GetAttribute("passed"), "x");
  EXPECT_EQ(FindStatisticsAssertion(xml, "A3").GetAttribute("passed"), "7");
  EXPECT_EQ(GetStatisticsAttribute(FindStatisticsAssertion(xml, "NEW"), "fails"), "1");
  EXPECT_EQ(GetStatisticsAttribute(FindStatisticsAssertion(xml, "none"), "fails"), "0");
  // Posted marks are gone: a second post sends nothing.
  PostStatistics(xml, url);
  EXPECT_EQ(Posted(), "\r\nA1=1\r\nA2=0\r\nNEW=0");
}

TEST_F(StatisticsService, ALoadThatFailsOrOutlastsItsWaitEndsAsFailed) {
  EXPECT_NE(Load(server_.Url("/missing"), 30s)->ParseErrorCode(), 0);
  const auto slow = Load(server_.Url("/slow"), 50ms);
  EXPECT_NE(slow->ParseErrorCode(), 0);
  EXPECT_EQ(slow->ParseReason(), "aborted");
}

// An answer that does not end, or comes two bytes at a time: the load fails
// at the bound on the answer's length or on its time, saying which, and the
// program goes on.
TEST_F(StatisticsService, EndlessAndSlowAnswersFailTheLoadAtItsBounds) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"/endless",
       "Ошибка отправки или получения данных с сервера. . Код ошибки 63 "
       "(ответ сервера длиннее 65536 байт)"},
      {"/drip",
       "Ошибка отправки или получения данных с сервера. . Код ошибки 28 "
       "(запрос не завершён за 1 с)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto document = Load(server_.Url(c.path), 60s, {1s, 64 * 1024});
    EXPECT_NE(document->ParseErrorCode(), 0);
    EXPECT_EQ(document->ParseReason(), c.reason);
    EXPECT_FALSE(document->HasRoot());
  }
}

// The service's document is a few megabytes at most: a longer answer, or
// one of more nodes than such a document has, fails the load by default
// before it becomes a tree many times its size, and the program goes on.
TEST_F(StatisticsService, AnswersPastAStatisticsDocumentsSizeFailTheLoad) {
  const int64_t bytes = TStatisticsDocument::kMaxBytes;
  const int64_t nodes = TStatisticsDocument::kMaxNodes;
  // Elements of four bytes: the byte bound holds more of them than the
  // node budget allows.
  ASSERT_GT(bytes / 4, nodes + 8);
  const struct {
    int64_t elements;
    std::string reason;
  } cases[] = {
      {bytes / 4, "(ответ сервера длиннее " + std::to_string(bytes) + " байт)"},
      {nodes, "В документе больше " + std::to_string(nodes) + " узлов, он не загружен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elements);
    const auto document = Run(std::make_shared<TStatisticsDocument>(),
                              server_.Url("/elements?n=" + std::to_string(c.elements)), 60s);
    EXPECT_NE(document->ParseErrorCode(), 0);
    EXPECT_NE(document->ParseReason().find(c.reason), std::string::npos) << document->ParseReason();
    EXPECT_FALSE(document->HasRoot());
  }
  // Within both a document loads; a smaller budget set for a load holds it.
  const std::string fits = server_.Url("/elements?n=1000");
  EXPECT_EQ(Run(std::make_shared<TStatisticsDocument>(), fits, 60s)->ParseErrorCode(), 0);
  auto small = std::make_shared<TStatisticsDocument>();
  small->SetLimits({}, 1000);
  EXPECT_EQ(Run(small, fits, 60s)->ParseReason(), "В документе больше 1000 узлов, он не загружен");
}

// Answers shaped to cost far more than their bytes as a tree fail the load
// at once, within the default bounds, with the reason in the user's words;
// the load ends, so the document (and the window that waits on it) can go
// at once, and the widest element an answer may hold still loads.
TEST_F(StatisticsService, AnswersThatWouldCostMoreThanTheirBytesFailTheLoad) {
  for (const test::TAnswerShape& shape : test::AnswerShapes(TStatisticsDocument::kMaxNodes)) {
    SCOPED_TRACE(shape.Name);
    ASSERT_LT(shape.Xml.size(), static_cast<size_t>(TStatisticsDocument::kMaxBytes));
    {
      std::lock_guard lock(mutex_);
      shape_ = shape.Xml;
    }
    const auto document = Run(std::make_shared<TStatisticsDocument>(), server_.Url("/shape"), 60s);
    EXPECT_NE(document->ParseErrorCode(), 0);
    EXPECT_EQ(document->ParseReason(), shape.Refusal);
    EXPECT_FALSE(document->HasRoot());
  }
  {
    std::lock_guard lock(mutex_);
    shape_ = test::ElementOfAttributes(TXmlPushParser::kMaxAttributes);
  }
  const auto wide = Run(std::make_shared<TStatisticsDocument>(), server_.Url("/shape"), 60s);
  ASSERT_EQ(wide->ParseErrorCode(), 0) << wide->ParseReason();
  EXPECT_EQ(wide->Xml().DocumentElement().Attributes().size(),
            static_cast<size_t>(TXmlPushParser::kMaxAttributes));
}

// A window that closes while its statistics are parsed stops the parse
// where it is, and does not wait for it: the document goes while its load
// is held at its parse's first question whether to go on, and once let on
// the parse stops there, with all of the answer's elements left.
TEST_F(StatisticsService, ClosingTheWindowStopsTheParseAndDoesNotWaitForIt) {
  // The load's thread, held at its parse's first question until released.
  struct TProbe {
    std::mutex mutex;
    std::condition_variable changed;
    int asked = 0;
    bool released = false;
    bool heldOn = false;  // still held when the wait's last resort ran out
  };
  // Ends with the load's thread, which holds the last copy of the probe.
  struct TEnd {
    std::promise<void> ended;
    ~TEnd() { ended.set_value(); }
  };
  auto probe = std::make_shared<TProbe>();
  auto end = std::make_shared<TEnd>();
  std::future<void> ended = end->ended.get_future();
  auto document = std::make_shared<TStatisticsDocument>();
  document->SetParseProbe([probe, end] {
    std::unique_lock lock(probe->mutex);
    if (++probe->asked > 1) return;
    probe->changed.notify_all();
    probe->heldOn = !probe->changed.wait_for(lock, 60s, [&] { return probe->released; });
  });
  end.reset();
  auto window = std::make_unique<TStatisticsThread>(document, nullptr, server_.Url("/elements?n=200000"), pump_);
  {
    std::unique_lock lock(probe->mutex);
    ASSERT_TRUE(probe->changed.wait_for(lock, 60s, [&] { return probe->asked > 0; }));
  }
  window.reset();
  document.reset();
  {
    std::lock_guard lock(probe->mutex);
    probe->released = true;
    probe->changed.notify_all();
  }
  ASSERT_EQ(ended.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(probe->heldOn);
  EXPECT_EQ(probe->asked, 1);
}

TEST(Statistics, CountersIncrementOrAreSet) {
  TXmlDocument xml("statistics");
  TXmlNode a = xml.DocumentElement().AppendChild(xml.CreateElement("assertion"));
  SetOrIncrementAttribute(a, "n");
  EXPECT_EQ(a.GetAttribute("n"), "1");
  SetOrIncrementAttribute(a, "n");
  EXPECT_EQ(a.GetAttribute("n"), "2");
  a.SetAttribute("bad", "1x");
  SetOrIncrementAttribute(a, "bad");
  EXPECT_EQ(a.GetAttribute("bad"), "1");
  const std::string value = "9";
  SetOrIncrementAttribute(a, "n", &value);
  EXPECT_EQ(a.GetAttribute("n"), "9");
}

TEST(Statistics, FiringsShowTheCountsAndTheMakersComment) {
  TStatisticsDocument statistics;
  statistics.LoadXML(kStatistics);
  TProtocolDocument doc;
  THtmlElement* block = doc.Body()->AppendChild(doc.CreateElement("div"));
  ShowAssertionStatistics(doc, block, &statistics, "A1");
  ASSERT_EQ(block->Children().size(), 1u);
  const THtmlNode* span = block->Children()[0];
  EXPECT_EQ(span->InnerHtml(),
            "\xC2\xA0\xC2\xA0[<font size=\"-1\">Статистика:<font color=\"GREEN\">5</font>/"
            "<font color=\"RED\">2</font></font>]");
  const std::string tip = span->GetAttribute("title");
  EXPECT_TRUE(tip.starts_with("По всем пользователям.\r\n  Для отчетного периода\r\n    Выполнено: 5 (раз), \r\n"))
      << tip;
  EXPECT_NE(tip.find("По текущему пользователю\r\n  Для отчетного периода\r\n    Выполнено: 0 (раз), \r\n"
                     "    Нарушено:  1 (раз)\r\n"),
            std::string::npos)
      << tip;
  EXPECT_TRUE(tip.ends_with("    Нарушено:  0 (раз)\r\n"));

  ShowAssertionStatistics(doc, block, &statistics, "A2");
  ASSERT_EQ(block->Children().size(), 3u);
  EXPECT_TRUE(block->Children()[1]->InnerText().starts_with("\xC2\xA0\xC2\xA0[Статистика:x/0]"))
      << block->Children()[1]->InnerText();
  const THtmlNode* comment = block->Children()[2];
  EXPECT_EQ(comment->InnerText(), "Комментарий Морванел:\xC2\xA0Проверьте строку 050");
  EXPECT_EQ(comment->GetStyle("color"), "blue");

  ShowAssertionStatistics(doc, block, &statistics, "unknown");
  ShowAssertionStatistics(doc, block, nullptr, "A1");
  EXPECT_EQ(block->Children().size(), 3u);
}

// The maker's comment is HTML from the service: its formatting shows, but
// nothing in it can run, neither in the protocol window (which replays the
// journal) nor in the stored protocol page.
TEST(Statistics, TheMakersCommentKeepsItsFormattingAndNothingThatRuns) {
  const struct {
    const char* Comment;
    const char* Shown;  // the comment element's inner HTML after the caption
  } cases[] = {
      {"<b>Важно</b>: <font color=\"red\" size=\"2\">строка</font><br><i>050</i>",
       "<b>Важно</b>: <font color=\"red\" size=\"2\">строка</font><br><i>050</i>"},
      {"x<script>alert(1)</script><style>*{}</style>y", "xy"},
      {"<a href=\"https://example.test/a\" onclick=\"alert(1)\" target=\"_blank\">см.</a>",
       "<a href=\"https://example.test/a\" target=\"_blank\">см.</a>"},
      {"<a href=\"data:text/html,alert(1)\">d</a><a href=\"java\tscript:alert(1)\">j</a>",
       "<a>d</a><a>j</a>"},
      {"<svg><set attributeName=\"onclick\" to=\"alert(1)\"/></svg>ok", "ok"},
      {"<form action=\"https://example.test\"><input type=\"submit\" value=\"alert(1)\">"
       "<button formaction=\"https://example.test\">go</button></form>",
       "go"},
      {"<div id=\"callRndFunctionScript\" class=\"c\" data-x=\"alert(1)\">d</div>",
       "<div class=\"c\">d</div>"},
      {"<details open ontoggle=\"alert(1)\"><summary>s</summary>t</details>", "st"},
      // Only the protocol's own titles open and close blocks.
      {"<a href=\"#\" data-toggle=\"\">a</a><b data-toggle=\"block1\" id=\"block2\">b</b>",
       "<a href=\"#\">a</a><b>b</b>"},
  };
  const auto escaped = [](std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Comment);
    TStatisticsDocument statistics;
    statistics.LoadXML("<statistics><assertion id=\"A\" passed=\"1\" fails=\"0\">" +
                       escaped(c.Comment) + "</assertion></statistics>");
    TProtocolDocument doc;
    doc.SetJournal(true);
    THtmlElement* block = doc.Body()->AppendChild(doc.CreateElement("div"));
    ShowAssertionStatistics(doc, block, &statistics, "A");
    ASSERT_EQ(block->Children().size(), 2u);
    EXPECT_EQ(block->Children()[1]->InnerHtml(),
              std::string("Комментарий Морванел:\xC2\xA0") + c.Shown);
    const std::string page = doc.Html(), journal = doc.TakeJournal();
    for (const std::string* text : {&page, &journal}) {
      EXPECT_EQ(text->find("alert"), std::string::npos) << *text;
      EXPECT_EQ(text->find("callRndFunctionScript"), std::string::npos) << *text;
    }
  }
}

}  // namespace
}  // namespace tarq
