#include "query/client_probe.h"

#include <cstdlib>

namespace {

template <typename Value>
Value hex_value(const std::string& text) {
  Value value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      continue;
    value = static_cast<Value>((value << 4) | digit);
  }
  return value;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (true) {
    std::string::size_type end = text.find(separator, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

uint32_t decode_hex(const std::string& text) { return hex_value<uint32_t>(text); }

uint32_t parse_ipv4_address(const std::string& address) {
  if (address.empty())
    return 0;
  const std::vector<std::string> pieces = split(address, '.');
  uint32_t accumulator = 0;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    accumulator = (accumulator | static_cast<uint32_t>(std::atoll(pieces[i].c_str()))) << 8;
  return accumulator | static_cast<uint32_t>(std::atoll(pieces.back().c_str()));
}

std::vector<uint16_t> parse_short_ipv6_address(const std::string& address) {
  const std::string::size_type gap = address.find("::");
  std::vector<uint16_t> groups;
  for (const std::string& piece : split(address.substr(0, gap), ':'))
    groups.push_back(hex_value<uint16_t>(piece));
  groups.resize(8, 0);
  std::vector<uint16_t> back;
  for (const std::string& piece : split(address.substr(gap + 2), ':'))
    back.push_back(hex_value<uint16_t>(piece));
  // More than eight back groups cannot all be kept: the last eight win.
  if (back.size() > 8)
    back.erase(back.begin(), back.end() - 8);
  for (std::size_t j = 0; j < back.size(); ++j)
    groups[8 - back.size() + j] = back[j];
  return groups;
}

std::vector<uint16_t> parse_full_ipv6_address(const std::string& address) {
  std::vector<uint16_t> groups;
  const std::vector<std::string> pieces = split(address, ':');
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    groups.push_back(hex_value<uint16_t>(pieces[i]));
  groups.resize(8, 0);
  return groups;
}

// The identifier goes into a transaction log line: a line feed or another
// control byte in it would forge or split lines, so every byte outside
// printable ASCII (and the blank, which separates the line's fields)
// becomes "?".
std::string probe_client_identifier() {
  const char* address = std::getenv("REMOTE_ADDR");
  std::string identifier = address ? address : "";
  for (char& c : identifier) {
    if (c < 0x21 || c > 0x7E)
      c = '?';
  }
  return identifier;
}

// The token reads the address as given: the identifier's "?" in place of a
// blank would stop the numbers being read.
uint32_t probe_client_token() {
  const char* variable = std::getenv("REMOTE_ADDR");
  const std::string address = variable ? variable : "";
  if (address.empty())
    return 0;
  if (address.find('.') != std::string::npos)
    return parse_ipv4_address(address);
  const std::vector<uint16_t> groups = address.find("::") != std::string::npos
                                           ? parse_short_ipv6_address(address)
                                           : parse_full_ipv6_address(address);
  return (uint32_t(groups[0] ^ groups[2]) << 16) | uint32_t(groups[1] ^ groups[3]);
}
