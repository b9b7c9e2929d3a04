#ifndef TESSEL_QUERY_AREAS_AREA_SWEEPS_H
#define TESSEL_QUERY_AREAS_AREA_SWEEPS_H

// Which nodes and ways of a set lie inside stored areas: one pass in index
// order over the area blocks of the given block indexes, testing the
// elements of the same block cell against the blocks of each listed area.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/area_block_tests.h"
#include "elements/area_segments.h"
#include "elements/polygon_outline.h"
#include "elements/way_geometry_store.h"
#include "query/area_files.h"
#include "query/resource_manager.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"

namespace tessel::area_sweep_detail {

// A stored area block, decoded once for all the tests in its cell: full
// coordinates for positions, coordinates local to the cell for segments of
// ways.
struct Decoded_Block {
  std::vector<Block_Point> points;
  std::vector<Block_Point> local_points;
};

// The blocks of the listed areas in one block cell, by area id.
using Area_Group = std::map<uint32_t, std::vector<Decoded_Block>>;

// Calls visit(block index, group) for every cell that holds blocks of a
// listed area, in index order.
template <typename Visit>
void for_each_group(Resource_Manager& rman, const std::set<Uint31_Index>& block_indexes,
                    const std::vector<uint32_t>& area_ids, Visit visit) {
  Transaction& transaction = *rman.area_transaction_for_reading();
  if (!area_file_holds_blocks(transaction, area_settings().AREA_BLOCKS)) return;
  Block_Backend<Uint31_Index, Area_Block> db(transaction.data_index(area_settings().AREA_BLOCKS));
  Area_Group group;
  uint32_t current = 0;
  bool any = false;
  for (auto it = db.begin_discrete(block_indexes.begin(), block_indexes.end());
       !(it == db.end_discrete()); ++it) {
    if (any && it.index().value != current) {
      if (!group.empty()) visit(current, group);
      group.clear();
    }
    current = it.index().value;
    any = true;
    if (std::binary_search(area_ids.begin(), area_ids.end(), it.object().id))
      group[it.object().id].push_back(Decoded_Block{decode_block_points(current, it.object()),
                                                    decode_block_points(0, it.object())});
  }
  if (any && !group.empty()) visit(current, group);
}

// Whether the position lies inside one of the group's areas.
inline bool inside_any(const Area_Group& group, uint32_t lat, int32_t lon, bool border) {
  for (const auto& area : group) {
    int parity = 0;
    for (const Decoded_Block& block : area.second) {
      const int answer = check_area_points(block.points, lat, lon);
      if (answer == ON_AREA_BORDER && border) return true;
      parity ^= answer;
    }
    if (parity != 0) return true;
  }
  return false;
}

inline const Way_Skeleton& way_of(const Way_Skeleton& way) { return way; }
inline const Way_Skeleton& way_of(const Attic<Way_Skeleton>& way) { return way; }

}  // namespace tessel::area_sweep_detail

// Keeps the nodes (current or historic) inside one of the areas; with
// `border` a node on an outline counts as inside. Entries stay, possibly
// empty.
template <typename Node>
void collect_nodes_in_areas(const Statement& stmt, Resource_Manager& rman,
                            std::map<Uint32_Index, std::vector<Node>>& nodes,
                            const std::set<Uint31_Index>& block_indexes,
                            const std::vector<uint32_t>& area_ids, bool border) {
  using namespace tessel::area_sweep_detail;
  auto entry = nodes.begin();
  uint64_t tests = 0;
  for_each_group(rman, block_indexes, area_ids, [&](uint32_t block_index, const Area_Group& group) {
    if (tests > 1048576) {
      rman.health_check(stmt);
      tests = 0;
    }
    for (; entry != nodes.end() && entry->first.value < block_index; ++entry) entry->second.clear();
    for (; entry != nodes.end() && (entry->first.value & 0xffffff00u) == block_index; ++entry) {
      std::vector<Node> kept;
      for (Node& node : entry->second) {
        uint32_t lat;
        int32_t lon;
        tessel::polygon_detail::fixed_position(entry->first.value, node.lower_word, lat, lon);
        tests += group.size();
        if (inside_any(group, lat, lon, border)) kept.push_back(std::move(node));
      }
      entry->second.swap(kept);
    }
  });
  for (; entry != nodes.end(); ++entry) entry->second.clear();
}

// Keeps the ways (current or historic) that reach into one of the areas: a
// vertex strictly inside, a segment crossing an outline, or a piece whose
// midpoints lie inside. A way on an outline only does not count; neither
// does a way without positions.
template <typename Way>
void collect_ways_in_areas(const Statement& stmt, Resource_Manager& rman,
                           const Way_Geometry_Store& store,
                           std::map<Uint31_Index, std::vector<Way>>& ways,
                           const std::set<Uint31_Index>& block_indexes,
                           const std::vector<uint32_t>& area_ids) {
  using namespace tessel::area_sweep_detail;
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> vertices;
  std::map<Uint31_Index, std::vector<Area_Block>> way_blocks;
  for (const auto& entry : ways)
    for (const Way& way : entry.second) {
      const std::vector<Quad_Coord> coords = store.get_geometry(way_of(way));
      add_way_to_area_blocks(coords, way_of(way).id.value, way_blocks);
      for (const Quad_Coord& coord : coords)
        vertices[coord.upper_word].emplace_back(coord.lower_word, way_of(way).id.value);
    }

  std::set<uint32_t> marked;
  auto vertex_entry = vertices.begin();
  uint64_t tests = 0;
  for_each_group(rman, block_indexes, area_ids, [&](uint32_t block_index, const Area_Group& group) {
    if (tests > 65536) {
      rman.health_check(stmt);
      tests = 0;
    }
    for (; vertex_entry != vertices.end() && vertex_entry->first < block_index; ++vertex_entry) {
    }
    for (; vertex_entry != vertices.end() && (vertex_entry->first & 0xffffff00u) == block_index;
         ++vertex_entry)
      for (const auto& [lower, id] : vertex_entry->second) {
        uint32_t lat;
        int32_t lon;
        tessel::polygon_detail::fixed_position(vertex_entry->first, lower, lat, lon);
        for (const auto& area : group) {
          int parity = 0;
          bool on_outline = false;
          for (const Decoded_Block& block : area.second) {
            ++tests;
            const int answer = check_area_points(block.points, lat, lon);
            if (answer == ON_AREA_BORDER) {
              on_outline = true;
              break;
            }
            parity ^= answer;
          }
          if (!on_outline && (parity & 6)) marked.insert(id);
        }
      }

    auto pieces = way_blocks.find(Uint31_Index(block_index));
    if (pieces == way_blocks.end()) return;
    for (const Area_Block& piece : pieces->second) {
      const std::vector<Block_Point> piece_points = decode_block_points(0, piece);
      std::map<uint32_t, int> hits;
      for (const auto& area : group) {
        if (marked.count(piece.id)) break;
        for (const Decoded_Block& block : area.second) {
          const int answer = intersects_inner(piece_points, block.local_points);
          if (answer == 1) {
            hits[area.first] = 1;
            break;
          }
          if (answer == SEGMENTS_CROSS) {
            marked.insert(piece.id);
            break;
          }
          has_inner_points(piece_points, block.local_points, hits[area.first]);
        }
      }
      for (const auto& hit : hits)
        if (hit.second != 0 && hit.second % 2 == 0) marked.insert(piece.id);
    }
  });

  for (auto& entry : ways) {
    std::vector<Way> kept;
    for (Way& way : entry.second)
      if (marked.count(way_of(way).id.value)) kept.push_back(std::move(way));
    entry.second.swap(kept);
  }
}

#endif
