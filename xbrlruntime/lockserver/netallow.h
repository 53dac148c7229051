// The client networks a lock server accepts: addresses with a prefix length
// ("10.0.0.0/8", "192.168.1.7", "fd00::/8"), IPv4 and IPv6 alike.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

class TNetworkList {
 public:
  // Adds the networks of a list separated by commas or blanks. Raises
  // EConvertError naming an entry that is not an address or whose prefix is
  // too long.
  void AddList(std::string_view list);
  bool Empty() const { return networks_.empty(); }
  // Whether the address (AF_INET or AF_INET6) lies in one of the networks.
  bool Contains(const sockaddr* address) const;

 private:
  struct TNetwork {
    std::array<uint8_t, 16> Address;  // IPv4 as an IPv4-mapped IPv6 address
    int PrefixBits;
  };
  std::vector<TNetwork> networks_;
};

// The address as text without its port; IPv4-mapped IPv6 addresses read as
// IPv4.
std::string AddressText(const sockaddr* address);

}  // namespace tarq
