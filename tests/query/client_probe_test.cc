// The client identifier and token from REMOTE_ADDR: IPv4, IPv6 in short
// and full form, malformed addresses, and well-formed ones against Python's
// ipaddress module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "query/client_probe.h"

namespace {

// One REMOTE_ADDR value and the 32-bit token that probe_client_token must give for it.
struct Address_Case {
  std::string address;
  uint32_t token;
};

// Sets REMOTE_ADDR, overwriting any value, or removes it for null. Each test removes it at the
// end, since the variable lives in the process environment that all tests share.
void set_address(const std::string* address) {
  if (address)
    setenv("REMOTE_ADDR", address->c_str(), 1);
  else
    unsetenv("REMOTE_ADDR");
}

TEST(Client_Probe, TokenOfEachKindOfAddress) {
  const std::vector<Address_Case> cases = {
      {"", 0},
      {"192.168.1.20", 0xC0A80114},
      {"10.0.0.1", 167772161},
      {"1.2.3.4.5", 0x02030405},
      {"1.2.3.4.", 0x02030400},
      // Pieces are not limited to a byte; bits shifted out are lost.
      {"300.0.0.1", 0x2C000001},
      {"::ffff:192.0.2.1", 0x201},
      {"2001:db8::1", 0x20010DB8},
      {"fe80::1", 0xFE800000},
      {"::1", 0},
      {"::", 0},
      {"2001:db8:0:0:1:0:0:1", 0x20010DB8},
      {"2001:DB8:0:0:1:0:0:1", 0x20010DB8},
      {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", 0xA5A20DB8},
      {"12345::", 0x23450000},
      {"fe80::1%eth0", 0xFE800000},
      // More groups than an address has: only eight are ever kept.
      {"::1:2:3:4:5:6:7:8:9:a", (uint32_t(3 ^ 5) << 16) | (4 ^ 6)},
      {"a:b:c:d:e:f:1:2:3:4:5", (uint32_t(0xa ^ 0xc) << 16) | (0xb ^ 0xd)},
      {"not an address", 0},
      // Pieces are read as atoll reads them, leading blanks included.
      {" 10.0.0.1", 167772161},
      {"\t192.168.1.20", 0xC0A80114},
  };
  for (const auto& c : cases) {
    set_address(&c.address);
    EXPECT_EQ(probe_client_token(), c.token) << c.address;
  }
  // Without the variable the token is 0 and the identifier is empty.
  set_address(nullptr);
  EXPECT_EQ(probe_client_token(), 0u);
  EXPECT_EQ(probe_client_identifier(), "");
}

TEST(Client_Probe, GroupsOfShortAndFullAddresses) {
  using Groups = std::vector<uint16_t>;
  EXPECT_EQ(parse_short_ipv6_address("2001:db8::1"), (Groups{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}));
  // The zone suffix "1%eth0" reads as 0x1e0 because decode_hex skips characters that are not hex
  // digits: "1x2" gives 0x12, and "123456789" loses its first digit past 32 bits.
  EXPECT_EQ(parse_short_ipv6_address("fe80::1%eth0"), (Groups{0xfe80, 0, 0, 0, 0, 0, 0, 0x1e0}));
  // With more than eight groups after the double colon, the last eight are kept.
  EXPECT_EQ(parse_short_ipv6_address("::1:2:3:4:5:6:7:8:9"), (Groups{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(parse_short_ipv6_address("1:2:3:4:5:6:7:8:9::"), (Groups{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(parse_full_ipv6_address("a:b:c:d:e:f:1:2"), (Groups{0xa, 0xb, 0xc, 0xd, 0xe, 0xf, 1, 0}));
  EXPECT_EQ(parse_full_ipv6_address("abc"), Groups(8, 0));
  EXPECT_EQ(decode_hex("1x2"), 0x12u);
  EXPECT_EQ(decode_hex("123456789"), 0x23456789u);
  EXPECT_EQ(parse_ipv4_address(""), 0u);
}

// Each byte outside printable ASCII, the blank included, becomes '?', so a newline cannot start a
// second log line, and the two UTF-8 bytes of é give two marks.
TEST(Client_Probe, IdentifierIsPrintableAscii) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.168.1.20", "192.168.1.20"},
      {"fe80::1%eth0", "fe80::1%eth0"},
      {"1.2.3.4\n2026-01-01 forged line", "1.2.3.4?2026-01-01?forged?line"},
      {"a\rb\tc\x7f\xc3\xa9", "a?b?c???"},
  };
  for (const auto& [address, identifier] : cases) {
    set_address(&address);
    EXPECT_EQ(probe_client_identifier(), identifier);
  }
  set_address(nullptr);
}

TEST(Client_Probe, WellFormedAddressesFoldAsPythonsIpaddressSays) {
  const std::vector<std::string> addresses = {
      "0.0.0.0", "255.255.255.255", "127.0.0.1", "203.0.113.77", "2001:db8::1",
      "2001:0db8:85a3:0000:0000:8a2e:0370:7334", "::1", "fe80::1ff:fe23:4567:890a",
      "ff02::2", "2a00:1450:4001:82b::200e", "1:2:3:4::", "::5:6:7:8"};
  for (const std::string& address : addresses) {
    set_address(&address);
    // The script exits 0 only when the token passed as its second argument equals its own fold of
    // the exploded address, and std::system returns 0 only then. The address sits in single
    // quotes, which none of these addresses contains.
    const std::string command =
        std::string(TESSEL_SYSTEM_PYTHON) +
        " -c 'import ipaddress, sys\n"
        "a = ipaddress.ip_address(sys.argv[1])\n"
        "if a.version == 4: t = int(a)\n"
        "else:\n"
        "    g = [int(x, 16) for x in a.exploded.split(\":\")]\n"
        "    t = ((g[0] ^ g[2]) << 16) | (g[1] ^ g[3])\n"
        "sys.exit(0 if t == int(sys.argv[2]) else 1)' '" +
        address + "' " + std::to_string(probe_client_token());
    EXPECT_EQ(std::system(command.c_str()), 0) << address;
  }
  set_address(nullptr);
}

}  // namespace
