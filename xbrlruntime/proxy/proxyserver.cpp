#include "xbrlruntime/proxy/proxyserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/localsocket.h"
#include "platform/exceptions.h"
#include "platform/socketstream.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/proxy/proxymessages.h"

namespace tarq {

namespace {

using Clock = std::chrono::steady_clock;

// Locks record the client process as the in-process runtime names its own:
// host and process id, so that a client that switches between the two
// transports still releases what it locked.
std::string PeerName(pid_t pid) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + "/" + std::to_string(pid);
}

}  // namespace

TRuntimeProxy::TRuntimeProxy(TRuntimeCore& core, TServerLog& log, TProxyOptions options)
    : core_(core), log_(log), options_(std::move(options)) {}

TRuntimeProxy::~TRuntimeProxy() {
  if (instanceLock_ >= 0) ::close(instanceLock_);
}

// Clients start a proxy whenever they find none listening, so two may start
// at once; the lock beside the socket lets only one of them serve.
bool TRuntimeProxy::TakeInstanceLock() {
  const std::string path = options_.SocketPath + ".lock";
  instanceLock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (instanceLock_ < 0) throw EInOutError("Cannot open \"" + path + "\"", errno);
  if (::flock(instanceLock_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  throw EInOutError("Cannot lock \"" + path + "\"", errno);
}

bool TRuntimeProxy::Idle() const {
  return active_ == 0 && !core_.Jobs().Busy() &&
         Clock::now() - lastActivity_ >= options_.IdleTime;
}

bool TRuntimeProxy::Run(int stopFd) {
  if (!TakeInstanceLock()) {
    log_.Info("Another runtime proxy serves " + options_.SocketPath);
    return false;
  }
  const int listener = ListenLocalSocket(options_.SocketPath);
  struct stat bound {};
  ::stat(options_.SocketPath.c_str(), &bound);
  log_.Info("Runtime proxy " + RuntimeVersion() + " listening on " + options_.SocketPath);
  {
    std::lock_guard lock(mutex_);
    lastActivity_ = Clock::now();
  }

  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (Idle()) {
        log_.Info("Idle: the runtime proxy ends");
        break;
      }
    }
    pollfd waits[2] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // Wakes at least once a second to look at the idle time.
    const int ready = ::poll(waits, stopFd >= 0 ? 2 : 1, 1000);
    if (ready < 0 && errno != EINTR) {
      log_.Error("Waiting for clients failed: " + SysErrorMessage(errno));
      break;
    }
    if (ready <= 0) continue;
    if (stopFd >= 0 && (waits[1].revents & POLLIN) != 0) {
      log_.Info("Asked to stop: the runtime proxy ends");
      break;
    }
    if ((waits[0].revents & POLLIN) != 0) Accept(listener);
  }

  // Only the socket this proxy made is removed: a later proxy may already
  // have replaced a file removed by hand.
  struct stat current {};
  if (::stat(options_.SocketPath.c_str(), &current) == 0 && current.st_ino == bound.st_ino &&
      current.st_dev == bound.st_dev)
    ::unlink(options_.SocketPath.c_str());
  // With the socket gone and the lock given up, a client that comes now
  // starts a new proxy; those that connected before are still served here.
  ::close(instanceLock_);
  instanceLock_ = -1;
  ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
  while (Accept(listener)) {
  }
  ::close(listener);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return active_ == 0; });
  return true;
}

bool TRuntimeProxy::Accept(int listener) {
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    // Out of descriptors or memory: the client waits in the queue meanwhile.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
  }
  TPeerCredentials peer;
  if (!GetPeerCredentials(connection, peer) || peer.Uid != ::geteuid()) {
    // The proxy acts with this user's rights on any path; nobody else may
    // use it, whatever the socket's mode let through.
    log_.Warning("Refused a client of user " + std::to_string(peer.Uid));
    ::close(connection);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    ++active_;
    lastActivity_ = Clock::now();
  }
  try {
    std::thread([this, connection] { Serve(connection); }).detach();
  } catch (const std::exception& e) {
    log_.Error(std::string("Cannot serve a client: ") + e.what());
    ::close(connection);
    std::lock_guard lock(mutex_);
    --active_;
  }
  return true;
}

void TRuntimeProxy::Serve(int connection) {
  try {
    TPeerCredentials peer;
    GetPeerCredentials(connection, peer);
    TSocketStream stream(connection);
    stream.SetTimeout(static_cast<int>(options_.ReadTimeout.count()));
    try {
      ServeProxyMessage(core_, stream, PeerName(peer.Pid), log_);
    } catch (const std::exception& e) {
      log_.Info(std::string("Connection ended early: ") + e.what());
    }
  } catch (...) {
  }
  std::lock_guard lock(mutex_);
  --active_;
  lastActivity_ = Clock::now();
  finished_.notify_all();
}

}  // namespace tarq
