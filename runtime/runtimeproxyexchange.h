// Reaching the 64-bit runtime proxy (the program proxy/runtimeProxy beside
// the system's program) on this user's local socket "tarqXbrlRuntime64":
// connecting, starting the proxy when nothing listens there, and one
// exchange of a message and its reply per connection.
//
// The proxy acts with this user's rights on any path, so only a proxy of
// this user is spoken to: the socket file and the process at the other end
// must both belong to this user. The proxy is only ever started from the
// program's own folder, with an argument vector and no shell.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/tarqrecords.h"
#include "platform/socketstream.h"
#include "platform/streams.h"

namespace tarq {

struct TRuntimeProxyOptions {
  // The system's program file; empty: ProgramFileName(). The proxy program
  // and the container "tarqXBRLRuntime_64" are looked for in its folder.
  std::string ProgramFile;
  // The folder of the socket; empty: UserSocketFolder(). When given, a
  // proxy that is started is told to use it as well.
  std::string SocketFolder;
  // How long a proxy that listens may take to accept a connection.
  std::chrono::milliseconds ConnectWait{10000};
  // How long a proxy just started may take before it listens, in addition
  // to ConnectWait.
  std::chrono::milliseconds StartPause{1000};
  // Bounds each wait for the proxy's reply bytes.
  std::chrono::milliseconds AnswerTimeout{300000};
};

// "<program folder>/proxy/runtimeProxy".
std::string RuntimeProxyProgram(const TRuntimeProxyOptions& options);
// The container of the proxy's runtime: "<program folder>/tarqXBRLRuntime_64".
std::string RuntimeProxyContainer(const TRuntimeProxyOptions& options);
// The socket's path.
std::string RuntimeProxySocket(const TRuntimeProxyOptions& options);

// Whether the proxy program is installed: an executable file at its place.
bool RuntimeProxyAvailable(const TRuntimeProxyOptions& options);

// Starts the proxy detached from this process (a session of its own,
// standard streams on /dev/null); true once its program runs. Otherwise
// false with the reason in error.
bool StartRuntimeProxy(const TRuntimeProxyOptions& options, std::string& error);

// A connected socket to this user's proxy, starting the proxy when nothing
// listens; -1 with the reason in error when none could be made within the
// waits.
int ConnectRuntimeProxy(const TRuntimeProxyOptions& options, std::string& error);

// One message and its reply on a connection of its own. What Writer()
// writes is held until Flush sends it, so that the proxy reads the message
// whole; Reader() reads the reply from the connection. Freeing the exchange
// sends what is still held and closes the connection.
class TProxyExchange {
 public:
  TProxyExchange(int socket, std::chrono::milliseconds answerTimeout);
  TProxyExchange(const TProxyExchange&) = delete;
  TProxyExchange& operator=(const TProxyExchange&) = delete;
  ~TProxyExchange();

  TtarqWriter& Writer() { return writer_; }
  TtarqReader& Reader() { return reader_; }
  // Raises ESocketError when the proxy does not take the message.
  void Flush();
  // Sends the message and waits until the proxy has handled it and closed
  // the connection: messages without a reply travel on connections of their
  // own, and the next message must not overtake this one.
  void FlushAndWaitForClose();

 private:
  TSocketStream connection_;
  TMemoryStream message_;
  TtarqWriter writer_;
  TtarqReader reader_;
};

// An exchange on a new connection; null, with the reason in error, when no
// connection could be made.
std::unique_ptr<TProxyExchange> OpenProxyExchange(const TRuntimeProxyOptions& options,
                                                  std::string& error);

}  // namespace tarq
