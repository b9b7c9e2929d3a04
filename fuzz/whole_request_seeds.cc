// Writes the seed corpus of the whole-request fuzz target: the requests of
// the round-trip corpus, every other one in its XML form, each behind a
// format byte, so that the seeds reach both notations and every output
// format. One form per request keeps the bounded run's first pass short.
//
//     whole_request_seeds OUT_DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/compact_request_pairs.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string out_dir = argv[1];
  // 0 to 4 pick xml, json, csv, custom and popup; 5 leaves it to the request.
  constexpr int format_choices = 6;
  int count = 0;
  for (const auto* pairs : {&tag_filters, &print_modes, &json_format, &expression_statements}) {
    for (const Request_Pair& pair : *pairs) {
      const std::string request = count % 2 ? xml_request(pair) : std::string(pair.compact);
      const std::string name = out_dir + "/request_" + std::to_string(count);
      std::ofstream seed(name, std::ios::binary);
      seed << static_cast<char>(count / 2 % format_choices) << request;
      if (!seed) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        return 1;
      }
      ++count;
    }
  }
  return 0;
}
