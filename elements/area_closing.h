#ifndef TESSEL_ELEMENTS_AREA_CLOSING_H
#define TESSEL_ELEMENTS_AREA_CLOSING_H

// Completes the blocks of an area so that each block cell answers the point
// test alone: the stretches of longitude in which the area goes on south of
// a cell are carried up to the south border of every cell above, until the
// outline closes them.

#include <cstdint>
#include <map>
#include <vector>

#include "storage/area_records.h"
#include "storage/index_types.h"

// Most block cells one area may take, counting the cells the closing fills;
// beyond it the area is given up.
constexpr size_t MAX_AREA_BLOCK_CELLS = 393216;

// Adds a line along -90 degrees across all longitudes when most cells of
// the area lie south of the equator (an outline that winds around the
// South Pole, crossing the antimeridian an odd number of times).
void add_south_pole_line(std::map<Uint31_Index, std::vector<Area_Block>>& blocks, uint32_t id);

// Sweeps the cells south to north and carries the open longitude ranges of
// each cell to the south border of the cell above. Empties the map and
// returns false when the area takes more than MAX_AREA_BLOCK_CELLS cells.
bool close_area_blocks(std::map<Uint31_Index, std::vector<Area_Block>>& blocks, uint32_t id);

#endif
