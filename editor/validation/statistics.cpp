/*
 * Loads the validation statistics document over HTTP on a detached worker thread and keeps the
 * counters that validation runs mark and post back. TStatisticsDocument owns the state and result,
 * and shares a TLoad record with the worker: the worker delivers through that record only while it
 * still points at the document, so a later load or the document's end cuts it off.
 * TStatisticsThread polls the ready state, aborts after its timeout and posts OnLoaded to the UI
 * pump. MarkStatistics records a run's results, TakeStatisticsReport turns those marks into
 * counters and "id=0/1" lines, and PostStatistics writes those lines out.
 */
#include "editor/validation/statistics.h"

#include <charconv>
#include <new>

#include "editor/uipump.h"
#include "platform/exceptions.h"
#include "platform/httpclient.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/commitstream.h"
#include "runtime/storageurl.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {

namespace {

// Only direct children of the root with this element name count as assertion records.
constexpr char kAssertion[] = "assertion";
// Each report line is prefixed with this, so a non-empty report starts with a line break.
constexpr char kCrLf[] = "\r\n";

}  // namespace

// ---- TStatisticsDocument -------------------------------------------------------

struct TStatisticsDocument::TLoad {
  // Set by LetGo or Abort; the worker checks it in its data, progress and parse callbacks and
  // stops early.
  std::atomic<bool> abort{false};
  // Guards document below. The worker holds it while delivering, and LetGo holds it while clearing
  // document, so no delivery can reach a document after LetGo returns.
  std::mutex mutex;
  // Where the load delivers; null once it was let go of.
  TStatisticsDocument* document;
};

// The destructor does not wait for the worker; it only cuts it off, and the shared TLoad keeps the
// worker's flag and mutex alive after the document is gone.
TStatisticsDocument::~TStatisticsDocument() { LetGo(); }

void TStatisticsDocument::LetGo() {
  std::shared_ptr<TLoad> load;
  {
    std::lock_guard lock(mutex_);
    // The document's mutex is released before the load's mutex is taken. The worker holds the
    // load's mutex and then takes mutex_ inside Finish, so holding both here in the opposite order
    // could deadlock.
    load.swap(load_);
  }
  if (!load) return;
  load->abort.store(true);
  std::lock_guard lock(load->mutex);
  load->document = nullptr;
}

// The only place a load's outcome is stored, so xml_, reason_ and state 4 become visible together
// under mutex_.
void TStatisticsDocument::Finish(TXmlDocument xml, std::string reason) {
  std::lock_guard lock(mutex_);
  // An aborted load is complete already; what arrives later is dropped.
  if (readyState_.load() == 4) return;
  xml_ = std::move(xml);
  reason_ = std::move(reason);
  readyState_.store(4, std::memory_order_release);
}

void TStatisticsDocument::Load(const std::string& url) {
  // Any earlier worker is cut off first, so only the load started here can deliver.
  LetGo();
  auto load = std::make_shared<TLoad>();
  load->document = this;
  {
    std::lock_guard lock(mutex_);
    xml_ = TXmlDocument();
    reason_.clear();
    readyState_.store(1, std::memory_order_release);
    // Reset and publication happen under the lock, so readers see either the old result or state 1
    // with an empty document.
    load_ = load;
  }
  // The limits, node bound and probe are copied into the thread, so SetLimits or SetParseProbe
  // calls after this point affect only later loads.
  std::thread([load, url, limits = limits_, maxNodes = maxNodes_, probe = probe_] {
    const std::atomic<bool>& stop = load->abort;
    TXmlDocument xml;
    std::string reason;
    // Nothing may leave the thread: a failure of any kind is the load's.
    try {
      THttpRequest request;
      request.Url = url;
      request.Limits = limits;
      std::string body;
      // The body is assembled through AppendAnswerBlock with the configured byte limit; returning
      // false stops the transfer once an abort is requested.
      request.OnData = [&](const char* data, size_t size) {
        AppendAnswerBlock(body, data, size, limits.MaxAnswerBytes);
        return !stop.load();
      };
      request.KeepGoing = [&] { return !stop.load(); };
      const THttpResponse response = PerformHttpRequest(request);
      // An abort wins over any other outcome. A transfer stopped by the flag therefore reports
      // "aborted" rather than a network failure.
      if (response.Aborted || stop.load()) {
        reason = "aborted";
      } else if (response.Failure != THttpFailure::None) {
        reason = HttpFailureText(response, url, limits);
      } else if (response.Status < 200 || response.Status > 299) {
        // Only 2xx answers go on to parsing; for example, a 404 gives the reason "HTTP 404" with
        // an empty document.
        reason = "HTTP " + std::to_string(response.Status);
      } else if (!xml.TryLoadBytes(body, maxNodes, [&] {
                   if (probe) probe();
                   return !stop.load();
                 })) {
        // A parse cut short by the flag also reports "aborted", not the parser's message.
        reason = stop.load() ? "aborted" : xml.ParseError().Text();
      }
    } catch (const std::bad_alloc&) {
      // On any exception the partly built document is discarded, so a failed load never shows a
      // half-parsed tree.
      xml = TXmlDocument();
      reason = "Недостаточно памяти для статистики проверок";
    } catch (const std::exception& error) {
      xml = TXmlDocument();
      reason = error.what();
    } catch (...) {
      xml = TXmlDocument();
      reason = "Не удалось загрузить статистику проверок";
    }
    std::lock_guard lock(load->mutex);
    // With document cleared by LetGo, the result is dropped here and the thread simply ends.
    if (load->document != nullptr) load->document->Finish(std::move(xml), std::move(reason));
  }).detach();
}

void TStatisticsDocument::LoadXML(const std::string& text) {
  LetGo();
  // Runs synchronously: state goes to 1 and then Finish sets it to 4 before returning, with an
  // empty reason on a good parse.
  readyState_.store(1);
  TXmlDocument xml;
  std::string reason;
  if (!xml.TryLoadXML(text)) reason = xml.ParseError().Text();
  Finish(std::move(xml), std::move(reason));
}

void TStatisticsDocument::Abort() {
  std::lock_guard lock(mutex_);
  // The flag is raised even when the load has already finished; that has no effect on a completed
  // worker.
  if (load_) load_->abort.store(true);
  // Only a load in progress is completed here. A document already at 4 keeps its result, and one
  // that was never loaded (state 0) stays at 0.
  if (readyState_.load() != 1) return;
  reason_ = "aborted";
  readyState_.store(4, std::memory_order_release);
}

int TStatisticsDocument::ParseErrorCode() const {
  // The code stays 0 until the load is complete; any non-empty reason then gives 1.
  if (ReadyState() != 4) return 0;
  std::lock_guard lock(mutex_);
  return reason_.empty() ? 0 : 1;
}

std::string TStatisticsDocument::ParseReason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

bool TStatisticsDocument::HasRoot() const {
  return ReadyState() == 4 && !xml_.DocumentElement().IsNull();
}

// ---- TStatisticsThread ---------------------------------------------------------

TStatisticsThread::TStatisticsThread(std::shared_ptr<TStatisticsDocument> document,
                                     TOnLoaded onLoaded, std::string url, IUiPump& pump,
                                     std::chrono::milliseconds timeout)
    : Document(std::move(document)),
      Url(std::move(url)),
      OnLoaded(std::move(onLoaded)),
      pump_(pump),
      timeout_(timeout),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  // The load starts before the waiting thread, so the first poll already sees state 1 rather than
  // a stale 4 from an earlier load.
  Document->Load(Url);
  thread_ = std::thread([this] { Execute(); });
}

TStatisticsThread::~TStatisticsThread() {
  // Cleared before the join, so a callback that Execute already posted to the pump finds alive
  // false and does nothing.
  alive_->store(false);
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TStatisticsThread::Execute() {
  const auto start = std::chrono::steady_clock::now();
  // Polls every 10 ms until the load completes, the owner terminates it, or the timeout passes. A
  // callback is posted in all three cases.
  while (!terminated_.load()) {
    if (Document->ReadyState() == 4) break;
    if (std::chrono::steady_clock::now() - start > timeout_) {
      // Abort completes the load as failed, so the callback sees state 4 with the reason
      // "aborted".
      Document->Abort();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The lambda holds its own copy of alive_, because it may run after this object is destroyed; it
  // touches this only while the flag is true.
  pump_.Post([this, alive = alive_] {
    if (alive->load()) DoCallback();
  });
}

void TStatisticsThread::DoCallback() {
  if (OnLoaded) OnLoaded(*this);
}

// ---- Counters, marks and the report ----------------------------------------------

std::string StatisticsRequestUrl(const std::string& address, const std::string& prefix,
                                 const std::string& versionId, const std::string& libraryFile,
                                 const std::string& period, const std::string& ogrn) {
  // For example, a libraryFile of "lib.xsd" is sent as lib=lib. Every value is percent-encoded,
  // and the address is used as given.
  return address + "?prefix=" + PercentEncode(prefix) + "&version=" + PercentEncode(versionId) +
         "&lib=" + PercentEncode(ChangeFileExt(libraryFile, "")) +
         "&period=" + PercentEncode(period) + "&ogrn=" + PercentEncode(ogrn);
}

void SetOrIncrementAttribute(TXmlNode element, const std::string& name, const std::string* value) {
  if (value != nullptr) {
    element.SetAttribute(name, *value);
    return;
  }
  if (!element.HasAttribute(name)) {
    element.SetAttribute(name, "1");
    return;
  }
  const std::string text = element.GetAttribute(name);
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Text that is not entirely an integer restarts the count: "12abc" becomes "1" and "7" becomes
  // "8".
  if (error != std::errc() || end != text.data() + text.size()) n = 0;
  element.SetAttribute(name, std::to_string(n + 1));
}

std::string GetStatisticsAttribute(const TXmlNode& element, const std::string& name) {
  // Missing data reads as "0", so the tooltip and counts always show a number.
  if (element.IsNull() || !element.HasAttribute(name)) return "0";
  return element.GetAttribute(name);
}

TXmlNode FindStatisticsAssertion(const TXmlDocument& document, const std::string& id) {
  // A walk rather than an XPath made of the id: an id from outside cannot
  // change what is looked for.
  const TXmlNode root = document.DocumentElement();
  if (root.IsNull()) return {};
  // Only direct children of the root are searched, and the first match wins when ids repeat.
  for (const TXmlNode& child : root.ChildElements())
    if (child.Name() == kAssertion && child.HasAttribute("id") && child.GetAttribute("id") == id)
      return child;
  return {};
}

void MarkStatistics(TXmlDocument& document, const std::string& id, const std::string& result) {
  // Results other than these three, or a document with no root, leave the document unchanged.
  const char* mark = result == "OK" ? "passed_n"
                     : result == "WARNING" || result == "ERROR" ? "failed_n"
                                                                : nullptr;
  TXmlNode root = document.DocumentElement();
  if (mark == nullptr || root.IsNull()) return;
  TXmlNode assertion = FindStatisticsAssertion(document, id);
  if (assertion.IsNull()) {
    assertion = root.AppendChild(document.CreateElement(kAssertion));
    assertion.SetAttribute("id", id);
  }
  const std::string one = "1";
  // The mark is set, not incremented, so an assertion checked twice in a run is still marked "1".
  SetOrIncrementAttribute(assertion, mark, &one);
}

std::string TakeStatisticsReport(TXmlDocument& document) {
  std::string report;
  const TXmlNode root = document.DocumentElement();
  if (root.IsNull()) return report;
  const std::string zero = "0", one = "1";
  for (TXmlNode assertion : root.ChildElements()) {
    if (assertion.Name() != kAssertion) continue;
    // A failure mark takes precedence: an assertion marked both ways is reported as failed.
    const bool failed = assertion.GetAttribute("failed_n") == "1";
    if (!failed && assertion.GetAttribute("passed_n") != "1") continue;
    // Example: passed_n="1" and passed="4" gives passed="5", passed_m="1", fails_m="0", and
    // appends "\r\nid=1"; the marks are removed so the next report does not count them again.
    SetOrIncrementAttribute(assertion, failed ? "fails" : "passed");
    SetOrIncrementAttribute(assertion, "fails_m", failed ? &one : &zero);
    SetOrIncrementAttribute(assertion, "passed_m", failed ? &zero : &one);
    assertion.RemoveAttribute("failed_n");
    assertion.RemoveAttribute("passed_n");
    report += kCrLf + assertion.GetAttribute("id") + (failed ? "=0" : "=1");
  }
  return report;
}

void PostStatistics(TXmlDocument& document, const std::string& url) {
  if (document.DocumentElement().IsNull()) return;
  // The document's counters are updated and its marks removed before the stream opens, so they
  // stay updated even if the write then fails.
  const std::string report = TakeStatisticsReport(document);
  std::unique_ptr<TStream> stream = FileSystem().OpenWriteStream(url);
  // The address in the error message goes through RedactStorageUrl.
  if (!stream) throw Exception("Не удалось открыть для записи: " + RedactStorageUrl(url));
  stream->WriteBuffer(report.data(), static_cast<int64_t>(report.size()));
  CommitStream(*stream);
}

void ShowAssertionStatistics(TProtocolDocument& doc, THtmlElement* block,
                             const TStatisticsDocument* statistics, const std::string& id) {
  // A document still loading, failed, or without a root shows nothing.
  if (statistics == nullptr || !statistics->HasRoot()) return;
  const TXmlNode assertion = FindStatisticsAssertion(statistics->Xml(), id);
  if (assertion.IsNull()) return;
  const auto get = [&](const char* name) { return GetStatisticsAttribute(assertion, name); };
  const std::string passed = get("passed"), fails = get("fails");
  // The tooltip has fourteen lines, each ending with CR LF: counts for all users and for the
  // current user, each in this and in other periods.
  std::string tip;
  for (const std::string& line :
       {std::string("По всем пользователям."), std::string("  Для отчетного периода"),
        "    Выполнено: " + passed + " (раз), ", "    Нарушено:  " + fails + " (раз)",
        std::string("  Для других отчетных периодов"),
        "    Выполнено: " + get("passed_o") + " (раз), ", "    Нарушено:  " + get("fails_o") + " (раз)",
        std::string("По текущему пользователю"), std::string("  Для отчетного периода"),
        "    Выполнено: " + get("passed_m") + " (раз), ", "    Нарушено:  " + get("fails_m") + " (раз)",
        std::string("  Для других отчетных периодов"),
        "    Выполнено: " + get("passed_m_o") + " (раз), ",
        "    Нарушено:  " + get("fails_m_o") + " (раз)"})
    tip += line + kCrLf;
  const std::string comment = assertion.Text();
  const std::string counts = "Статистика:<font color=\"GREEN\">" + passed +
                             "</font>/<font color=\"RED\">" + fails + "</font></font>]";
  THtmlElement* span = AddElement(doc, block, "span", {}, "title", tip);
  // With a comment, the bracket sits inside the smaller font, and the comment follows as a
  // separate centred blue line after the span.
  if (!comment.empty()) {
    span->SetInnerHtml("&nbsp;&nbsp;<font size=\"-1\">[" + counts);
    AddTextElement(doc, block, "Комментарий Морванел:&nbsp;" + comment, "center", 10, "none", "blue");
  } else {
    span->SetInnerHtml("&nbsp;&nbsp;[<font size=\"-1\">" + counts);
  }
}

}  // namespace tarq
