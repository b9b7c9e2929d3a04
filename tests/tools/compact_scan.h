#ifndef TESSEL_TESTS_TOOLS_COMPACT_SCAN_H
#define TESSEL_TESTS_TOOLS_COMPACT_SCAN_H

#include <string>
#include <vector>

// The tokens of a compact-syntax request, with every quoted literal replaced
// by one placeholder token and its decoded text kept aside. Two requests
// whose shapes are equal have the same statements and differ only in their
// literal values.
struct Compact_Scan
{
  bool ok = true;        // false for text the scan cannot vouch for
  std::string problem;   // why not
  std::vector<std::string> shape;
  std::vector<std::string> literals;
};

Compact_Scan scan_compact(const std::string& text);

#endif
