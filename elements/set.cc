/*
 * Gives a Set copy assignment, move assignment, sorting, sizing and counting over its maps of
 * element vectors by index. Copy assignment builds a copy and swaps it in. Move assignment clears
 * this set and swaps, so the source ends up empty. Estimates charge a fixed amount per index plus
 * a per-type amount per element. Derived elements are sized from their name, tags and geometry,
 * and only eval_set_with_values includes them.
 */
#include "elements/set.h"

#include "elements/geometry_size.h"

Set& Set::operator=(const Set& other) {
  if (this != &other) {
    // If copying throws, this set is left unchanged.
    Set copy(other);
    swap(copy);
  }
  return *this;
}

Set& Set::operator=(Set&& other) noexcept {
  if (this != &other) {
    // Clearing first hands other the emptied maps.
    clear();
    swap(other);
  }
  return *this;
}

void Set::swap(Set& other) noexcept {
  nodes.swap(other.nodes);
  ways.swap(other.ways);
  relations.swap(other.relations);
  attic_nodes.swap(other.attic_nodes);
  attic_ways.swap(other.attic_ways);
  attic_relations.swap(other.attic_relations);
  areas.swap(other.areas);
  deriveds.swap(other.deriveds);
}

void Set::clear() noexcept {
  nodes.clear();
  ways.clear();
  relations.clear();
  attic_nodes.clear();
  attic_ways.clear();
  attic_relations.clear();
  areas.clear();
  deriveds.clear();
}

namespace {

template <typename Index, typename Object>
void sort_map(std::map<Index, std::vector<Object>>& map) {
  // Orders each vector by its element's operator<; the map already keeps the keys ordered.
  for (auto& entry : map) std::sort(entry.second.begin(), entry.second.end());
}

template <typename Index, typename Object>
uint64_t estimate(const std::map<Index, std::vector<Object>>& map) {
  uint64_t bytes = 0;
  // Three indices holding ten elements cost three times EVAL_BYTES_PER_INDEX plus ten per-element
  // amounts.
  for (const auto& entry : map)
    bytes += EVAL_BYTES_PER_INDEX + eval_bytes_per_element<Object>() * entry.second.size();
  return bytes;
}

template <typename Index, typename Object>
uint32_t count(const std::map<Index, std::vector<Object>>& map) {
  uint32_t result = 0;
  for (const auto& entry : map) result += static_cast<uint32_t>(entry.second.size());
  return result;
}

}  // namespace

void sort(Set& set) {
  sort_map(set.nodes);
  sort_map(set.ways);
  sort_map(set.relations);
  sort_map(set.attic_nodes);
  sort_map(set.attic_ways);
  sort_map(set.attic_relations);
  sort_map(set.areas);
  sort_map(set.deriveds);
}

uint64_t eval_map(const std::map<Uint32_Index, std::vector<Node_Skeleton>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Way_Skeleton>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& map) {
  return estimate(map);
}
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Area_Skeleton>>& map) {
  return estimate(map);
}

uint64_t eval_set(const Set& set) {
  return eval_map(set.nodes) + eval_map(set.ways) + eval_map(set.relations) +
         eval_map(set.attic_nodes) + eval_map(set.attic_ways) + eval_map(set.attic_relations) +
         eval_map(set.areas);
}

uint64_t eval_derived(const Derived_Structure& element) {
  // A tag with a 4-character key and a 3-character value adds sizeof(pair) + 7.
  uint64_t size = sizeof(Derived_Structure) + element.name.size() +
                  (element.geometry ? geometry_bytes(*element.geometry) : 0);
  for (const auto& [key, value] : element.tags)
    size += sizeof(std::pair<std::string, std::string>) + key.size() + value.size();
  return size;
}

// Unlike estimate, this adds no per-index amount, only each element's own size.
uint64_t eval_deriveds(const std::map<Uint31_Index, std::vector<Derived_Structure>>& map) {
  uint64_t size = 0;
  for (const auto& entry : map)
    for (const Derived_Structure& element : entry.second) size += eval_derived(element);
  return size;
}

uint64_t eval_set_with_values(const Set& set) {
  return eval_set(set) + eval_deriveds(set.deriveds);
}

// Counts the seven skeleton maps and leaves the deriveds out.
uint32_t count_set(const Set& set) {
  return count(set.nodes) + count(set.ways) + count(set.relations) + count(set.attic_nodes) +
         count(set.attic_ways) + count(set.attic_relations) + count(set.areas);
}
