// HTTP answers to storage reads: a server on loopback answers the file-system
// object's request with the input, which libcurl takes apart (status line,
// headers, a Content-Length or chunked body) and, for an "http_zip" URL, the
// gzip filter unpacks. The first byte chooses: bit 0 the zipped URL; bits 1-2
// the answer: 0 the input as the whole answer, 1 a chunked answer whose body
// is the input as it stands, 2 the input as a body of its length, 3 the
// pieces of the input between "\x01" marks as well-formed chunks. What the
// server sent as a plain body comes back unchanged.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "fuzz/fuzzinput.h"
#include "runtime/tarqfilesystem.h"

namespace {

int Listener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  port = ntohs(address.sin_port);
  return fd;
}

// Takes one connection, reads the request's head and sends the answer.
void Answer(int listener, const std::string& answer) {
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 30000) != 1) return;
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 30000) != 1) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

std::string Hex(size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  static int port = 0;
  static const int listener = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
    return Listener(port);
  }();
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const std::string input(fuzz::Text(data, size));
  const bool zipped = (selector & 1) != 0;
  const int mode = (selector >> 1) & 3;
  std::string answer, body;
  if (mode == 0) {
    answer = input;
  } else if (mode == 1) {
    answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + input;
  } else if (mode == 2) {
    body = input;
    answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(input.size()) + "\r\n\r\n" + input;
  } else {
    answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string_view rest = input;
    while (!rest.empty()) {
      const size_t mark = rest.find('\x01');
      const std::string_view piece = rest.substr(0, mark);
      if (!piece.empty()) answer += Hex(piece.size()) + "\r\n" + std::string(piece) + "\r\n";
      body += piece;
      rest = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
    }
    answer += "0\r\n\r\n";
  }
  std::thread server(Answer, listener, answer);
  const std::string url = std::string(zipped ? "http_zip" : "http") + "://127.0.0.1:" +
                          std::to_string(port) + "/data/file.xml";
  TtarqFileSystem files;
  std::string got;
  bool read = true;
  try {
    got = files.getString(url);
  } catch (const std::exception&) {
    read = false;
  }
  server.join();
  // A whole plain body passes unchanged.
  if (mode >= 2 && !zipped && (!read || got != body)) std::abort();
  return 0;
}
