// The real lock server as a process on a free loopback port for one test,
// with the command clients that reach it: for tests of what the system keeps
// on a lock server's data places.
#pragma once

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/socketcmdclient.h"
#include "runtime/xbrlserver.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq::testing {

class TLockServerProcess {
 public:
  // The program's path; empty when this build has no lock-server target. A
  // build that has the target but not the program is a fault of the build.
  static std::string Program() {
    const std::string program = test::LockServerProgram();
    struct stat st {};
    if (::stat(program.c_str(), &st) == 0) return program;
    const std::string targetDir =
        std::string(TARQ_BINARY_DIR) + "/xbrlruntime/lockserver/CMakeFiles/tarqXbrlServer.dir";
    if (::stat(targetDir.c_str(), &st) == 0)
      throw std::runtime_error("Build the target tarqXbrlServer before these tests: " + program);
    return {};
  }

  // Its data places live under root; logs go beside it.
  explicit TLockServerProcess(std::string root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
  }

  // Starts the server on port, or on a free one for 0; false with the
  // server's own text when it does not come up.
  bool Start(uint16_t port, std::string& error) {
    process_.reset();
    test::TProgramOptions options;
    options.Args = {"--root", root_, "--port", std::to_string(port)};
    options.Args.insert(options.Args.end(), ExtraArgs.begin(), ExtraArgs.end());
    options.ErrorFile = root_ + ".server" + std::to_string(++starts_) + ".err";
    process_ = std::make_unique<test::TProgramProcess>(Program(), options);
    if (!process_->WaitForError(" port ", std::chrono::seconds(10))) {
      error = process_->ErrorText();
      return false;
    }
    const std::string text = process_->ErrorText();
    const size_t at = text.find(" port ") + 6;
    port_ = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), port_);
    error = text;
    return port_ != 0;
  }
  void Stop() { process_.reset(); }

  // Further options of the server's command line (a backup folder...).
  std::vector<std::string> ExtraArgs;

  uint16_t Port() const { return port_; }
  // The data root that names this server.
  std::string DataRoot() const { return "\\\\\\127.0.0.1:" + std::to_string(port_); }
  const std::string& Root() const { return root_; }

  // A command client of its own, as another user's program would have,
  // renewing its locks every keepAlive.
  static std::unique_ptr<TtarqXBRLServer> NewClient(
      std::chrono::steady_clock::duration keepAlive = kKeepAliveInterval) {
    TSocketCmdClientOptions transport;
    transport.TargetLibName = [] { return std::string("demo.plib"); };
    transport.ConnectTimeout = std::chrono::seconds(2);
    transport.AnswerTimeout = std::chrono::seconds(30);
    TServerOptions options;
    options.MakeRemoteClient = [transport](TtarqXBRLServer& owner) {
      return std::make_unique<TSocketCmdClient>(&owner, transport);
    };
    options.KeepAliveInterval = keepAlive;
    return std::make_unique<TtarqXBRLServer>(options);
  }

 private:
  std::string root_;
  std::unique_ptr<test::TProgramProcess> process_;
  uint16_t port_ = 0;
  int starts_ = 0;
};

}  // namespace tarq::testing
