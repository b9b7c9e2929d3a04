#ifndef TESSEL_QUERY_ESCAPING_H
#define TESSEL_QUERY_ESCAPING_H

#include <string>

// Makes a byte string safe inside XML attribute values and element content.
// Tab, line feed and carriage return become character references so that
// attribute value normalisation cannot turn them into blanks; other control
// bytes, which XML cannot carry at all, become "?". Bytes 0x7F and above are
// copied unchanged (no UTF-8 decoding).
std::string xml_escaper(const std::string& text);

// Makes a byte string safe between the double quotes of a JSON string or of
// a quoted literal of the compact query syntax. The caller adds the quotes.
std::string escape_cstr(const std::string& text);

#endif
