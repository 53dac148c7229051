/*
 * Carries each command from request to answer. A place text is split into a lock-server address
 * and a path. The local or remote command client is made on first use under clientsLock_.
 * NewCommand writes the place text first and RunCommand sends the request. Call then turns the
 * answer's leading error records into EPeerError before the command's own reader runs. The fatal
 * text lives under fatalMutex_ beside an atomic flag that RunCommand checks. Construction starts
 * heldLocks_' keep-alive with RenewLocks as its renewal; the destructor stops it, cancelling a TCP
 * client's waits, and then unlocks every place still held.
 */
#include "runtime/xbrlserver.h"

#include "runtime/runtimelib.h"
#include "runtime/socketcmdclient.h"

namespace tarq {

namespace {

constexpr char kServerPrefix[] = "\\\\\\";

// The end of the address: the first separator after the three backslashes.
size_t AddressEnd(const std::string& place) {
  // The search starts after the prefix. For "\\\srv:6603\base\data.xbrldb" it finds index 11, so
  // the address is the 8 characters "srv:6603". With no separator, the whole rest is the address
  // and the path is empty.
  const size_t end = place.find_first_of("\\/", 3);
  return end == std::string::npos ? place.size() : end;
}

}  // namespace

TtarqXBRLServer::TtarqXBRLServer(TServerOptions options) : options_(std::move(options)) {
  heldLocks_.Start(
      [this](const std::string& keys, const std::string& owner, const std::string& place) {
        RenewLocks(keys, owner, place);
      },
      [this] { return HasFatalError(); }, options_.KeepAliveInterval);
}

TtarqXBRLServer::~TtarqXBRLServer() {
  // The read hold keeps the remote client from being made or replaced meanwhile. Cancelling a TCP
  // client's waits ends a renewal that is blocked on a lock server, so Stop can finish.
  heldLocks_.Stop([this] {
    TReadHold<TRLock> hold(clientsLock_);
    if (auto* tcp = dynamic_cast<TSocketCmdClient*>(remoteClient_.get())) tcp->CancelWaits();
  });
  for (const THeldLocks::THeld& held : heldLocks_.Places()) {
    try {
      // Unlock sends nothing when the server is disabled or fatal, so those places keep their
      // locks on the server.
      Unlock(held.Keys, held.Place);
    } catch (...) {
      // A place whose server is gone keeps its locks until they expire there.
    }
  }
}

std::string TtarqXBRLServer::GetServerAddress(const std::string& place) {
  if (!place.starts_with(kServerPrefix)) return {};
  return place.substr(3, AddressEnd(place) - 3);
}

std::string TtarqXBRLServer::GetServerPath(const std::string& place) {
  if (!place.starts_with(kServerPrefix)) return place;
  const size_t end = AddressEnd(place);
  // For "\\\srv" or "\\\srv\" nothing follows the address, and the path is empty.
  return end < place.size() ? place.substr(end + 1) : std::string();
}

bool TtarqXBRLServer::IsLocalPlace(const std::string& place) {
  return GetServerAddress(place).empty();
}

std::string TtarqXBRLServer::FatalError() const {
  std::lock_guard lock(fatalMutex_);
  return fatalError_;
}

void TtarqXBRLServer::SetFatalError(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard lock(fatalMutex_);
  // Only the first text is kept. The flag turns true under the same mutex, so FatalError already
  // returns the text once HasFatalError is true.
  if (!fatalError_.empty()) return;
  fatalError_ = text;
  hasFatalError_.store(true);
}

bool TtarqXBRLServer::UseRuntimeProxy() const {
  return options_.UseRuntimeProxy && options_.UseRuntimeProxy();
}

TCmdClient& TtarqXBRLServer::ClientFor(bool local) {
  // A write hold, because the client for this side may be created here.
  TWriteHold<TRLock> hold(clientsLock_);
  std::unique_ptr<TCmdClient>& client = local ? localClient_ : remoteClient_;
  if (client == nullptr) {
    if (local) {
      client = options_.MakeLocalClient
                   ? options_.MakeLocalClient(*this)
                   : std::make_unique<TCmdClient>(kRuntimeContainer32, this);
    } else {
      if (!options_.MakeRemoteClient)
        throw Exception("Нет транспорта для работы с сервером блокировок");
      client = options_.MakeRemoteClient(*this);
    }
  }
  return *client;
}

bool TtarqXBRLServer::NewCommand(const std::string& place, const std::string& name,
                                 std::unique_ptr<TArgsWriter>& writer) {
  writer.reset();
  if (Disabled()) return false;
  const std::string address = GetServerAddress(place);
  TCmdClient& client = ClientFor(address.empty());
  writer = client.NewWriter(name);
  writer->Address = address;
  // A remote server receives only the path after its address; a local runtime receives the whole
  // place.
  writer->PlaceText = address.empty() ? place : GetServerPath(place);
  writer->WriteString(writer->PlaceText);
  return true;
}

bool TtarqXBRLServer::RunCommand(std::unique_ptr<TArgsWriter> writer,
                                 std::unique_ptr<TArgsReader>& reader) {
  reader.reset();
  // The writer is dropped unsent in the fatal state, since it was moved into this call.
  if (HasFatalError()) return false;
  TCmdClient& client = writer->Client();
  reader = client.SendCommand(std::move(writer), true);
  return reader != nullptr;
}

bool TtarqXBRLServer::Call(const char* name, const std::string& place, const TWriteArgs& write,
                           const TReadAnswer& read) {
  std::unique_ptr<TArgsWriter> writer;
  if (!NewCommand(place, name, writer)) return false;
  if (write) write(*writer);
  std::unique_ptr<TArgsReader> reader;
  if (!RunCommand(std::move(writer), reader)) return false;
  // An answer made of error records reports a failure, also for commands
  // whose answer has no items to read.
  std::string errors;
  while (reader->PeekTag() == tagError) errors += "\r\n" + reader->ReadError();
  // Two error records "a" and "b" give "\r\na\r\nb". The answer's remaining items are then never
  // read.
  if (!errors.empty()) throw EPeerError(errors);
  if (read) read(*reader);
  return true;
}

}  // namespace tarq
