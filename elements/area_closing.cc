/*
 * Adds horizontal lines to an area's blocks so that each cell can answer the point test alone.
 * Blocks are kept per cell index. close_area_blocks pairs the longitudes where a cell's polylines
 * end and lays a line between each pair on the south border of the cell above. add_south_pole_line
 * lays a line across all longitudes at one fixed latitude when the vote of cell positions asks for
 * it. New blocks are built from latitude and signed longitude by point_code_of and filed by append
 * under the cell of their first point.
 */
#include "elements/area_closing.h"

#include <set>

namespace {

// Cell width in fixed-point units, 2^20; CELL_MASK clears the bits inside a cell.
constexpr uint32_t CELL = 1u << 20;
constexpr uint32_t CELL_MASK = ~(CELL - 1);

uint64_t point_code_of(uint32_t lat, int32_t lon) {
  const Quad_Coord coord = encode_coord(lat, uint32_t(lon) ^ 0x80000000u);
  return uint64_t(coord.upper_word) << 32 | coord.lower_word;
}

// The full coordinates of a block point under its block index.
Quad_Coord coord_of(uint32_t block_index, uint64_t point) {
  return Quad_Coord(block_index | uint32_t((point >> 32) & 0xff), uint32_t(point));
}

int32_t signed_lon(const Quad_Coord& coord) { return int32_t(decode_ulon(coord) ^ 0x80000000u); }

Area_Block horizontal_block(uint32_t id, uint32_t lat, int32_t west, int32_t east) {
  return Area_Block(id, {point_code_of(lat, west), point_code_of(lat, east)});
}

void append(std::map<Uint31_Index, std::vector<Area_Block>>& blocks, Area_Block block) {
  // The high three bytes of the first point's upper word name its cell; the low byte stays in the
  // point.
  const uint32_t index = uint32_t(block.points.front() >> 32) & 0xffffff00u;
  blocks[Uint31_Index(index)].push_back(std::move(block));
}

}  // namespace

void add_south_pole_line(std::map<Uint31_Index, std::vector<Area_Block>>& blocks, uint32_t id) {
  int64_t vote = 0;
  for (const auto& entry : blocks) {
    const uint32_t south_border = decode_ilat(Quad_Coord(entry.first.value, 0));
    // Each cell votes +1 when its south border divided by 10^7 lies below 91, and -1 otherwise; a
    // tie, including an empty map, still adds the line.
    vote += double(south_border) / 10000000.0 - 91.0 < 0.0 ? 1 : -1;
  }
  if (vote < 0) return;

  const uint32_t pole = 10000000;
  // Each piece stays inside one cell: the first ends at -1799356417, the loop steps by CELL from
  // -1799356416 up to 1799356415, and the last piece starts at 1799356416.
  append(blocks, horizontal_block(id, pole, -1800000000, -1799356417));
  for (int64_t border = -1799356416; border <= 1798307840; border += CELL)
    append(blocks, horizontal_block(id, pole, int32_t(border), int32_t(border + CELL - 1)));
  append(blocks, horizontal_block(id, pole, 1799356416, 1800000000));
}

bool close_area_blocks(std::map<Uint31_Index, std::vector<Area_Block>>& blocks, uint32_t id) {
  for (auto entry = blocks.begin(); entry != blocks.end(); ++entry) {
    // The check runs on every step, so cells added by the closing count as well.
    if (blocks.size() > MAX_AREA_BLOCK_CELLS) {
      blocks.clear();
      return false;
    }
    std::set<int32_t> open_ends;
    for (const Area_Block& block : entry->second) {
      if (block.points.empty()) continue;
      for (uint64_t point : {block.points.front(), block.points.back()}) {
        const int32_t lon = signed_lon(coord_of(entry->first.value, point));
        // Toggling cancels longitudes reached an even number of times. Each block toggles two
        // ends, so the set's size stays even and every end has a partner: ends at 5, 9, 9, 20
        // leave {5, 20}.
        if (!open_ends.erase(lon)) open_ends.insert(lon);
      }
    }
    if (open_ends.empty()) continue;

    const Quad_Coord corner(entry->first.value, 0);
    const uint32_t north = (decode_ilat(corner) & CELL_MASK) + CELL;
    const int32_t west = signed_lon(corner) & int32_t(CELL_MASK);
    const Uint31_Index above(encode_coord(north, uint32_t(west) ^ 0x80000000u).upper_word &
                             0xffffff00u);
    // Inserting into a std::map leaves the loop's iterator valid.
    std::vector<Area_Block>& carried = blocks[above];
    for (auto it = open_ends.begin(); it != open_ends.end(); std::advance(it, 2))
      carried.push_back(horizontal_block(id, north, *it, *std::next(it)));
  }
  return true;
}
