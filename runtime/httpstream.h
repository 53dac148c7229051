// A stream over one HTTP request made with libcurl: what is written becomes
// the request body, what is read is the response body, handed out as it
// arrives. The request goes out at the first read, at Commit, or, for a
// written body, when the stream is freed. Requests are HTTP/1.0 with no
// redirections, no cache and no headers beyond those given; HTTPS checks
// the server's certificate and name. Credentials go to the connection only;
// no message carries them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/httpclient.h"
#include "runtime/commitstream.h"

namespace tarq {

// The read failure for an answer longer than maxBytes, also raised by those
// who unpack an answer and hold what it unpacks to within the same bound.
std::string AnswerTooLongMessage(int64_t maxBytes);

class THTTPStream : public TCommitStream {
 public:
  // host may end in ":" and a port (defaultPort when that is no number);
  // headers are "Name: value" lines, those with an empty value left out;
  // path is the object name below the server's root; a request that passes
  // one of the limits fails with a message naming it. Raises Exception
  // "Нет доступа к сессии Интернет" when no request can be prepared.
  THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
              const std::vector<std::string>& headers, const std::string& password,
              const std::string& user, const std::string& path, bool secure = false,
              const THttpLimits& limits = {});
  ~THTTPStream() override;

  // Appends to the request body.
  int64_t Write(const void* buffer, int64_t count) override;
  // Sends the request on the first read, then waits only until count bytes
  // of the answer are in, or its end (fewer then); at most a small window of
  // the answer is held, the transfer waiting while nobody reads. An answer
  // other than 2xx raises before any of it is handed out; a connection that
  // fails part way, a request that passes its time, and an answer that
  // passes its length raise at the read that meets them.
  int64_t Read(void* buffer, int64_t count) override;
  // Returns the offset asked for; the stream does not move.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Sends the request now (with the written body, or none) unless it was
  // sent, and waits for the answer, which is not kept; raises when the
  // request could not be sent, the server refused it or a bound was passed.
  void Commit() override;
  // A written body not sent yet is dropped.
  void Discard() override;

  // The server's status code once the answer's headers are in, else 0.
  long Status() const { return status_; }

 private:
  struct TTransfer;
  void Start(bool forRead);
  // Moves the transfer on until some answer is held or it has ended.
  void WaitForAnswer();
  // Raises for a transfer that failed or a status other than 2xx; forgets
  // the transfer when it raises.
  void CheckAnswer(bool forRead);

  std::string hostName_;
  std::string url_;
  std::string verb_;
  std::vector<std::string> headers_;
  std::string user_;
  std::string password_;
  bool secure_;
  std::string body_;
  bool bodyWritten_ = false;
  bool sent_ = false;
  bool discarded_ = false;
  bool withBody_ = false;
  long status_ = 0;
  THttpLimits limits_;
  std::unique_ptr<TTransfer> transfer_;
};

// The "tarqfs" file server's request: a POST to the server root whose header
// lines, in this order, name the command, the login, the password, the
// compression (for "get" and "put" only) and the path. Default port 8080.
std::unique_ptr<THTTPStream> MakeTarqfsRequest(const std::string& host, const std::string& user,
                                               const std::string& password,
                                               const std::string& command, bool zipped,
                                               const std::string& path,
                                               const THttpLimits& limits = {});

}  // namespace tarq
