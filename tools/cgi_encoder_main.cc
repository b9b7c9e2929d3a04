// Copies standard input to standard output, percent-encoded for a CGI query
// string.
#include "tools/cgi_encoding.h"
#include "tools/filter_io.h"

int main()
{
  return run_filter(encode_plain_to_cgi);
}
