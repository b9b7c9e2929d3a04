#ifndef TESSEL_QUERY_ESCAPING_H
#define TESSEL_QUERY_ESCAPING_H

#include <string>

// Every output must be valid UTF-8, whatever bytes a request or the database
// holds: each invalid sequence becomes U+FFFD, one for each maximal part of a
// sequence that could still have become valid (as the Unicode standard
// recommends), and valid text stays unchanged byte for byte. A surrogate or
// a code point beyond U+10FFFF is invalid too.
std::string valid_utf8(const std::string& text);

// Makes a byte string safe inside XML attribute values and element content.
// Tab, line feed and carriage return become character references so that
// attribute value normalisation cannot turn them into blanks; other control
// bytes, which XML cannot carry at all, become "?". U+FFFE and U+FFFF,
// which XML cannot carry either, become U+FFFD. 0x7F and other valid UTF-8
// pass unchanged, invalid UTF-8 is replaced as by valid_utf8.
std::string xml_escaper(const std::string& text);

// The same for a byte stream that is escaped piece by piece, where a UTF-8
// sequence may be cut between pieces: bytes 0x80 and above pass unchanged.
std::string xml_escaper_bytes(const std::string& text);

// Makes a byte string safe between the double quotes of a JSON string or of
// a quoted literal of the compact query syntax. The caller adds the quotes.
// Invalid UTF-8 is replaced as by valid_utf8.
std::string escape_cstr(const std::string& text);

#endif
