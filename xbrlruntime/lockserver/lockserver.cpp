/*
 * Accepts TCP clients and hands each one to a detached thread, which runs a TServerConnection over
 * a TSocketStream. The constructor sizes the connection table and the core's request memory from
 * the configuration. Listen must succeed before Run, because Run polls listener_. Run filters each
 * accepted socket first by the allowed networks and then by the connection table's admission, and
 * each served connection is removed from that table when its thread ends. On stop, Run closes the
 * listener, makes document reads stop, shuts down the connections and waits for the table to empty
 * before returning.
 */
#include "xbrlruntime/lockserver/lockserver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "platform/exceptions.h"
#include "platform/socketstream.h"
#include "platform/xmlpush.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/lockserver/netallow.h"
#include "xbrlruntime/lockserver/serverconnection.h"

namespace tarq {

TLockServer::TLockServer(TRuntimeCore& core, TServerLog& log, TLockServerConfig config)
    : core_(core),
      log_(log),
      config_(std::move(config)),
      connections_({config_.MaxConnections, config_.MaxConnectionsPerAddress,
                    std::chrono::seconds(config_.RequestTimeoutSeconds)}) {
  // Applied once here, because the request and answer buffers of every connection draw on this
  // shared request memory, and bodies are capped at MaxBodyBytes.
  core_.RequestMemory().SetLimits(config_.MaxBodyBytes, config_.RequestMemoryBytes);
}

TLockServer::~TLockServer() {
  // Run closes the listener and sets it to -1 before returning, so this only acts when the server
  // is destroyed after Listen without a completed Run.
  if (listener_ >= 0) ::close(listener_);
}

uint16_t TLockServer::Listen() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV is used because the port string is always digits, so no service-name lookup is
  // made.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(config_.Port);
  const int lookup = ::getaddrinfo(config_.ListenAddress.c_str(), port.c_str(), &hints, &found);
  if (lookup != 0)
    throw EInOutError("Cannot resolve listening address \"" + config_.ListenAddress +
                      "\": " + ::gai_strerror(lookup));
  int error = 0;
  // Tries each resolved address in order and stops at the first one that both binds and listens.
  // error keeps the errno of the last failure for the exception below.
  for (addrinfo* entry = found; entry != nullptr && listener_ < 0; entry = entry->ai_next) {
    const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, entry->ai_addr, entry->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      listener_ = fd;
    } else {
      error = errno;
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listener_ < 0)
    throw EInOutError("Cannot listen on " + config_.ListenAddress + ":" + port, error);

  // With Port 0 the system picks a free port, so the real port is read back from the bound socket
  // and returned.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  const uint16_t boundPort = ntohs(bound.ss_family == AF_INET6
                                       ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  log_.Info("Lock server " + std::string(kLockServerVersion) + " (runtime " + RuntimeVersion() +
            ") listening on " + AddressText(reinterpret_cast<sockaddr*>(&bound)) + " port " +
            std::to_string(boundPort) + ", root " + config_.Root);
  // The warning is skipped only for textual loopback forms: an address starting with "127.", "::1"
  // or "localhost". Any other spelling of a loopback address still warns.
  if (config_.Allowed.Empty() && !config_.ListenAddress.starts_with("127.") &&
      config_.ListenAddress != "::1" && config_.ListenAddress != "localhost")
    log_.Warning("Every client that reaches the server may read and change every data place: "
                 "limit them with --allow or reach the server through a tunnel");
  if (config_.BackupFolder.empty())
    log_.Warning("No backup folder: places get no backups");
  else
    log_.Info("Backups of the places go to " + config_.BackupFolder);
  return boundPort;
}

void TLockServer::Run(int stopFd) {
  for (;;) {
    // Waits without a timeout on both the listener and stopFd. stopFd is checked first below, so a
    // stop request wins even while a client is queued.
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log_.Error("Waiting for clients failed: " + SysErrorMessage(errno));
      break;
    }
    if ((waits[1].revents & POLLIN) != 0) {
      log_.Info("Asked to stop: the lock server ends");
      break;
    }
    if ((waits[0].revents & POLLIN) == 0) continue;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int connection =
        ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
    if (connection < 0) {
      // Out of descriptors or memory: the client waits in the queue meanwhile.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Any other accept failure is not logged; the loop goes back to waiting.
      continue;
    }
    const auto* peer = reinterpret_cast<const sockaddr*>(&address);
    const std::string peerText = AddressText(peer);
    // The network filter runs before admission, so a refused address never takes a place in the
    // connection table.
    if (!config_.Allowed.Empty() && !config_.Allowed.Contains(peer)) {
      log_.Warning("Refused " + peerText + ": not in the allowed networks");
      ::close(connection);
      continue;
    }
    // Admission may make room by evicting another connection. Evicted names that connection's
    // peer, and EvictedAs says whether it was busy in a request, stalled or idle.
    const TConnectionTable::TAdmission admission = connections_.Admit(connection, peerText);
    if (!admission.Admitted) {
      log_.Warning("Refused " + peerText + ": " + admission.Refusal);
      ::close(connection);
      continue;
    }
    using TEvicted = TConnectionTable::TAdmission::TEvicted;
    if (admission.EvictedAs == TEvicted::Busy) {
      log_.Warning("Closed a connection of " + admission.Evicted +
                   " inside a request, beyond its address's share, to make room for " + peerText);
    } else if (!admission.Evicted.empty()) {
      log_.Info(std::string(admission.EvictedAs == TEvicted::Stalled ? "Closed a stalled"
                                                                     : "Closed an idle") +
                " connection of " + admission.Evicted + " to make room for " + peerText);
    }
    // Answers leave in one piece; without this a small answer would wait for
    // the client's delayed acknowledgement of the previous one.
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    try {
      // The thread captures copies of the socket and the peer text. Once the thread is detached,
      // removing the connection from the table is left to Serve.
      std::thread([this, connection, peerText] { Serve(connection, peerText); }).detach();
    } catch (const std::exception& e) {
      log_.Error("Cannot serve " + peerText + ": " + e.what());
      // The thread could not start, so the admitted socket is taken out of the table here and
      // closed by the callback.
      connections_.Remove(connection, [connection] { ::close(connection); });
    }
  }

  ::close(listener_);
  // Marked as closed so that the destructor does not close the descriptor a second time.
  listener_ = -1;
  // Waking every connection's read ends it at its next wait; commands in
  // progress finish and answer first, but a document being read stops
  // (its command fails): one from a client, however shaped, must not hold
  // the server past its stop.
  TXmlPushParser::SetStopReading(true);
  connections_.ShutdownAll();
  // Returns only after every serving thread has removed its connection, so resetting the stop flag
  // next cannot reach a read of this run.
  connections_.WaitEmpty();
  TXmlPushParser::SetStopReading(false);
}

// Runs on the connection's own thread. The stream is destroyed inside the table's Remove callback,
// just as the failed-thread path in Run closes its socket there, and WaitEmpty in Run ends only
// after every such removal.
void TLockServer::Serve(int connection, std::string peer) {
  auto stream = std::make_unique<TSocketStream>(connection);
  TServerConnection(core_, log_, config_, connections_, *stream, peer).Serve();
  connections_.Remove(connection, [&stream] { stream.reset(); });
}

}  // namespace tarq
