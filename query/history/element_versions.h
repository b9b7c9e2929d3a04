#ifndef TESSEL_QUERY_HISTORY_ELEMENT_VERSIONS_H
#define TESSEL_QUERY_HISTORY_ELEMENT_VERSIONS_H

// Every version of one element that the metadata files know, current and
// historic, oldest first.

#include <cstdint>
#include <vector>

class Collection_Context;

struct Element_Version {
  uint32_t version = 0;
  uint64_t timestamp = 0;  // packed date
};

enum class Versioned_Type { node = 1, way = 2, relation = 4 };

// Versions of the element, ordered by date; a version filed under several
// indexes (or both current and historic) appears once. Empty for an id the
// database does not know.
std::vector<Element_Version> element_versions(Collection_Context& rman, Versioned_Type type,
                                              uint64_t id);

#endif
