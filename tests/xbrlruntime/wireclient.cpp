/*
 * Test-side client for the runtime's wire formats. A request body is the place followed by the
 * items, and it is packed when the command name starts with "^". Run sends that body to the lock
 * server as a "#"+command CR LF line, then a little-endian uint32 length, then the bytes; it reads
 * an answer framed the same way and unpacks it under the same "^" rule. ProxyExchange sends one
 * message on a fresh local socket and reads until the proxy closes it. Process2Answer pulls the
 * answer body out of such a reply.
 */
#include "tests/xbrlruntime/wireclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/localsocket.h"
#include "platform/endian.h"
#include "tests/xbrlruntime/runtimeharness.h"

namespace tarq::test {

void MakeRequest(const std::string& command, const std::string& place, const TItems& items,
                 TMemoryStream& body) {
  TMemoryStream plain;
  {
    TtarqWriter writer(plain);
    writer.WriteString(place);
    if (items) items(writer);
  }
  body.Clear();
  // Names starting with "^" travel packed, which is the same test Run and Process2Answer use to
  // unpack answers.
  if (command.starts_with('^')) {
    PackBody(plain, body);
  } else {
    plain.SaveToStream(body);
  }
  body.SetPosition(0);
}

std::string ErrorRecords(TMemoryStream& body) {
  // Reading starts at the body's beginning wherever the caller left it, and the rewind afterwards
  // lets callers read the body whole.
  body.SetPosition(0);
  TtarqReader reader(body);
  std::string texts;
  while (reader.PeekTag() == tagError) texts += "\r\n" + reader.ReadError();
  body.SetPosition(0);
  return texts;
}

TLockClient::TLockClient(uint16_t port, int timeoutMs, const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ESocketError("socket failed");
  stream_ = std::make_unique<TSocketStream>(fd);
  stream_->SetTimeout(timeoutMs);
  // Binding before connecting picks the source address that the server sees as this client's
  // address.
  if (!from.empty()) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
      throw ESocketError("cannot bind to " + from);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw ESocketError("connect failed");
}

std::string TLockClient::Ask(const std::string& line) {
  stream_->WriteLine(line);
  std::string answer;
  // A false result means the server closed the connection; a line is read up to 65536 bytes.
  if (!stream_->ReadLine(answer, 65536)) throw ESocketError("closed by the server");
  return answer;
}

std::unique_ptr<TMemoryStream> TLockClient::RunRaw(const std::string& command, const void* body,
                                                   uint32_t size) {
  // For command "X" and a 3-byte body the frame is "#X\r\n", then bytes 03 00 00 00, then the
  // body.
  std::string frame = "#" + command + "\r\n";
  uint8_t length[4];
  PutLE32(length, size);
  frame.append(reinterpret_cast<const char*>(length), 4);
  frame.append(static_cast<const char*>(body), size);
  stream_->WriteBuffer(frame.data(), static_cast<int64_t>(frame.size()));

  uint8_t prefix[4];
  stream_->ReadBuffer(prefix, 4);
  auto answer = std::make_unique<TMemoryStream>();
  uint32_t left = GetLE32(prefix);
  answer->SetSize(left);
  // A zero length leaves the answer empty and skips the read.
  if (left > 0) stream_->ReadBuffer(answer->Memory(), left);
  answer->SetPosition(0);
  return answer;
}

std::unique_ptr<TMemoryStream> TLockClient::Run(const std::string& command,
                                                const std::string& place, const TItems& items) {
  TMemoryStream body;
  MakeRequest(command, place, items, body);
  auto answer = RunRaw(command, body.Memory(), static_cast<uint32_t>(body.Size()));
  // Answers to plain names are returned exactly as received.
  if (!command.starts_with('^')) return answer;
  auto plain = std::make_unique<TMemoryStream>();
  UnpackBody(*answer, *plain);
  plain->SetPosition(0);
  return plain;
}

bool TLockClient::ClosedByServer(int timeoutMs) {
  pollfd wait{stream_->Handle(), POLLIN, 0};
  // A timeout or poll error returns false: nothing readable counts as still open.
  if (::poll(&wait, 1, timeoutMs) <= 0) return false;
  char byte;
  // MSG_PEEK leaves the byte in the socket for later reads; 0 (orderly close) or a negative result
  // (error) both count as closed.
  return ::recv(stream_->Handle(), &byte, 1, MSG_PEEK) <= 0;
}

std::unique_ptr<TMemoryStream> ProxyExchange(const std::string& socketPath, const TItems& items,
                                             bool shutWrite, const std::function<void()>& sent) {
  const int fd = ConnectLocalSocket(socketPath);
  if (fd < 0) throw ESocketError("cannot connect to " + socketPath);
  TSocketStream stream(fd);
  stream.SetTimeout(30000);
  TMemoryStream message;
  {
    TtarqWriter writer(message);
    if (items) items(writer);
  }
  stream.WriteBuffer(message.Memory(), message.Size());
  // Only the sending half is shut, so the reply can still be read.
  if (shutWrite) ::shutdown(fd, SHUT_WR);
  if (sent) sent();
  auto reply = std::make_unique<TMemoryStream>();
  uint8_t chunk[65536];
  // Reads until Read returns 0 or less, meaning the proxy closed the connection or an error or the
  // 30-second timeout ended the read.
  for (;;) {
    const int64_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    reply->WriteBuffer(chunk, n);
  }
  reply->SetPosition(0);
  return reply;
}

std::unique_ptr<TMemoryStream> Process2Answer(const std::string& command, TMemoryStream& reply) {
  reply.SetPosition(0);
  TtarqReader reader(reply);
  TMemoryStream body;
  // The reply starts with a stream record holding the answer body.
  reader.ReadStream(body);
  body.SetPosition(0);
  auto answer = std::make_unique<TMemoryStream>();
  if (command.starts_with('^')) {
    UnpackBody(body, *answer);
  } else {
    body.SaveToStream(*answer);
  }
  answer->SetPosition(0);
  return answer;
}

}  // namespace tarq::test
