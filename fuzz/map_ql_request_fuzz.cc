// Compact requests come from users: any bytes must end in statements or
// reported errors, in every mode, never in a crash, a hang or a deep
// recursion. A request read without errors prints, in each notation, a text
// that reads back and prints as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "language/map_ql_entry.h"
#include "language/request_parser.h"
#include "output/console_output.h"
#include "query/error_output.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "testing/counting_error_output.h"

namespace {

using Entry = void (*)(Statement::Factory&, const std::string&, Error_Output*, Parsed_Query&);

void run(Entry entry, const std::string& request, Error_Output* errors) {
  Request_Scope scope(errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  entry(factory, request, errors, settings);
}

// What a dump entry prints for the request, caught instead of going to
// standard output; `errors` counts what was reported.
template <typename Parse>
std::string dumped(Parse parse, int& errors) {
  Counting_Error_Output counted;
  std::ostringstream text;
  std::streambuf* const standard = std::cout.rdbuf(text.rdbuf());
  {
    Request_Scope scope(&counted);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    parse(factory, counted, settings);
  }
  std::cout.rdbuf(standard);
  errors = counted.errors;
  return text.str();
}

std::string dumped(Entry entry, const std::string& request, int& errors) {
  return dumped([&](Statement::Factory& factory, Error_Output& counted,
                    Parsed_Query& settings) { entry(factory, request, &counted, settings); },
                errors);
}

// XML text read back through the XML parser and printed as XML.
std::string xml_dumped(const std::string& xml, int& errors) {
  return dumped([&](Statement::Factory& factory, Error_Output& counted, Parsed_Query& settings) {
    parse_and_validate(factory, settings, xml, &counted, parser_dump_xml);
  }, errors);
}

// XML attributes in name order: an element read from XML prints its
// attributes by name, a statement of the compact form in its own order.
std::string attributes_in_name_order(const std::string& xml) {
  std::string result;
  std::size_t i = 0;
  while (i < xml.size()) {
    const std::size_t open = xml.find('<', i);
    if (open == std::string::npos) break;
    result.append(xml, i, open - i);
    std::size_t end = xml.find('>', open);
    if (end == std::string::npos) end = xml.size() - 1;
    const std::string tag = xml.substr(open, end - open + 1);
    // "<name" then blank-separated name="value" parts, values free of '"'.
    std::vector<std::string> parts;
    std::size_t start = tag.find(' ');
    const std::size_t close = tag.size() - (tag.size() > 1 && tag[tag.size() - 2] == '/' ? 2 : 1);
    if (start == std::string::npos || start > close) {
      result += tag;
    } else {
      result += tag.substr(0, start);
      while (start < close) {
        const std::size_t quote = tag.find('"', tag.find('"', start) + 1);
        const std::size_t stop = quote == std::string::npos ? close : quote + 1;
        parts.push_back(tag.substr(start, stop - start));
        start = stop;
      }
      std::sort(parts.begin(), parts.end());
      for (const std::string& part : parts) result += part;
      result += tag.substr(close);
    }
    i = end + 1;
  }
  if (i < xml.size()) result.append(xml, i, std::string::npos);
  return result;
}

// Well-formed UTF-8. Only such requests are held to read back: the XML
// reader refuses other bytes, and the tokenizer joins a stray lead byte with
// whatever follows it, which in a dump may be a different byte than in the
// request.
bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    const unsigned int second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
      return false;
    i += length;
  }
  return true;
}

// The deepest element nesting of an XML text, the root counted as 1.
std::size_t element_depth(const std::string& xml) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i + 1 < xml.size(); ++i) {
    if (xml[i] != '<' || xml[i + 1] == '?' || xml[i + 1] == '!') continue;
    if (xml[i + 1] == '/') {
      if (depth > 0) --depth;
      continue;
    }
    const std::size_t end = xml.find('>', i);
    if (end == std::string::npos) break;
    if (xml[end - 1] != '/') deepest = std::max(deepest, ++depth);
    else deepest = std::max(deepest, depth + 1);
    i = end;
  }
  return deepest;
}

// The XML reader takes statements 1024 elements deep below the root. A
// compact request may nest deeper in XML: its blocks and its expressions
// have limits of their own, and a chain of one operator, flat in the compact
// form, is one element per operator in XML.
constexpr std::size_t deepest_xml_read_back = 1024 + 1;

void check_fixed_point(const std::string& request) {
  if (!is_utf8(request)) return;
  for (Entry entry : {&parse_and_dump_xml_from_map_ql, &parse_and_dump_compact_from_map_ql,
                      &parse_and_dump_pretty_from_map_ql, &parse_and_dump_bbox_from_map_ql}) {
    int errors = 0;
    const std::string first = dumped(entry, request, errors);
    // "(bbox)" is left for a client to fill in; the engine does not read it.
    if (errors > 0 || first.find("(bbox)") != std::string::npos) return;
    const bool xml = entry == &parse_and_dump_xml_from_map_ql;
    // A "\u" escape can spell a lone surrogate, which XML cannot carry.
    if (xml && !is_utf8(first)) continue;
    if (xml && element_depth(first) > deepest_xml_read_back) continue;
    const std::string again = xml ? xml_dumped(first, errors) : dumped(entry, first, errors);
    const bool same = xml ? attributes_in_name_order(again) == attributes_in_name_order(first)
                          : again == first;
    if (!same) {
      std::cerr << "The dump does not read back to itself:\n" << first << "\n---\n" << again;
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console_Output quiet(1);
  const std::string request(reinterpret_cast<const char*>(data), size);
  // The dump modes print to standard output, which the bounded run closes.
  for (Entry entry : {&parse_and_validate_map_ql, &parse_and_dump_xml_from_map_ql,
                      &parse_and_dump_compact_from_map_ql, &parse_and_dump_pretty_from_map_ql,
                      &parse_and_dump_bbox_from_map_ql})
    run(entry, request, &quiet);
  check_fixed_point(request);
  return 0;
}
