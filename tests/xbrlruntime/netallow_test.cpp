// The lock server's allow list: IPv4 and IPv6 networks, clients of a
// dual-stack listener matching IPv4 entries, and entries that are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "platform/exceptions.h"
#include "xbrlruntime/lockserver/netallow.h"

namespace tarq::test {
namespace {

// Tests of the lock server's allow list, built with AddList from text and asked with Contains
// whether a client address may connect. Address turns an address text into a socket address,
// trying IPv4 first and IPv6 second, so one case table can mix both families. A list is filled
// from text in which commas and spaces separate entries. Malformed entries throw EConvertError.
// AddressText is checked for how it writes IPv4 clients of a dual-stack socket.
sockaddr_storage Address(const char* text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // inet_pton returns 1 only for a complete dotted IPv4 address, so any text with a colon falls
  // through to the IPv6 branch.
  if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else {
    // A text that is neither form fails the test here, and the address is still marked AF_INET6 so
    // the case goes on.
    EXPECT_EQ(::inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
    v6->sin6_family = AF_INET6;
  }
  return storage;
}

TEST(NetworkList, MatchesAddressesByPrefix) {
  struct TCase {
    const char* List;
    const char* Client;
    bool Allowed;
  };
  const TCase cases[] = {
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.7", "192.168.1.7", true},
      {"192.168.1.7", "192.168.1.8", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"127.0.0.1/32", "::ffff:127.0.0.1", true},  // IPv4 client of a dual-stack socket
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"10.0.0.0/8, ::1  172.16.0.0/12", "172.31.255.255", true},
      {"10.0.0.0/8, ::1  172.16.0.0/12", "172.32.0.0", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.List) + " / " + c.Client);
    TNetworkList list;
    list.AddList(c.List);
    const sockaddr_storage client = Address(c.Client);
    EXPECT_EQ(list.Contains(reinterpret_cast<const sockaddr*>(&client)), c.Allowed);
  }
}

TEST(NetworkList, RefusesEntriesThatAreNoNetworks) {
  // Refused are prefixes past 32 or 128 bits, empty, non-numeric or negative prefixes, host names,
  // and addresses with too few parts.
  for (const char* entry : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "10.0.0.0/-1",
                            "host.example", "10.0.0"}) {
    SCOPED_TRACE(entry);
    TNetworkList list;
    EXPECT_THROW(list.AddList(entry), EConvertError);
  }
  TNetworkList empty;
  // A list made only of separators is no error: it simply adds nothing.
  empty.AddList(" , ");
  EXPECT_TRUE(empty.Empty());
}

TEST(NetworkList, AddressTextShowsMappedClientsAsIpv4) {
  const sockaddr_storage mapped = Address("::ffff:10.1.2.3");
  EXPECT_EQ(AddressText(reinterpret_cast<const sockaddr*>(&mapped)), "10.1.2.3");
  const sockaddr_storage v6 = Address("2001:db8::5");
  EXPECT_EQ(AddressText(reinterpret_cast<const sockaddr*>(&v6)), "2001:db8::5");
}

}  // namespace
}  // namespace tarq::test
