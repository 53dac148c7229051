// The validation statistics: for every assertion how often it passed and
// failed, for all users and for this one, in this and in other reporting
// periods, with the configuration maker's comment. The document comes from the
// statistics service in the background; the protocol shows its numbers beside
// each firing, a run marks the assertions it checked, and the marks are posted
// back as "id=1" / "id=0" lines.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "editor/validation/protocolblocks.h"
#include "platform/httpclient.h"
#include "platform/xmldom.h"

namespace tarq {

class IUiPump;

// The statistics document, loaded asynchronously from an http(s) address.
// Load, Abort, Xml and the destructor belong to the user-interface thread;
// ReadyState may be read from any thread. A load runs on a thread of its
// own that a new load, or the document's end, stops and lets go of without
// waiting: its request and its parse end soon after, and what it read is
// dropped.
class TStatisticsDocument {
 public:
  TStatisticsDocument() = default;
  TStatisticsDocument(const TStatisticsDocument&) = delete;
  TStatisticsDocument& operator=(const TStatisticsDocument&) = delete;
  // Stops a load that still runs, without waiting for it.
  ~TStatisticsDocument();

  // Starts loading the address; the ready state is 1 until the load ends,
  // then 4.
  void Load(const std::string& url);
  // What a load takes by default: the service's document has an element or
  // two per assertion, a few megabytes at most.
  static constexpr int64_t kMaxBytes = int64_t{8} << 20;
  static constexpr int64_t kMaxNodes = 1'000'000;
  // The bounds of the loads started from now on: the request's, and the
  // nodes of the document; a load that passes one fails with a reason
  // naming it.
  void SetLimits(const THttpLimits& limits, int64_t maxNodes = kMaxNodes) {
    limits_ = limits;
    maxNodes_ = maxNodes;
  }
  // Called on a load's thread each time its parse asks whether to go on,
  // before the answer; for the loads started from now on (tests hold a
  // load there).
  void SetParseProbe(std::function<void()> probe) { probe_ = std::move(probe); }
  // Takes the text as a completed load (ready state 4 at once).
  void LoadXML(const std::string& text);
  int ReadyState() const { return readyState_.load(std::memory_order_acquire); }
  // Ends a load that still runs: it is complete at once, as failed. Safe
  // from any thread.
  void Abort();
  // 0 when the load gave a document; otherwise non-zero, and ParseReason says
  // why (no answer, a refusal, no XML, aborted).
  int ParseErrorCode() const;
  std::string ParseReason() const;
  // The document; empty until complete.
  TXmlDocument& Xml() { return xml_; }
  const TXmlDocument& Xml() const { return xml_; }
  // Complete with a root element.
  bool HasRoot() const;

 private:
  // What a load shares with its thread.
  struct TLoad;
  void Finish(TXmlDocument xml, std::string reason);
  // Stops the running load, if any, which then delivers nothing.
  void LetGo();

  std::atomic<int> readyState_{0};
  std::shared_ptr<TLoad> load_;
  std::function<void()> probe_;
  mutable std::mutex mutex_;
  TXmlDocument xml_;
  std::string reason_;
  THttpLimits limits_{THttpLimits().Total, kMaxBytes};
  int64_t maxNodes_ = kMaxNodes;
};

// Waits for a statistics document to load, at most Timeout (then aborts the
// load), and calls OnLoaded on the user-interface thread through the pump.
// The owner holds it; freeing it ends the wait and drops a callback not yet
// made.
class TStatisticsThread {
 public:
  using TOnLoaded = std::function<void(TStatisticsThread& sender)>;
  static constexpr std::chrono::milliseconds kTimeout = std::chrono::minutes(3);

  // Starts the document's load of url and the wait.
  TStatisticsThread(std::shared_ptr<TStatisticsDocument> document, TOnLoaded onLoaded,
                    std::string url, IUiPump& pump,
                    std::chrono::milliseconds timeout = kTimeout);
  TStatisticsThread(const TStatisticsThread&) = delete;
  TStatisticsThread& operator=(const TStatisticsThread&) = delete;
  ~TStatisticsThread();

  const std::shared_ptr<TStatisticsDocument> Document;
  const std::string Url;
  const TOnLoaded OnLoaded;

  void Terminate() { terminated_.store(true); }
  // Runs on the user-interface thread.
  void DoCallback();

 private:
  void Execute();

  IUiPump& pump_;
  std::chrono::milliseconds timeout_;
  std::atomic<bool> terminated_{false};
  std::shared_ptr<std::atomic<bool>> alive_;
  std::thread thread_;
};

// The request address: the service address and the query of the product
// prefix, its last version's id, the library's file name without extension,
// the period value and the organisation's ОГРН (each value percent-encoded).
std::string StatisticsRequestUrl(const std::string& address, const std::string& prefix,
                                 const std::string& versionId, const std::string& libraryFile,
                                 const std::string& period, const std::string& ogrn);

// Sets the attribute to the value; with no value, "1" when absent, else its
// integer value plus one (a non-number counts as 0).
void SetOrIncrementAttribute(TXmlNode element, const std::string& name,
                             const std::string* value = nullptr);
// The attribute's text; "0" when the element or the attribute is missing.
std::string GetStatisticsAttribute(const TXmlNode& element, const std::string& name);
// The root's "assertion" child with that id (null when none).
TXmlNode FindStatisticsAssertion(const TXmlDocument& document, const std::string& id);
// Marks the assertion "passed_n" (result "OK") or "failed_n" ("WARNING",
// "ERROR"), adding its element when missing; other results mark nothing.
void MarkStatistics(TXmlDocument& document, const std::string& id, const std::string& result);
// The report of the marked assertions, counters updated and marks removed.
std::string TakeStatisticsReport(TXmlDocument& document);
// Writes that report to url through the storage layer (HTTP: a PUT).
void PostStatistics(TXmlDocument& document, const std::string& url);

// Adds the assertion's statistics (and the maker's comment) to the block;
// nothing without a document holding the assertion.
void ShowAssertionStatistics(TProtocolDocument& doc, THtmlElement* block,
                             const TStatisticsDocument* statistics, const std::string& id);

}  // namespace tarq
