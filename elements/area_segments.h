#ifndef TESSEL_ELEMENTS_AREA_SEGMENTS_H
#define TESSEL_ELEMENTS_AREA_SEGMENTS_H

// Cuts outlines into the block cells in which areas and polygons are
// stored: a cell is 2^20 x 2^20 fixed-point units, named by the upper word
// of its south-west corner (a tile index with the low 8 bits clear). All
// arithmetic is on integers, so every caller cuts a segment identically.
// Latitudes are (lat + 91) x 10^7 unsigned, longitudes lon x 10^7 signed.

#include <cstdint>
#include <map>
#include <vector>

#include "storage/area_records.h"
#include "storage/index_types.h"

namespace Area {

// The piece from A to B, both taken in A's cell (B keeps only the low
// byte of its upper word).
Aligned_Segment segment_from_ll_quad(uint32_t lat_a, int32_t lon_a, uint32_t lat_b, int32_t lon_b);

// Appends the pieces of the segment from A to B, one per cell it passes.
// A segment between one end west of -90 degrees and one east of +90
// degrees runs the short way, across the antimeridian; then true.
bool calc_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a, int32_t lon_a,
                           uint32_t lat_b, int32_t lon_b);
// The same from two point codes ((upper word << 32) | lower word).
bool calc_aligned_segments(std::vector<Aligned_Segment>& segments, uint64_t code_a,
                           uint64_t code_b);

// Cuts at the meridian cell borders, west to east, and hands every part on
// to the cut at the parallel borders.
void calc_vert_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a,
                                int32_t lon_a, uint32_t lat_b, int32_t lon_b);
// Cuts at the parallel cell borders, south to north, and appends the pieces.
void calc_horiz_aligned_segments(std::vector<Aligned_Segment>& segments, uint32_t lat_a,
                                 int32_t lon_a, uint32_t lat_b, int32_t lon_b);

}  // namespace Area

// The point code of a position.
inline uint64_t point_code(const Quad_Coord& coord) {
  return uint64_t(coord.upper_word) << 32 | coord.lower_word;
}

// The block index of a tile index or of a point code's upper word.
inline uint32_t block_index_of(uint32_t upper_word) { return upper_word & 0xFFFFFF00u; }

// Most points one stored area block can hold.
constexpr size_t MAX_AREA_BLOCK_POINTS = 0xFFFF;

// Appends the area blocks of one way: runs of positions inside one cell
// become one polyline block, each step into another cell becomes two-point
// blocks, one per cell it passes. A run longer than a stored block can hold
// is split into several blocks sharing their end points. True when the way
// crossed the antimeridian an odd number of times.
bool add_way_to_area_blocks(const std::vector<Quad_Coord>& coords, uint32_t id,
                            std::map<Uint31_Index, std::vector<Area_Block>>& blocks);

#endif
