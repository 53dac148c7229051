/*
 * Parses allowed-network lists into 16-byte addresses with prefix lengths, and tests client
 * addresses against them by comparing leading bits. IPv4 is held in IPv4-mapped form with its
 * prefix shifted by 96 bits, so one comparison serves both families. AddressText reuses the same
 * conversion to print a peer, showing mapped addresses as dotted IPv4.
 */
#include "xbrlruntime/lockserver/netallow.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/exceptions.h"

namespace tarq {

namespace {

// IPv4 addresses are kept in the IPv4-mapped form ::ffff:a.b.c.d, so that
// clients of a dual-stack listener match IPv4 entries.
std::array<uint8_t, 16> MappedV4(const in_addr& v4) {
  std::array<uint8_t, 16> bytes{};
  // Bytes 0–9 stay zero, bytes 10–11 become 0xFF, and the four IPv4 bytes, already in network
  // order, fill bytes 12–15.
  bytes[10] = bytes[11] = 0xFF;
  std::memcpy(bytes.data() + 12, &v4, 4);
  return bytes;
}

// Compares whole bytes while at least 8 bits remain, then masks the leftover bits of the next
// byte. For example, 100 bits checks bytes 0–11 and then the top 4 bits of byte 12. With 128 bits
// the loop ends with i at 16 and bits at 0, so it returns before reading byte 16.
bool PrefixMatches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int bits) {
  int i = 0;
  for (; bits >= 8; bits -= 8, ++i)
    if (a[i] != b[i]) return false;
  if (bits == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - bits));
  return (a[i] & mask) == (b[i] & mask);
}

bool ToBytes(const sockaddr* address, std::array<uint8_t, 16>& bytes) {
  if (address->sa_family == AF_INET) {
    bytes = MappedV4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    return true;
  }
  if (address->sa_family == AF_INET6) {
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return true;
  }
  // Any other family yields false, so Contains refuses it and AddressText prints "?".
  return false;
}

}  // namespace

void TNetworkList::AddList(std::string_view list) {
  size_t start = 0;
  while (start < list.size()) {
    // Commas, spaces and tabs all end an entry. A run of separators gives empty entries, which are
    // skipped.
    const size_t end = std::min(list.find_first_of(", \t", start), list.size());
    const std::string entry(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;

    const size_t slash = entry.find('/');
    const std::string host = entry.substr(0, slash);
    TNetwork network{};
    int maxBits = 128;
    int offset = 0;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
      network.Address = MappedV4(v4);
      maxBits = 32;
      offset = 96;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
      std::memcpy(network.Address.data(), &v6, 16);
    } else {
      throw EConvertError("\"" + entry + "\" is not a network address");
    }
    // Without a slash the full length is used, which makes the entry a single host.
    int bits = maxBits;
    if (slash != std::string::npos) {
      const char* first = entry.data() + slash + 1;
      const char* last = entry.data() + entry.size();
      const auto [stop, error] = std::from_chars(first, last, bits);
      if (first == last || error != std::errc() || stop != last || bits < 0 || bits > maxBits)
        throw EConvertError("\"" + entry + "\" has no valid prefix length");
    }
    network.PrefixBits = bits + offset;
    networks_.push_back(network);
  }
}

bool TNetworkList::Contains(const sockaddr* address) const {
  std::array<uint8_t, 16> bytes;
  if (!ToBytes(address, bytes)) return false;
  for (const TNetwork& network : networks_)
    if (PrefixMatches(bytes, network.Address, network.PrefixBits)) return true;
  return false;
}

std::string AddressText(const sockaddr* address) {
  std::array<uint8_t, 16> bytes;
  if (!ToBytes(address, bytes)) return "?";
  char text[INET6_ADDRSTRLEN] = {};
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // A mapped address prints as a.b.c.d, whether it arrived as AF_INET or as an IPv6 client of a
  // dual-stack socket.
  if (std::memcmp(bytes.data(), kMappedPrefix, 12) == 0)
    ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  else
    ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  return text;
}

}  // namespace tarq
