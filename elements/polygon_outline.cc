#include "elements/polygon_outline.h"

#include <algorithm>

#include "elements/area_block_tests.h"
#include "elements/area_segments.h"

namespace {

constexpr uint32_t CELL = 1u << 20;
// Southern edge of the last block row that can hold a position (lat 90).
constexpr uint32_t TOP_ROW_LIMIT = 1810000000u;

int32_t endpoint_lon(uint32_t block_index, uint64_t point) {
  uint32_t lat;
  int32_t lon;
  tessel::polygon_detail::fixed_position(block_index | (uint32_t(point >> 32) & 0xFFu),
                                         uint32_t(point), lat, lon);
  return lon;
}

}  // namespace

void add_segment_blocks(std::vector<Aligned_Segment>& segments) {
  std::map<uint32_t, std::vector<Aligned_Segment>> by_block;
  for (const Aligned_Segment& segment : segments) by_block[segment.block_index].push_back(segment);
  if (by_block.empty()) return;

  // Blocks added here lie north of the visited one, so the visit reaches
  // them later.
  for (auto& [block_index, block_segments] : by_block) {
    std::set<int32_t> odd_lons;
    auto toggle = [&odd_lons](int32_t lon) {
      if (!odd_lons.erase(lon)) odd_lons.insert(lon);
    };
    for (const Aligned_Segment& segment : block_segments) {
      toggle(endpoint_lon(block_index, segment.first));
      toggle(endpoint_lon(block_index, segment.second));
    }
    if (odd_lons.empty()) continue;
    const Quad_Coord corner(block_index, 0);
    const uint32_t north_lat = decode_ilat(corner) + CELL;
    // Only an outline that never closes carries beyond the world.
    if (north_lat > TOP_ROW_LIMIT) continue;
    const uint32_t north_index =
        block_index_of(encode_coord(north_lat, decode_ulon(corner)).upper_word);
    std::vector<Aligned_Segment>& north = by_block[north_index];
    for (auto it = odd_lons.begin(); it != odd_lons.end(); std::advance(it, 2)) {
      const int32_t west = *it;
      const int32_t east = *std::next(it);
      north.push_back(Area::segment_from_ll_quad(north_lat, west, north_lat, east));
    }
  }

  segments.clear();
  for (const auto& entry : by_block)
    segments.insert(segments.end(), entry.second.begin(), entry.second.end());
}

Polygon_Outline::Polygon_Outline(const std::vector<Point_Double>& points) {
  std::vector<std::pair<uint32_t, int32_t>> fixed;
  for (const Point_Double& point : points) fixed.emplace_back(ilat(point.lat), ilon(point.lon));
  for (size_t k = 0; k < fixed.size(); ++k) {
    const auto& from = fixed[k];
    const auto& to = fixed[(k + 1) % fixed.size()];
    Area::calc_aligned_segments(segments_, from.first, from.second, to.first, to.second);
  }
  std::stable_sort(segments_.begin(), segments_.end());
  add_segment_blocks(segments_);
}

Polygon_Outline::Ranges32 Polygon_Outline::calc_ranges() const {
  Ranges32 result;
  for (const Aligned_Segment& segment : segments_)
    result.emplace(Uint32_Index(segment.block_index), Uint32_Index(segment.block_index + 256));
  return result;
}

std::vector<Polygon_Outline::Block_Group> Polygon_Outline::groups() const {
  std::vector<Block_Group> result;
  for (const Aligned_Segment& segment : segments_) {
    if (result.empty() || result.back().block_index != segment.block_index)
      result.push_back(Block_Group{segment.block_index, {}});
    result.back().pieces.emplace_back(0, std::vector<uint64_t>{segment.first, segment.second});
  }
  return result;
}

bool Polygon_Outline::contains(const Block_Group& group, uint32_t lat, int32_t lon, bool border) {
  int parity = 0;
  for (const Area_Block& piece : group.pieces) {
    const int answer = check_area_block(group.block_index, piece, lat, lon);
    if (answer == ON_AREA_BORDER && border) return true;
    parity ^= answer;
  }
  return parity != 0;
}

std::set<uint32_t> Polygon_Outline::meeting_ways(const Way_Positions& ways, bool border) const {
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> vertices;
  std::map<Uint31_Index, std::vector<Area_Block>> way_blocks;
  for (const auto& [id, coords] : ways)
    for (const Quad_Coord& coord : coords)
      vertices[coord.upper_word].emplace_back(coord.lower_word, id);
  for (const auto& [id, coords] : ways) add_way_to_area_blocks(coords, id, way_blocks);

  std::set<uint32_t> marked;
  auto vertex_entry = vertices.begin();
  for (const Block_Group& group : groups()) {
    // A vertex strictly inside marks its way; one on the outline decides
    // nothing by itself.
    for (; vertex_entry != vertices.end() && vertex_entry->first < group.block_index; ++vertex_entry) {
    }
    for (; vertex_entry != vertices.end() && block_index_of(vertex_entry->first) == group.block_index;
         ++vertex_entry) {
      for (const auto& [lower, id] : vertex_entry->second) {
        uint32_t lat;
        int32_t lon;
        tessel::polygon_detail::fixed_position(vertex_entry->first, lower, lat, lon);
        int parity = 0;
        bool on_outline = false;
        for (const Area_Block& piece : group.pieces) {
          const int answer = check_area_block(group.block_index, piece, lat, lon);
          if (answer == ON_AREA_BORDER) {
            on_outline = true;
            break;
          }
          parity ^= answer;
        }
        if (!on_outline && (parity & 6)) marked.insert(id);
      }
    }

    // Pieces of ways: a crossing marks the way; so do midpoints inside the
    // polygon, which find a way that passes through the block.
    auto blocks_here = way_blocks.find(Uint31_Index(group.block_index));
    if (blocks_here == way_blocks.end()) continue;
    for (const Area_Block& way_block : blocks_here->second) {
      int state = 0;
      bool decided = false;
      for (const Area_Block& piece : group.pieces) {
        const int answer = intersects_inner(way_block, piece);
        if (answer == SEGMENTS_CROSS || (answer == 1 && border)) {
          marked.insert(way_block.id);
          decided = true;
          break;
        }
        if (answer == 1) {
          state = 0;
          break;
        }
        has_inner_points(way_block, piece, state);
      }
      if (!decided && state != 0 && (border || state % 2 == 0)) marked.insert(way_block.id);
    }
  }
  return marked;
}
