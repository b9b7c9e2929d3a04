#ifndef TESSEL_QUERY_AREAS_AREA_IDS_H
#define TESSEL_QUERY_AREAS_AREA_IDS_H

// Area ids name the element an area was made from: node ids as they are,
// way and relation ids shifted into ranges of their own. An id outside its
// kind's range would name an element of another kind, so it gets no area.

#include <cstdint>
#include <optional>

constexpr uint32_t WAY_AREA_ID_OFFSET = 2400000000u;
constexpr uint32_t RELATION_AREA_ID_OFFSET = 3600000000u;

constexpr uint64_t MAX_NODE_PIVOT_ID = WAY_AREA_ID_OFFSET - 1;
constexpr uint64_t MAX_WAY_PIVOT_ID = RELATION_AREA_ID_OFFSET - WAY_AREA_ID_OFFSET - 1;
constexpr uint64_t MAX_RELATION_PIVOT_ID = 0xffffffffu - RELATION_AREA_ID_OFFSET;

inline std::optional<uint32_t> node_area_id(uint64_t id) {
  if (id == 0 || id > MAX_NODE_PIVOT_ID) return std::nullopt;
  return uint32_t(id);
}
inline std::optional<uint32_t> way_area_id(uint64_t id) {
  if (id == 0 || id > MAX_WAY_PIVOT_ID) return std::nullopt;
  return uint32_t(id) + WAY_AREA_ID_OFFSET;
}
inline std::optional<uint32_t> relation_area_id(uint64_t id) {
  if (id == 0 || id > MAX_RELATION_PIVOT_ID) return std::nullopt;
  return uint32_t(id) + RELATION_AREA_ID_OFFSET;
}

// The element an area id was made from.
enum class Pivot_Kind { none, node, way, relation };
struct Pivot {
  Pivot_Kind kind = Pivot_Kind::none;
  uint32_t id = 0;
};
inline Pivot pivot_of_area(uint32_t area_id) {
  if (area_id < WAY_AREA_ID_OFFSET) return {Pivot_Kind::node, area_id};
  if (area_id == WAY_AREA_ID_OFFSET || area_id == RELATION_AREA_ID_OFFSET) return {};
  if (area_id < RELATION_AREA_ID_OFFSET) return {Pivot_Kind::way, area_id - WAY_AREA_ID_OFFSET};
  return {Pivot_Kind::relation, area_id - RELATION_AREA_ID_OFFSET};
}

#endif
