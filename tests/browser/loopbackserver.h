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

}  // namespace tarq::test
