// A stream over one HTTP request made with libcurl: what is written becomes
// the request body, what is read is the response body. The request goes out
// at the first read, at Commit, or, for a written body, when the stream is
// freed. Requests are HTTP/1.0 with no redirections, no cache and no headers
// beyond those given; HTTPS checks the server's certificate and name.
// Credentials go to the connection only; no message carries them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/commitstream.h"

namespace tarq {

class THTTPStream : public TCommitStream {
 public:
  // host may end in ":" and a port (defaultPort when that is no number);
  // headers are "Name: value" lines, those with an empty value left out;
  // path is the object name below the server's root. Raises Exception
  // "Нет доступа к сессии Интернет" when no request can be prepared.
  THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
              const std::vector<std::string>& headers, const std::string& password,
              const std::string& user, const std::string& path, bool secure = false);
  ~THTTPStream() override;

  // Appends to the request body.
  int64_t Write(const void* buffer, int64_t count) override;
  // Sends the request on the first read. The whole answer is then taken
  // before any of it is handed out, so a connection that fails part way or
  // an answer other than 2xx raises instead of passing for data.
  int64_t Read(void* buffer, int64_t count) override;
  // Returns the offset asked for; the stream does not move.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Sends the request now (with the written body, or none) unless it was
  // sent; raises when it could not be sent or the server refused it.
  void Commit() override;
  // A written body not sent yet is dropped.
  void Discard() override;

  // The server's status code once the request was sent, else 0.
  long Status() const { return status_; }

 private:
  void Send(bool forRead);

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
  long status_ = 0;
  std::string answer_;
  size_t answerPos_ = 0;
};

// The "tarqfs" file server's request: a POST to the server root whose header
// lines, in this order, name the command, the login, the password, the
// compression (for "get" and "put" only) and the path. Default port 8080.
std::unique_ptr<THTTPStream> MakeTarqfsRequest(const std::string& host, const std::string& user,
                                               const std::string& password,
                                               const std::string& command, bool zipped,
                                               const std::string& path);

}  // namespace tarq
