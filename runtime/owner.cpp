/*
 * Reads the host name and the effective user's login name, giving an empty string when either
 * lookup fails.
 */
#include "runtime/owner.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace tarq {

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return {};
  // A host name cut short by gethostname may lack its terminator, so one is forced here.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string UserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr) {
    return {};
  }
  return found->pw_name;
}

}  // namespace tarq
