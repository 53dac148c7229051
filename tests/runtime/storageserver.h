// A file server on loopback for the storage tests: a real HTTP server in
// this process that keeps files in a scratch folder, answers GET and PUT of
// paths below it and the tarqfs commands posted to its root, and records
// every request it received. It can be told to fail in the ways a real
// server does.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarq::test {

// A file's bytes, "" when it cannot be read; writing creates the folders.
std::string ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::string& bytes);

struct TRecordedRequest {
  std::string Method;
  std::string Path;
  std::string Version;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;

  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

enum class TServerFault {
  None,
  ErrorStatus,   // every request gets 500 and an error page
  CloseEarly,    // answers announce more bytes than they send, then close
  TruncateBody,  // answers send only the first half of the stored bytes
  // Answers without a length that run on until the client stops them or a
  // cap far beyond any bound a test sets: 128 MiB of zero bytes at full
  // speed; gzip data of 64 MiB of zero bytes (a few hundred kilobytes on
  // the wire); or two bytes every 100 ms, for 30 s.
  Endless,
  EndlessGzip,
  Drip,
};

class TStorageServer {
 public:
  // Serves the files below root; over TLS with that certificate and key
  // when they are given.
  explicit TStorageServer(std::string root, const std::string& certFile = "",
                          const std::string& keyFile = "");
  ~TStorageServer();

  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  void SetFault(TServerFault fault);
  // When set, HTTP requests must carry these credentials (Basic).
  void RequireLogin(const std::string& user, const std::string& password);
  std::vector<TRecordedRequest> Requests() const;
  // Bytes of endless and dripping answers handed to the connection so far.
  int64_t StreamedBytes() const;
  void ClearRequests();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  int port_ = 0;
};

// Accepts one connection on loopback, records the request's bytes as they
// arrived and answers "OK". For checks of the exact bytes on the wire.
class TRawRecorder {
 public:
  TRawRecorder();
  ~TRawRecorder();
  int Port() const { return port_; }
  // Waits (at most a few seconds) for a request; "" when none came.
  std::string Received();

 private:
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace tarq::test
