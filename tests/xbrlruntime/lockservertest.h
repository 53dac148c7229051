// A lock server started as a process on loopback for one test, with its
// root in a scratch folder, and the commands most lock-server tests send.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/stringlist.h"
#include "tests/platform/tempdir.h"
#include "tests/xbrlruntime/programprocess.h"
#include "tests/xbrlruntime/wireclient.h"

namespace tarq::test {

// The data place the lock-server tests lock and describe.
inline constexpr char kPlace[] = "1027700000001\\31.12.2024\\demo\\data.xbrldb";

using Clock = std::chrono::steady_clock;

class LockServerTest : public ::testing::Test {
 protected:
  // Starts the server on a free port with the root "root" of the scratch
  // folder and the extra options; fails the test when it does not listen.
  void Start(const std::vector<std::string>& extra = {});

  // The server's descriptor limit (RLIMIT_NOFILE) for the next Start.
  std::optional<uint64_t> descriptorLimit_;

  uint16_t Port() const { return port_; }
  std::string Root() const { return dir_.File("root"); }
  TProgramProcess& Server() { return *server_; }

  // A connection that has announced itself as the system does.
  std::unique_ptr<TLockClient> Connect();

  void SetInfo(TLockClient& client, const std::string& place, const std::string& name,
               const std::string& value);
  // The "name=value" lines of the field "n".
  std::string Infos(TLockClient& client, const std::string& place);
  void Put(TLockClient& client, const std::string& file, const std::string& content);
  std::string Get(TLockClient& client, const std::string& file);

  TempDir dir_;
  std::unique_ptr<TProgramProcess> server_;
  uint16_t port_ = 0;
  int starts_ = 0;
};

// The content of a memory stream as text.
std::string StreamText(TMemoryStream& stream);

}  // namespace tarq::test
