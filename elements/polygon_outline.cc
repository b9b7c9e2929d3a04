/*
 * Turns a polygon ring into per-block pieces of outline sorted by block, then walks each column
 * south to north to derive the longitudes carried north from every block with pieces. group_of
 * gathers one block's pieces plus the segments carried into it and indexes them by longitude, so
 * contains and meeting_ways test positions and way segments against that block alone. calc_ranges
 * walks the block quadtree for covering ranges. Long loops report work through Check_Cadence so
 * the caller's check can stop them.
 */
#include "elements/polygon_outline.h"

#include <algorithm>
#include <iterator>

#include "elements/area_block_tests.h"
#include "elements/area_segments.h"

namespace {

// Southern edge of the last block row that can hold a position (lat 90).
constexpr uint64_t TOP_ROW_LIMIT = 1810000000u;
constexpr uint32_t LAST_ROW = TOP_ROW_LIMIT >> 20;
// Block rows and columns are the fixed-point coordinates above bit 20.
constexpr uint32_t COLUMNS = 1u << 12;
// A level-12 cell spans 2^12 by 2^12 blocks, which is 256 << 24 = 2^32 indexes, the whole index
// space, so the recursion starts there.
constexpr unsigned LEVELS = 12;
// Steps of work between two checks of the limits.
constexpr uint64_t CHECK_STEPS = 1u << 14;

uint32_t row_of(uint32_t block_index) { return decode_ilat(Quad_Coord(block_index, 0)) >> 20; }
uint32_t column_of(uint32_t block_index) { return decode_ulon(Quad_Coord(block_index, 0)) >> 20; }

// A piece end keeps the low byte of its full index in bits 32 to 39 and its lower word in the low
// 32 bits; joined with the block index they give the stored position, of which only the signed
// longitude is used.
int32_t endpoint_lon(uint32_t block_index, uint64_t point) {
  uint32_t lat;
  int32_t lon;
  tessel::polygon_detail::fixed_position(block_index | (uint32_t(point >> 32) & 0xFFu),
                                         uint32_t(point), lat, lon);
  return lon;
}

}  // namespace

void Polygon_Outline::Check_Cadence::add(uint64_t steps) {
  steps_ += steps;
  // The count restarts at zero after each call, so the check runs about once per CHECK_STEPS
  // steps; with an empty check only the count moves.
  if (steps_ < CHECK_STEPS) return;
  steps_ = 0;
  if (check_) check_(held_);
}

Polygon_Outline::Polygon_Outline(const std::vector<Point_Double>& points,
                                 const Outline_Check& check) {
  cut_edges(points, check);
  carry_north(check);
}

void Polygon_Outline::cut_edges(const std::vector<Point_Double>& points,
                                const Outline_Check& check) {
  std::vector<std::pair<uint32_t, int32_t>> fixed;
  for (const Point_Double& point : points) fixed.emplace_back(ilat(point.lat), ilon(point.lon));
  std::vector<Aligned_Segment> edge;
  auto cut = [&](size_t k) {
    const auto& from = fixed[k];
    const auto& to = fixed[(k + 1) % fixed.size()];
    edge.clear();
    Area::calc_aligned_segments(edge, from.first, from.second, to.first, to.second);
  };
  // Counted first, so that the memory the pieces and their sort take is
  // checked before it is taken, and no growing vector copies them.
  uint64_t count = 0;
  {
    Check_Cadence cadence(check, 0);
    for (size_t k = 0; k < fixed.size(); ++k) {
      cut(k);
      count += edge.size();
      cadence.add(edge.size() + 1);
    }
  }
  const uint64_t bytes = count * sizeof(Aligned_Segment);
  // Twice the bytes covers the pieces and the merge buffer that sort_by_block takes, checked
  // before either is allocated.
  if (check) check(2 * bytes);
  Check_Cadence cadence(check, 2 * bytes);
  pieces_.reserve(count);
  for (size_t k = 0; k < fixed.size(); ++k) {
    cut(k);
    pieces_.insert(pieces_.end(), edge.begin(), edge.end());
    cadence.add(edge.size() + 1);
  }
  sort_by_block(cadence);
  held_bytes_ = bytes;
}

// A stable sort by block that checks the limits between its steps: short
// runs sorted in place, then merged pairwise through a second buffer.
void Polygon_Outline::sort_by_block(Check_Cadence& cadence) {
  constexpr size_t RUN = 1u << 14;
  const size_t count = pieces_.size();
  for (size_t first = 0; first < count; first += RUN) {
    std::stable_sort(pieces_.begin() + first, pieces_.begin() + std::min(first + RUN, count));
    cadence.add(RUN);
  }
  if (count <= RUN) return;
  std::vector<Aligned_Segment> merged;
  merged.reserve(count);
  // With 40000 pieces, runs end at 16384, 32768 and 40000; width 16384 merges the first two and
  // copies the third alone, width 32768 merges the rest, and 65536 stops. std::merge takes equal
  // elements from the left range first, so the pieces of one block keep their cut order.
  for (size_t width = RUN; width < count; width *= 2) {
    merged.clear();
    for (size_t first = 0; first < count; first += 2 * width) {
      const auto begin = pieces_.begin() + first;
      const auto middle = pieces_.begin() + std::min(first + width, count);
      const auto end = pieces_.begin() + std::min(first + 2 * width, count);
      std::merge(begin, middle, middle, end, std::back_inserter(merged));
      cadence.add(end - begin);
    }
    pieces_.swap(merged);
  }
}

void Polygon_Outline::carry_north(const Outline_Check& check) {
  if (pieces_.empty()) return;
  Check_Cadence cadence(check, held_bytes_);
  for (size_t begin = 0; begin < pieces_.size();) {
    size_t end = begin + 1;
    while (end < pieces_.size() && pieces_[end].block_index == pieces_[begin].block_index) ++end;
    blocks_.push_back(Piece_Block{pieces_[begin].block_index, begin, end, {}});
    begin = end;
  }
  held_bytes_ += blocks_.capacity() * sizeof(Piece_Block) +
                 COLUMNS * sizeof(std::vector<std::pair<uint32_t, uint32_t>>);
  columns_.resize(COLUMNS);
  // Block order is south before north within a column.
  for (uint32_t k = 0; k < blocks_.size(); ++k) {
    const uint32_t block_index = blocks_[k].block_index;
    // Rows stay ascending within each column, which the lower_bound in carried_into needs.
    columns_[column_of(block_index)].emplace_back(row_of(block_index), k);
  }
  held_bytes_ += blocks_.size() * sizeof(std::pair<uint32_t, uint32_t>);

  // A longitude where an odd number of piece ends and carried ends meet
  // bounds a stretch of the northern edge that lies inside.
  std::vector<int32_t> ends;
  for (const auto& column : columns_) {
    // Reset per column, so carried longitudes never pass into another column; it points into
    // blocks_, which no longer grows here, so the pointer stays valid.
    const std::vector<int32_t>* carried_in = nullptr;
    for (const auto& [row, position] : column) {
      Piece_Block& block = blocks_[position];
      ends.clear();
      if (carried_in && (uint64_t(row) << 20) <= TOP_ROW_LIMIT)
        ends.insert(ends.end(), carried_in->begin(), carried_in->end());
      for (size_t k = block.begin; k < block.end; ++k) {
        ends.push_back(endpoint_lon(block.block_index, pieces_[k].first));
        ends.push_back(endpoint_lon(block.block_index, pieces_[k].second));
      }
      std::sort(ends.begin(), ends.end());
      for (size_t k = 0; k < ends.size();) {
        size_t same = k + 1;
        while (same < ends.size() && ends[same] == ends[k]) ++same;
        // For example, carried {10, 30} plus one piece from 30 to 50 give ends 10, 30, 30, 50; the
        // paired 30s cancel and the block carries {10, 50}, still ascending west and east pairs.
        if ((same - k) % 2) block.carried_north.push_back(ends[k]);
        k = same;
      }
      // Only an outline that never closes carries beyond the world.
      if ((uint64_t(row + 1) << 20) > TOP_ROW_LIMIT) block.carried_north.clear();
      block.carried_north.shrink_to_fit();
      held_bytes_ += block.carried_north.capacity() * sizeof(int32_t);
      cadence.add(ends.size() + 1);
      carried_in = &block.carried_north;
    }
  }
  if (check) check(held_bytes_);
}

const std::vector<int32_t>* Polygon_Outline::carried_into(uint32_t row, uint32_t column) const {
  // Also null for an outline without pieces, whose columns_ was never sized, and for rows whose
  // southern edge lies above the world's top.
  if (columns_.empty() || (uint64_t(row) << 20) > TOP_ROW_LIMIT) return nullptr;
  const auto& blocks = columns_[column];
  // This finds the first block with pieces at this row or north of it, so the one before is the
  // nearest strictly south; a block's own carried_north feeds the blocks above it, never itself.
  auto south = std::lower_bound(blocks.begin(), blocks.end(), std::make_pair(row, 0u));
  if (south == blocks.begin()) return nullptr;
  const std::vector<int32_t>& carried = blocks_[std::prev(south)->second].carried_north;
  return carried.empty() ? nullptr : &carried;
}

Polygon_Outline::Block_Group Polygon_Outline::group_of(uint32_t block_index,
                                                       const Outline_Check& check) const {
  Block_Group group{block_index, {}, {}, {}, {}};
  auto block = std::lower_bound(
      blocks_.begin(), blocks_.end(), block_index,
      [](const Piece_Block& lhs, uint32_t rhs) { return lhs.block_index < rhs; });
  const bool has_pieces = block != blocks_.end() && block->block_index == block_index;
  const uint32_t row = row_of(block_index);
  const std::vector<int32_t>* carried = carried_into(row, column_of(block_index));
  const size_t count =
      (has_pieces ? block->end - block->begin : 0) + (carried ? carried->size() / 2 : 0);
  // Two points per piece in both coordinate forms, and the strips' lists.
  constexpr uint64_t PIECE_BYTES = 4 * sizeof(Block_Point) + 2 * 5 * sizeof(uint32_t);
  if (count > CHECK_STEPS && check) check(held_bytes_ + count * PIECE_BYTES);
  group.points.reserve(2 * count);
  group.local_points.reserve(2 * count);
  auto add_piece = [&](uint64_t first, uint64_t second) {
    // Each end is decoded twice: with the block index for the full positions that contains tests,
    // and with block index 0 for block-local coordinates, matching way segments decoded the same
    // way.
    group.points.push_back(decode_block_point(block_index, first));
    group.points.push_back(decode_block_point(block_index, second));
    group.local_points.push_back(decode_block_point(0, first));
    group.local_points.push_back(decode_block_point(0, second));
  };
  if (has_pieces) {
    for (size_t k = block->begin; k < block->end; ++k)
      add_piece(pieces_[k].first, pieces_[k].second);
  }
  if (carried) {
    // Carried segments become pieces along the block's southern edge, at latitude row << 20, from
    // each west longitude to the following east one.
    const uint32_t south_lat = row << 20;
    for (size_t k = 0; k + 1 < carried->size(); k += 2) {
      const Aligned_Segment segment =
          Area::segment_from_ll_quad(south_lat, (*carried)[k], south_lat, (*carried)[k + 1]);
      add_piece(segment.first, segment.second);
    }
  }
  group.strips = Piece_Strips(group.points);
  group.local_strips = Piece_Strips(group.local_points);
  return group;
}

Polygon_Outline::Ranges32 Polygon_Outline::calc_ranges(const Outline_Check& check) const {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  if (!blocks_.empty()) {
    Check_Cadence cadence(check, held_bytes_);
    add_cell_ranges(0, LEVELS, ranges, cadence);
  }
  Ranges32 result;
  for (const auto& [first, end] : ranges) result.emplace_hint(result.end(), first, end);
  return result;
}

// A cell is 2^level x 2^level blocks, whose indexes form one run of the
// index order. A cell without pieces lies wholly inside or wholly outside
// unless the top of the world cuts it, so it is either one range or none.
void Polygon_Outline::add_cell_ranges(uint64_t first, unsigned level,
                                      std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                                      Check_Cadence& cadence) const {
  // The cell's index count is 256 per block times 4^level blocks; level 2, for example, spans 4096
  // indexes.
  const uint64_t span = uint64_t(256) << (2 * level);
  const uint32_t row = row_of(uint32_t(first));
  const uint32_t width = 1u << level;
  if (row > LAST_ROW) return;
  auto recurse = [&]() {
    for (uint64_t quarter = 0; quarter < 4; ++quarter)
      add_cell_ranges(first + quarter * (span / 4), level - 1, ranges, cadence);
  };
  auto add = [&]() {
    // Cells are visited in index order, so a cell starting where the last range ends extends it:
    // (0x100, 0x200) followed by a block at 0x200 gives (0x100, 0x300).
    if (!ranges.empty() && ranges.back().second == first)
      ranges.back().second = uint32_t(first + span);
    else
      ranges.emplace_back(uint32_t(first), uint32_t(first + span));
  };
  auto block = std::lower_bound(blocks_.begin(), blocks_.end(), first,
                                [](const Piece_Block& lhs, uint64_t rhs) { return lhs.block_index < rhs; });
  // The first block with pieces at or after the cell's first index lies in the cell when it is
  // below first + span.
  if (block != blocks_.end() && block->block_index < first + span) {
    if (level == 0)
      add();
    else
      recurse();
    return;
  }
  // A cell reaching past the last row is split, so that its rows beyond the top are dropped by the
  // row check above.
  if (row + width - 1 > LAST_ROW) {
    recurse();
    return;
  }
  const uint32_t column = column_of(uint32_t(first));
  uint32_t carrying = 0;
  // With no pieces in the cell, the nearest block with pieces south of any of its rows in a column
  // lies south of the whole cell, so the southern row stands for the entire column.
  for (uint32_t k = 0; k < width; ++k)
    if (carried_into(row, column + k)) ++carrying;
  cadence.add(width);
  // If every column carries, the cell is wholly covered; if none does, it is wholly outside; a mix
  // is split. At level 0 the width is 1, so the split never goes below level 0.
  if (carrying == width)
    add();
  else if (carrying > 0)
    recurse();
}

bool Polygon_Outline::contains(const Block_Group& group, uint32_t lat, int32_t lon, bool border) {
  int parity = 0;
  for (const uint32_t* k = group.strips.begin_at(lon); k != group.strips.end_at(lon); ++k) {
    const int answer = check_area_points(group.piece(*k), lat, lon);
    // With border, the first piece that puts the position on the outline decides at once;
    // otherwise every answer folds into the parity.
    if (answer == ON_AREA_BORDER && border) return true;
    parity ^= answer;
  }
  return parity != 0;
}

std::set<uint32_t> Polygon_Outline::meeting_ways(const Way_Positions& ways, bool border,
                                                 const Outline_Check& check) const {
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> vertices;
  std::map<Uint31_Index, std::vector<Area_Block>> way_blocks;
  for (const auto& [id, coords] : ways)
    for (const Quad_Coord& coord : coords)
      vertices[coord.upper_word].emplace_back(coord.lower_word, id);
  for (const auto& [id, coords] : ways) add_way_to_area_blocks(coords, id, way_blocks);

  // Only the blocks that the ways reach are looked at.
  std::vector<uint32_t> block_indexes;
  // The blocks holding a way vertex and those a way's segments pass through are merged, sorted and
  // deduplicated, so each group is built only once.
  for (const auto& entry : vertices) block_indexes.push_back(block_index_of(entry.first));
  for (const auto& entry : way_blocks) block_indexes.push_back(entry.first.value);
  std::sort(block_indexes.begin(), block_indexes.end());
  block_indexes.erase(std::unique(block_indexes.begin(), block_indexes.end()), block_indexes.end());

  Check_Cadence cadence(check, held_bytes_);
  std::set<uint32_t> marked;
  auto vertex_entry = vertices.begin();
  for (const uint32_t block_index : block_indexes) {
    const Block_Group group = group_of(block_index, check);
    // A block with neither pieces nor carried segments lies outside; its vertices are passed over
    // by the walk below.
    if (group.points.empty()) continue;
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
        for (const uint32_t* k = group.strips.begin_at(lon); k != group.strips.end_at(lon); ++k) {
          const int answer = check_area_points(group.piece(*k), lat, lon);
          if (answer == ON_AREA_BORDER) {
            on_outline = true;
            break;
          }
          parity ^= answer;
        }
        if (!on_outline && (parity & 6)) marked.insert(id);
        cadence.add(group.strips.end_at(lon) - group.strips.begin_at(lon) + 1);
      }
    }

    // Pieces of ways: a crossing marks the way; so do midpoints inside the
    // polygon, which find a way that passes through the block.
    auto blocks_here = way_blocks.find(Uint31_Index(group.block_index));
    if (blocks_here == way_blocks.end()) continue;
    std::vector<uint32_t> reaching;
    for (const Area_Block& way_block : blocks_here->second) {
      const std::vector<Block_Point> way_points = decode_block_points(0, way_block);
      if (way_points.empty()) continue;
      int32_t west = way_points[0].lon, east = way_points[0].lon;
      for (const Block_Point& point : way_points) {
        west = std::min(west, point.lon);
        east = std::max(east, point.lon);
      }
      // Only outline pieces whose longitude range meets the way's span are tried; between clears
      // and refills reaching for each way block.
      group.local_strips.between(west, east, reaching);
      int state = 0;
      bool decided = false;
      for (const uint32_t k : reaching) {
        const Block_Points piece = group.local_piece(k);
        const int answer = intersects_inner(way_points, piece);
        if (answer == SEGMENTS_CROSS || (answer == 1 && border)) {
          marked.insert(way_block.id);
          decided = true;
          break;
        }
        if (answer == 1) {
          state = 0;
          break;
        }
        has_inner_points(way_points, piece, state);
      }
      if (!decided && state != 0 && (border || state % 2 == 0)) marked.insert(way_block.id);
      cadence.add(way_block.points.size() * reaching.size() + 1);
    }
  }
  return marked;
}
