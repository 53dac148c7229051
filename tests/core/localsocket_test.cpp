// Local sockets of one user: where they live, their modes, taking over a
// socket left by a dead process, and the peer's credentials.
#include "core/localsocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/exceptions.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~TScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(LocalSocket, FolderFromTheRuntimeDirectoryElseAPrivateTemporaryOne) {
  test::TempDir dir;
  const std::string run = dir.File("run");
  fs::create_directories(run);
  {
    TScopedEnv xdg("XDG_RUNTIME_DIR", run + "/");
    EXPECT_EQ(UserSocketFolder(), run);
    EXPECT_EQ(LocalSocketPath("name"), run + "/name");
  }
  const std::string tmp = dir.File("tmp");
  fs::create_directories(tmp);
  TScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  TScopedEnv tmpdir("TMPDIR", tmp);
  const std::string own = tmp + "/tarq-" + std::to_string(::geteuid());
  EXPECT_EQ(UserSocketFolder(), own);
  EXPECT_EQ(Mode(own) & 0777, 0700u);
  // Opened up by someone: made private again.
  ::chmod(own.c_str(), 0755);
  EXPECT_EQ(UserSocketFolder(), own);
  EXPECT_EQ(Mode(own) & 0777, 0700u);
  // A link planted in its place is not followed.
  fs::remove(own);
  fs::create_directory_symlink(run, own);
  EXPECT_THROW(UserSocketFolder(), EInOutError);
  if (::geteuid() == 0) {
    fs::remove(own);
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_THROW(UserSocketFolder(), EInOutError);
  }
}

TEST(LocalSocket, ListensPrivatelyAndTellsThePeer) {
  test::TempDir dir;
  const std::string path = dir.File("sock");
  EXPECT_EQ(ConnectLocalSocket(path), -1);
  const int listener = ListenLocalSocket(path);
  EXPECT_TRUE(S_ISSOCK(Mode(path)));
  EXPECT_EQ(Mode(path) & 0777, 0600u);

  const int client = ConnectLocalSocket(path);
  ASSERT_GE(client, 0);
  const int served = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  TPeerCredentials peer;
  ASSERT_TRUE(GetPeerCredentials(served, peer));
  EXPECT_EQ(peer.Pid, ::getpid());
  EXPECT_EQ(peer.Uid, ::geteuid());

  // A second listener must not take a live socket away.
  try {
    ::close(ListenLocalSocket(path));
    ADD_FAILURE() << "a live socket was replaced";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), EADDRINUSE);
  }
  ::close(served);
  ::close(client);
  ::close(listener);
}

TEST(LocalSocket, TakesOverASocketNobodyListensOn) {
  test::TempDir dir;
  const std::string path = dir.File("sock");
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);

  const int listener = ListenLocalSocket(path);
  const int client = ConnectLocalSocket(path);
  EXPECT_GE(client, 0);
  ::close(client);
  ::close(listener);

  // A plain file of that name is never removed.
  const std::string file = dir.File("file");
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  EXPECT_THROW(ListenLocalSocket(file), EInOutError);
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace tarq
