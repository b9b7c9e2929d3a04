#ifndef TESSEL_TOOLS_CGI_ENCODING_H
#define TESSEL_TOOLS_CGI_ENCODING_H

#include <string>

// "%" and the two upper-case hexadecimal digits of the byte.
std::string hexcode(unsigned char byte);

// Percent-encodes every byte but the ASCII letters and digits, for use in a
// CGI query string.
std::string encode_plain_to_cgi(const std::string& text);

#endif
