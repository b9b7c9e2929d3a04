#ifndef TESSEL_OUTPUT_TEMPLATE_EXPANSION_H
#define TESSEL_OUTPUT_TEMPLATE_EXPANSION_H

// The template language of the custom output format: "{{{name}}}"
// placeholders and "{{name:...}}" sections that nest. Every function is a
// pure function of its arguments.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/element_records.h"

// The position just after the block that begins at `pos`; `pos` itself when
// no "{{" begins there; npos when the block is not closed or `pos` is npos.
// Nested blocks are skipped with an explicit stack, so a deep nesting in a
// request costs memory in proportion, never the call stack.
std::string::size_type find_block_end(const std::string& text, std::string::size_type pos);

// What one element brings to its template.
struct Template_Element {
  uint64_t id = 0;
  std::string type;
  // A node passes latitude, longitude, 100, 0; a way or relation its box.
  // 100 as south stands for a missing position, 200 for a missing geometry.
  double south = 100;
  double west = 200;
  double north = 100;
  double east = 0;
  uint32_t zoom = 0;
  const std::vector<std::pair<std::string, std::string>>* tags = nullptr;
  const std::vector<Uint64>* node_refs = nullptr;
  const std::vector<Relation_Entry>* members = nullptr;
  const std::map<uint32_t, std::string>* roles = nullptr;
};

// The page head: only "{{{count}}}" is replaced.
std::string process_template(const std::string& head, uint32_t count);
// One element's text.
std::string process_template(const std::string& text, const Template_Element& element);

std::string process_coords(const std::string& text, uint64_t id, double lat, double lon);
std::string process_coords(const std::string& text, uint64_t id, double south, double west,
                           double north, double east, uint32_t zoom);
std::string antiprocess_coords(const std::string& text);
std::string process_tags(const std::string& text, uint64_t id, const std::string& key,
                         const std::string& value);
std::string process_members(const std::string& text, uint64_t ref);
std::string process_members(const std::string& text, uint64_t id, const Relation_Entry& member,
                            const std::map<uint32_t, std::string>* roles);
std::string extract_first(const std::string& text);

#endif
