/*
 * Carries out TtarqHTTP's requests. get and post snapshot the object's settings into TParams and
 * run Request on the calling thread with a progress window. getAsync and postAsync run Request on
 * a TWorker thread with no window, then post FinishAsync back to the object's thread. FinishAsync
 * stores the body, error and headers there and calls onData or onError. Request feeds
 * PerformHttpRequest's callbacks to write the body to a file or build it into text.
 */
#include "browser/httpobject.h"

#include <QMetaObject>

#include <cstdio>
#include <optional>

#include "browser/dispatchobject.h"
#include "core/folders.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/httpclient.h"
#include "platform/qt/qtext.h"

namespace tarq {

namespace {

// Lets the unique_ptr close the file on every way out of Request, including exceptions.
struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

struct TtarqHTTP::TOutcome {
  QString body;
  std::string error;
  std::string rawHeaders;
};

struct TtarqHTTP::TWorker {
  // Set only by ~TWorker. Request polls it through KeepGoing, and the worker checks it before
  // posting its result.
  std::atomic<bool> stop{false};
  std::thread thread;
  // Destroying a worker asks its request to stop and blocks until the thread returns, so no thread
  // outlives its TWorker.
  ~TWorker() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

TtarqHTTP::TtarqHTTP(TProgressServices progress)
    : TAutoObject("ItarqHTTP"), progressServices_(std::move(progress)) {}

TtarqHTTP::~TtarqHTTP() { StopWorker(); }

// Every worker's destructor stops and joins it, the current one first, then those left over from
// earlier requests.
void TtarqHTTP::StopWorker() {
  worker_.reset();
  oldWorkers_.clear();
}

void TtarqHTTP::AddHeader(const QString& AName, const QString& AValue) {
  // The referer is kept apart and matched in any case, so a later "Referer" replaces an earlier
  // one. Other names are appended as given, duplicates included.
  if (AName.compare("referer", Qt::CaseInsensitive) == 0) {
    referer_ = Utf8ToCp1251(Ss(AValue));
    return;
  }
  // Headers are joined with CRLF, e.g. "A: 1\r\nB: 2".
  if (!headers_.empty()) headers_ += "\r\n";
  headers_ += Utf8ToCp1251(Ss(AName) + ": " + Ss(AValue));
}

void TtarqHTTP::clearHeaders() {
  headers_.clear();
  referer_.clear();
}

// The file is created only once the server answers, so that a request that
// fails before leaves a file of the same name as it was. A body saved to a
// file goes there block by block and is not kept; otherwise each block
// becomes text as it arrives, so that no copy of the whole body is held
// beside the text.
QString TtarqHTTP::Request(const TParams& params, TProgressWindow* progress,
                           const std::atomic<bool>* stop, std::string& rawHeaders) {
  const std::string& fileName = params.fileName;
  QString body;
  std::unique_ptr<std::FILE, TFileCloser> file;
  std::optional<std::string> fileError;
  int64_t length = 0;
  int64_t received = 0;
  bool showing = false;
  bool cancelled = false;
  const std::string& caption = params.caption;

  THttpRequest request;
  request.Verb = params.verb;
  request.Url = params.url;
  request.Headers = params.headers;
  request.Referer = params.referer;
  request.Body = params.postData;
  request.Limits = params.limits;
  request.OnHeaders = [&](const std::string&, int64_t contentLength) {
    // An unknown or negative length counts as 0, which keeps the progress window hidden and leaves
    // the bar unclamped.
    length = contentLength > 0 ? contentLength : 0;
    if (!fileName.empty()) {
      try {
        // The target's folder is made first. A failure is stored so that OnData refuses the first
        // block, and Request raises it after the transfer ends.
        EnsureFolder(ExtractParentDir(fileName));
      } catch (const std::exception& error) {
        fileError = error.what();
        return;
      }
      // "wb" truncates an existing file only now, once headers have arrived.
      file.reset(std::fopen(fileName.c_str(), "wb"));
      if (!file) fileError = "Невозможно создать файл " + fileName;
    }
    if (progress != nullptr && length > 0 && !caption.empty())
      showing = progress->Show("Загрузка файла", caption, 0, static_cast<int>(length));
  };
  request.OnData = [&](const char* data, size_t size) {
    // Returning false from OnData ends the transfer.
    if (fileError) return false;
    if (file) {
      if (std::fwrite(data, 1, size, file.get()) != size) {
        fileError = "Ошибка записи в файл " + fileName;
        return false;
      }
    } else if (fileName.empty()) {
      AppendCp1251(body, std::string_view(data, size));
    }
    received += static_cast<int64_t>(size);
    // The bar is clamped to the declared length. For example, 1200 bytes received against a
    // declared 1000 show as 1000 of 1000. A false from Show counts as the user's cancel.
    if (showing && progress->Shown() &&
        !progress->Show("Загрузка файла", caption, static_cast<int>(std::min(received, length)),
                        static_cast<int>(length))) {
      cancelled = true;
      return false;
    }
    return true;
  };
  // Synchronous requests pass no stop flag, so only OnData's cancel ends them early.
  request.KeepGoing = [stop] { return stop == nullptr || !stop->load(); };

  const THttpResponse response = PerformHttpRequest(request);
  // The raw headers are kept even when the request then fails or was cancelled.
  rawHeaders = Cp1251ToUtf8(response.RawHeaders);
  // Fills the bar to the end before the window's owner lets it go.
  if (showing && progress->Shown())
    progress->Show("Загрузка файла", caption, static_cast<int>(length), static_cast<int>(length));
  // A file error takes precedence over any HTTP failure. The file is closed before the exception
  // leaves.
  if (fileError) {
    file.reset();
    throw Exception(*fileError);
  }
  const bool failed = response.Failure != THttpFailure::None;
  // A cut-off body is removed, so a cancelled, aborted or too-long download does not stay under
  // the file's name.
  if (file && (cancelled || response.Aborted || response.TooLong)) {
    file.reset();
    std::remove(fileName.c_str());
  }
  // A cancel or an abort gives empty text and no error, even if the response also reports a
  // failure.
  if (cancelled || response.Aborted) return {};
  if (failed) throw Exception(HttpFailureText(response, params.url, params.limits));
  return body;
}

QString TtarqHTTP::get(const QString& AURL, const QString& AFileName) {
  return Sync("GET", AURL, AFileName, QString());
}

QString TtarqHTTP::post(const QString& AURL, const QString& AData, const QString& AFileName) {
  return Sync("POST", AURL, AFileName, AData);
}

QString TtarqHTTP::Sync(const std::string& verb, const QString& url, const QString& fileName,
                        const QString& postData) {
  // Cleared first so that a failing request leaves no earlier body or error behind.
  data_.clear();
  error_.clear();
  // The window lives only for this one call.
  TProgressWindow progress(progressServices_);
  try {
    data_ = Request(Params(verb, url, fileName, postData), &progress, nullptr, responseHeaders_);
  } catch (const std::exception& error) {
    error_ = QString::fromUtf8(error.what());
    // The message stays readable through the error property, and the exception still reaches the
    // caller.
    throw;
  }
  return data_;
}

TtarqHTTP::TParams TtarqHTTP::Params(const std::string& verb, const QString& url,
                                     const QString& fileName, const QString& postData) const {
  // A snapshot of the headers, referer, caption and limits, so later AddHeader or SetLimits calls
  // do not touch a request already made. The post data is converted to Windows-1251.
  return {verb,     Ss(url), Ss(fileName), Utf8ToCp1251(Ss(postData)), headers_, referer_,
          Ss(progressCaption_), limits_};
}

QString TtarqHTTP::getResponseHeader(const QString& AName) {
  // The first case-sensitive occurrence of "Name:". Its value runs to the line end and is trimmed,
  // so "Content-Type: text/html\r\n" gives "text/html".
  const QString key = AName + ":";
  const QString headers = QString::fromStdString(responseHeaders_);
  const qsizetype at = headers.indexOf(key, 0, Qt::CaseSensitive);
  if (at < 0) return {};
  const qsizetype from = at + key.size();
  qsizetype end = headers.indexOf('\n', from);
  if (end < 0) end = headers.size();
  return headers.mid(from, end - from).trimmed();
}

QString TtarqHTTP::getResponseHeaders() { return QString::fromStdString(responseHeaders_); }

void TtarqHTTP::getAsync(const QString& AURL, const QString& AFileName) {
  StartAsync("GET", AURL, AFileName, QString());
}

void TtarqHTTP::postAsync(const QString& AURL, const QString& AData, const QString& AFileName) {
  StartAsync("POST", AURL, AFileName, AData);
}

void TtarqHTTP::StartAsync(const std::string& verb, const QString& url, const QString& fileName,
                           const QString& postData) {
  data_.clear();
  error_.clear();
  // The earlier worker is not stopped. It keeps running, its result still arrives through
  // FinishAsync, and it is joined there or on destruction.
  if (worker_) oldWorkers_.push_back(std::move(worker_));
  worker_ = std::make_unique<TWorker>();
  TWorker* worker = worker_.get();
  // Shared by the worker and the posted call, so it outlives whichever finishes last.
  auto outcome = std::make_shared<TOutcome>();
  // The worker reads only copies and its own outcome; the object's texts
  // change on the user-interface thread when the result arrives.
  auto run = [this, worker, outcome, params = Params(verb, url, fileName, postData)] {
    try {
      outcome->body = Request(params, nullptr, &worker->stop, outcome->rawHeaders);
    } catch (const std::exception& error) {
      outcome->error = error.what();
    }
    // A stopped worker posts nothing, because its object may already be going.
    if (!worker->stop)
      QMetaObject::invokeMethod(this, [this, worker, outcome] { FinishAsync(worker, outcome); },
                                Qt::QueuedConnection);
  };
  worker->thread = std::thread(run);
}

void TtarqHTTP::FinishAsync(TWorker* worker, std::shared_ptr<TOutcome> outcome) {
  responseHeaders_ = outcome->rawHeaders;
  data_ = outcome->body;
  error_ = QString::fromStdString(outcome->error);
  // The worker is found as current or among the old ones. Destroying it joins a thread that has
  // already posted and is about to return.
  if (worker_.get() == worker) {
    worker_.reset();
  } else {
    std::erase_if(oldWorkers_, [worker](const auto& old) { return old.get() == worker; });
  }
  // An empty error picks onData, otherwise onError. A callback that is gone or is not a
  // TScriptFunction is skipped, and AsyncFinished is still emitted.
  QObject* callback = error_.isEmpty() ? onData_.data() : onError_.data();
  if (auto* function = qobject_cast<TScriptFunction*>(callback))
    function->Call({QVariant::fromValue<QObject*>(this)});
  emit AsyncFinished();
}

}  // namespace tarq
