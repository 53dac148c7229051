// The desktop secret service (the freedesktop Secret Service on the session
// bus, through libsecret) as the store of stored passwords. Every call is
// bounded in time: no session bus, no service on it, or a bus or service
// that does not answer within the timeout all read as "no service", so that
// callers fall back at once instead of hanging. Passwords are kept in the
// default collection under the schema "org.morvanel.tarqReports.Password"
// with the attribute "id".
#pragma once

#include <chrono>

#include "core/password.h"

namespace tarq {

class TSecretServiceStore : public ISecretStore {
 public:
  // probe bounds the question whether a service runs; call bounds each
  // storing or lookup (which may wait for the user to unlock the keyring).
  explicit TSecretServiceStore(std::chrono::milliseconds probe = std::chrono::milliseconds(1000),
                               std::chrono::milliseconds call = std::chrono::seconds(10));

  bool Store(const std::string& id, const std::string& secret) override;
  std::optional<std::string> Lookup(const std::string& id) override;

  // Whether a secret service holds its name on the session bus.
  bool Available() const;

 private:
  std::chrono::milliseconds probe_;
  std::chrono::milliseconds call_;
};

}  // namespace tarq
