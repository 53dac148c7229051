#include "runtime/socketcmdclient.h"

#include <algorithm>

#include "platform/endian.h"
#include "runtime/questionservice.h"
#include "runtime/structure.h"
#include "runtime/xbrlserver.h"

namespace tarq {

namespace {

using TClock = TTargetSocket::TClock;

int Milliseconds(std::chrono::milliseconds duration) {
  return static_cast<int>(std::clamp<int64_t>(duration.count(), 1, INT32_MAX));
}

}  // namespace

TSocketCmdClient::TSocketCmdClient(TtarqXBRLServer* server, TSocketCmdClientOptions options)
    : TCmdClient(std::string(), server), options_(std::move(options)) {
  sweeper_ = std::thread([this] { SweepLoop(); });
}

TSocketCmdClient::~TSocketCmdClient() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  sweeper_.join();
}

std::unique_ptr<TArgsWriter> TSocketCmdClient::NewWriter(const std::string& name) {
  // Made with the bare name, which decides whether the body is packed.
  auto writer = std::make_unique<TArgsWriter>(name, *this);
  writer->Name = "#" + name;
  return writer;
}

std::string TSocketCmdClient::TargetLibName() const {
  if (options_.TargetLibName) return options_.TargetLibName();
  try {
    return Structure().GetTargetLibName();
  } catch (const Exception&) {
    // No configuration: the server takes the connection without a library.
    return {};
  }
}

// ---- The pool ------------------------------------------------------------------

std::unique_ptr<TTargetSocket> TSocketCmdClient::TakeSocket(const std::string& address) {
  std::vector<std::unique_ptr<TTargetSocket>> dead;
  std::unique_ptr<TTargetSocket> socket;
  {
    std::lock_guard lock(poolMutex_);
    for (auto it = pool_.end(); it != pool_.begin();) {
      --it;
      if ((*it)->Address() != address) continue;
      std::unique_ptr<TTargetSocket> candidate = std::move(*it);
      it = pool_.erase(it);
      // A connection the server has closed since (its idle time-out, a
      // restart) would fail only after the request went out.
      if (candidate->LastError() != 0 || candidate->Stale()) {
        dead.push_back(std::move(candidate));
        continue;
      }
      socket = std::move(candidate);
      busy_.push_back(socket.get());
      break;
    }
  }
  if (socket != nullptr) return socket;
  return OpenSocket(address);
}

std::unique_ptr<TTargetSocket> TSocketCmdClient::OpenSocket(const std::string& address) {
  auto socket = std::make_unique<TTargetSocket>(address);
  {
    // Known as busy before it connects, so that CancelWaits reaches it too.
    std::lock_guard lock(poolMutex_);
    busy_.push_back(socket.get());
  }
  if (!socket->ConnectTarget(TargetLibName(), Milliseconds(options_.ConnectTimeout),
                             Milliseconds(options_.TargetLineTimeout))) {
    FailSocket(std::move(socket));
  }
  socket->SetSendTimeout(Milliseconds(options_.AnswerTimeout));
  return socket;
}

void TSocketCmdClient::ForgetBusy(TTargetSocket* socket) {
  std::lock_guard lock(poolMutex_);
  busy_.erase(std::remove(busy_.begin(), busy_.end(), socket), busy_.end());
}

void TSocketCmdClient::ReturnSocket(std::unique_ptr<TTargetSocket> socket) {
  std::lock_guard lock(poolMutex_);
  busy_.erase(std::remove(busy_.begin(), busy_.end(), socket.get()), busy_.end());
  if (socket->LastError() == 0 && socket->Connected()) pool_.push_back(std::move(socket));
}

void TSocketCmdClient::FailSocket(std::unique_ptr<TTargetSocket> socket, std::string description) {
  ForgetBusy(socket.get());
  if (description.empty()) description = socket->LastErrorDesc();
  throw EServerUnreachable(socket->Address() + " " + description);
}

void TSocketCmdClient::CancelWaits() {
  std::lock_guard lock(poolMutex_);
  for (TTargetSocket* socket : busy_) socket->Abort();
}

// ---- Commands ------------------------------------------------------------------

bool TSocketCmdClient::SendRequest(TTargetSocket& socket, const std::string& name,
                                   TMemoryStream& body) {
  socket.LastUse = TClock::now();
  uint8_t length[4];
  PutLE32(length, static_cast<uint32_t>(body.Size()));
  return socket.SendString(name + "\r\n") && socket.SendBuffer(length, 4) &&
         socket.SendBuffer(body.Memory(), static_cast<size_t>(body.Size()));
}

bool TSocketCmdClient::ReceiveAnswer(TTargetSocket& socket, TMemoryStream& answer,
                                     bool& tooLong) {
  const int timeout = Milliseconds(options_.AnswerTimeout);
  uint8_t prefix[4];
  if (!socket.RecvBuffer(prefix, 4, timeout)) return false;
  const uint32_t size = GetLE32(prefix);
  tooLong = size > options_.MaxAnswerBytes;
  if (tooLong) return false;
  // The memory grows with what arrives, not with what the length claims.
  uint8_t chunk[65536];
  for (uint32_t left = size; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, sizeof chunk);
    if (!socket.RecvBuffer(chunk, n, timeout)) return false;
    answer.WriteBuffer(chunk, n);
    left -= n;
  }
  return true;
}

std::unique_ptr<TArgsReader> TSocketCmdClient::SendCommand(std::unique_ptr<TArgsWriter> writer,
                                                           bool keepReader) {
  TMemoryStream* answer = nullptr;
  std::unique_ptr<TArgsReader> reader = NewAnswerReader(writer->Packed(), answer);
  TMemoryStream& request = writer->FinishBody();
  const std::string address = writer->Address;
  // The length travels as 32 bits.
  if (request.Size() > static_cast<int64_t>(UINT32_MAX))
    throw Exception(address + " the request is too long");

  std::unique_ptr<TTargetSocket> socket = TakeSocket(address);
  if (!SendRequest(*socket, writer->Name, request)) {
    // Nothing reaches the runtime before the whole body has arrived, so the
    // request can go again on a new connection without running twice. Once
    // more only: a server that takes no request on a fresh connection is
    // not going to.
    ForgetBusy(socket.get());
    socket = OpenSocket(address);
    if (!SendRequest(*socket, writer->Name, request)) FailSocket(std::move(socket));
  }
  writer.reset();
  // Sent but not answered: the runtime may have run it, so it is not sent
  // again; the caller learns that it failed.
  bool tooLong = false;
  if (!ReceiveAnswer(*socket, *answer, tooLong)) {
    // The rest of a refused answer stays on the connection, which goes too.
    FailSocket(std::move(socket), tooLong ? "the answer is too long" : std::string());
  }
  ReturnSocket(std::move(socket));
  answer->SetPosition(0);

  std::string errors;
  if (answer->Size() > 4) {
    while (reader->PeekTag() == tagError) errors += "\r\n" + reader->ReadError();
  }
  if (!errors.empty()) {
    const bool busy = IsBusyDatabaseText(errors);
    if (!busy &&
        AskQuestion(kErrorCaption, errors + "\r\n" + kStopQuestion, kMbYesNo | kMbIconQuestion) !=
            kIdYes) {
      // The program goes on, but this command failed.
      throw EPeerError(errors);
    }
    if (!busy && Server() != nullptr) Server()->SetFatalError(errors);
    throw ERuntimeAbort(errors);
  }
  if (!keepReader) return nullptr;
  return reader;
}

// ---- The sweep -----------------------------------------------------------------

void TSocketCmdClient::Sweep() {
  std::vector<std::unique_ptr<TTargetSocket>> idle;
  const TClock::time_point now = TClock::now();
  std::lock_guard lock(poolMutex_);
  for (auto it = pool_.begin(); it != pool_.end();) {
    if (now - (*it)->LastUse > options_.IdleLimit) {
      idle.push_back(std::move(*it));
      it = pool_.erase(it);
    } else {
      ++it;
    }
  }
}

void TSocketCmdClient::SweepLoop() {
  std::unique_lock lock(stopMutex_);
  while (!stopping_) {
    if (stopSignal_.wait_for(lock, options_.SweepInterval, [this] { return stopping_; })) break;
    lock.unlock();
    Sweep();
    lock.lock();
  }
}

}  // namespace tarq
