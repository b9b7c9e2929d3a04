// Form-encoded requests and link templates come from web clients: any bytes
// must decode to parameters and expand as a template without a crash, and
// deep nesting must not exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "output/request_intake.h"
#include "output/template_expansion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> parameters = decode_cgi_to_plain(text);
  const std::vector<std::pair<std::string, std::string>> tags = {{"a", text}, {text, "b"}};
  const std::vector<Uint64> refs = {Uint64(1), Uint64(2)};
  Template_Element element;
  element.id = 7;
  element.type = "way";
  element.south = 1;
  element.west = 2;
  element.north = 3;
  element.east = 4;
  element.tags = &tags;
  element.node_refs = &refs;
  process_template(parameters["data"], element);
  element.south = 200;
  process_template(text, element);
  process_template(text, static_cast<uint32_t>(size));
  return 0;
}
