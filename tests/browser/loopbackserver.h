// A real HTTP server in the test's process on a free loopback port: the
// test adds its routes, then starts it; it stops with the object.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tarq::test {

class TLoopbackServer {
 public:
  TLoopbackServer() {
    // One request a connection, so that stopping waits for no idle one.
    server_.set_keep_alive_max_count(1);
  }
  ~TLoopbackServer() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  httplib::Server& Server() { return server_; }
  // Binds a free port of 127.0.0.1 and serves on a thread of its own.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Zero bytes without a length, 64 KiB at a time, up to 128 MiB: far beyond
// any bound a test sets.
inline void EndlessAnswer(const httplib::Request&, httplib::Response& response) {
  response.set_content_provider("application/octet-stream",
                                [](size_t offset, httplib::DataSink& sink) {
                                  const std::string block(64 * 1024, '\0');
                                  if (!sink.write(block.data(), block.size())) return false;
                                  if (offset + block.size() >= (size_t{128} << 20)) sink.done();
                                  return true;
                                });
}

// Two bytes every 100 ms, for 30 s.
inline void DripAnswer(const httplib::Request&, httplib::Response& response) {
  response.set_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!sink.write("ab", 2)) return false;
    if (offset + 2 >= 600) sink.done();
    return true;
  });
}

}  // namespace tarq::test
