// TtarqHTTP: GET and POST for page scripts, on the calling thread or on a
// worker whose end is posted to the user-interface thread, with extra request
// headers, the raw response headers, the body saved to a file instead of
// kept when asked, a progress window with a cancel button while a known
// length arrives, and a time limit and a bound on the body's length for
// every request.
// Bodies are windows-1251 text both ways, as the servers of the pages expect.
#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "browser/autoobject.h"
#include "browser/progresswindow.h"
#include "platform/httpclient.h"

namespace tarq {

class TtarqHTTP : public TAutoObject {
  Q_OBJECT
  Q_PROPERTY(QString ProgressCaption READ progressCaption WRITE setProgressCaption)
  Q_PROPERTY(QObject* onData READ onData WRITE setOnData)
  Q_PROPERTY(QObject* onError READ onError WRITE setOnError)
  Q_PROPERTY(QString data READ data)
  Q_PROPERTY(QString error READ error)

 public:
  explicit TtarqHTTP(TProgressServices progress = DefaultProgressServices());
  // Stops an asynchronous request that still runs and waits for its worker.
  ~TtarqHTTP() override;

  Q_INVOKABLE void AddHeader(const QString& AName, const QString& AValue);
  Q_INVOKABLE void clearHeaders();
  Q_INVOKABLE QString get(const QString& AURL, const QString& AFileName);
  Q_INVOKABLE QString post(const QString& AURL, const QString& AData, const QString& AFileName);
  Q_INVOKABLE QString getResponseHeader(const QString& AName);
  Q_INVOKABLE QString getResponseHeaders();
  Q_INVOKABLE void getAsync(const QString& AURL, const QString& AFileName);
  Q_INVOKABLE void postAsync(const QString& AURL, const QString& AData, const QString& AFileName);

  QString progressCaption() const { return progressCaption_; }
  void setProgressCaption(const QString& caption) { progressCaption_ = caption; }
  QObject* onData() const { return onData_; }
  void setOnData(QObject* callback) { onData_ = callback; }
  QObject* onError() const { return onError_; }
  void setOnError(QObject* callback) { onError_ = callback; }
  QString data() const { return data_; }
  QString error() const { return error_; }

  // Is an asynchronous request under way?
  bool Busy() const { return worker_ != nullptr; }
  // The bounds of the requests started from now on: a request that takes
  // longer, or whose body is longer, fails with a message naming the bound.
  void SetLimits(const THttpLimits& limits) { limits_ = limits; }

 signals:
  // After the callbacks of an asynchronous request have been called.
  void AsyncFinished();

 private:
  struct TOutcome;
  struct TWorker;
  // What a request needs of the object, copied on the user-interface thread.
  struct TParams {
    std::string verb, url, fileName, postData, headers, referer, caption;
    THttpLimits limits;
  };
  TParams Params(const std::string& verb, const QString& url, const QString& fileName,
                 const QString& postData) const;
  // Runs on any thread; reads nothing of the object but this. Raises
  // Exception with the failure's text; an empty body after a cancel and
  // when the body was saved to a file.
  QString Request(const TParams& params, TProgressWindow* progress,
                      const std::atomic<bool>* stop, std::string& rawHeaders);
  QString Sync(const std::string& verb, const QString& url, const QString& fileName,
               const QString& postData);
  void StartAsync(const std::string& verb, const QString& url, const QString& fileName,
                  const QString& postData);
  void FinishAsync(TWorker* worker, std::shared_ptr<TOutcome> outcome);
  void StopWorker();

  std::string headers_;
  std::string referer_;
  std::string responseHeaders_;
  QString progressCaption_;
  QString data_;
  QString error_;
  QPointer<QObject> onData_;
  QPointer<QObject> onError_;
  TProgressServices progressServices_;
  THttpLimits limits_;
  std::unique_ptr<TWorker> worker_;
  // Workers of requests started before the last one, to be joined.
  std::vector<std::unique_ptr<TWorker>> oldWorkers_;
};

}  // namespace tarq
