#include "runtime/owner.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace tarq {
namespace {

// The user database's entry of the effective user, copied out.
bool ReadUserEntry(std::string& name, std::string& home) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  name = found->pw_name != nullptr ? found->pw_name : "";
  home = found->pw_dir != nullptr ? found->pw_dir : "";
  return true;
}

}  // namespace

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return {};
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string UserName() {
  std::string name, home;
  return ReadUserEntry(name, home) ? name : std::string();
}

std::string UserHomeFolder() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && env[0] == '/') return env;
  std::string name, home;
  if (ReadUserEntry(name, home) && !home.empty() && home[0] == '/') return home;
  return {};
}

}  // namespace tarq
