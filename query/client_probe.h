#ifndef TESSEL_QUERY_CLIENT_PROBE_H
#define TESSEL_QUERY_CLIENT_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

// The client a request runs for, from the web server's REMOTE_ADDR: the
// address reduced to printable ASCII, and a number folded from it.
std::string probe_client_identifier();
uint32_t probe_client_token();

uint32_t parse_ipv4_address(const std::string& address);
std::vector<uint16_t> parse_short_ipv6_address(const std::string& address);
std::vector<uint16_t> parse_full_ipv6_address(const std::string& address);
uint32_t decode_hex(const std::string& text);

#endif
