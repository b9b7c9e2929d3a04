// Copies standard input to standard output, escaped for XML text and
// attribute values.
#include "query/escaping.h"
#include "tools/filter_io.h"

int main()
{
  return run_filter(xml_escaper_bytes);
}
