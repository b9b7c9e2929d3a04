#include "query/spatial/around_ranges.h"

#include <cmath>

#include "elements/bbox_ranges.h"

namespace {

using tessel::coord_detail::compact;
using tessel::coord_detail::interleave;

// Meters to degrees of latitude on the sphere of 20,000 km half circumference,
// kept a hair below 9e-06.
constexpr double kDegreesPerMeter = 8.999999999999999e-06;

uint32_t tile(uint32_t lat, uint32_t lon) { return interleave(lat & 0xffffu, lon & 0xffffu); }

void add_square(uint32_t lat, uint32_t lon, uint32_t side, Node_Ranges& result) {
  const uint32_t first = tile(lat, lon);
  const uint32_t last = tile(lat + side - 1, lon + side - 1);
  result.insert({Uint32_Index(first), Uint32_Index(last + 1)});
}

void add_children(uint32_t value, Node_Ranges& result) {
  if (!(value & 0x80000000u)) {
    result.insert({Uint32_Index(value), Uint32_Index(value + 1)});
    return;
  }
  uint32_t half = 0x8000u;
  uint32_t lat = 0;
  uint32_t lon = 0;
  for (unsigned level = 0; level < 7; ++level) {
    if (value & (1u << level)) {
      half = 1u << (2 * level + 1);
      const uint32_t mask = ~(half - 1);
      lat = compact(value, 1) & 0x7fffu & mask;
      lon = compact(value, 0) & mask;
      break;
    }
  }
  add_square(lat, lon, half, result);
  add_square(lat, lon + half, half, result);
  add_square(lat + half, lon, half, result);
  add_square(lat + half, lon + half, half, result);
}

// Every longitude between two latitudes. Taken in aligned squares of at
// least 64 tiles a side, so that a ring cut exactly to its rows does not
// become tens of thousands of ranges; the extra rows are few (near a pole)
// or small beside the ring.
void add_ring(double south, double north, Node_Ranges& result) {
  const uint32_t south_row = ilat(south) >> 16;
  const uint32_t north_row = ilat(north) >> 16;
  uint32_t side = 64;
  while (side < 0x4000u && (north_row - south_row) / side > 4) side *= 2;
  const uint32_t first_row = south_row & ~(side - 1);
  const uint32_t last_row = north_row | (side - 1);
  for (uint32_t row = first_row; row <= last_row; row += side)
    for (uint32_t column = 0; column < 0x10000u; column += side)
      add_square(row, column, side, result);
}

void add_ranges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, Node_Ranges& result) {
  for (const auto& range : ranges)
    result.insert(result.end(), {Uint32_Index(range.first), Uint32_Index(range.second)});
}

}  // namespace

Node_Ranges position_ranges(double lat, double lon) {
  const uint32_t index = tile_index(lat, lon);
  return {{Uint32_Index(index), Uint32_Index(index + 1)}};
}

Node_Ranges node_ranges_of(const Way_Ranges& ranges) {
  Node_Ranges result;
  for (const auto& range : ranges) {
    for (Uint31_Index value = range.first; value < range.second; value = successor(value))
      add_children(value.value, result);
  }
  return result;
}

Node_Ranges blockwise_split(const Node_Ranges& ranges) {
  static const uint32_t kSizes[] = {67108864, 4194304, 262144, 16384, 1024, 64, 4};
  Node_Ranges result;
  for (const auto& range : ranges) {
    uint64_t i = range.first.value;
    const uint64_t end = range.second.value;
    while (i < end) {
      uint64_t size = 1;
      for (uint32_t candidate : kSizes) {
        if (i % candidate == 0 && i + candidate <= end) {
          size = candidate;
          break;
        }
      }
      result.insert({Uint32_Index(uint32_t(i)), Uint32_Index(uint32_t(i + size))});
      i += size;
    }
  }
  return result;
}

Node_Ranges wrapped_box_ranges(double south, double north, double west, double east) {
  Node_Ranges result;
  if (!(south <= north) || !(west <= east)) return result;
  south = std::max(south, -90.0);
  north = std::min(north, 90.0);
  if (south <= -90.0 || north >= 90.0 || east - west >= 360.0) {
    add_ring(south, north, result);
    return result;
  }
  if (west < -180.0) west += 360.0;
  if (east > 180.0) east -= 360.0;
  // A west edge east of the east edge now means a box across the
  // antimeridian, which the box ranges split there.
  add_ranges(calc_ranges(south, north, west, east), result);
  return result;
}

Node_Ranges expand(const Node_Ranges& ranges, double radius, const std::function<void()>& check) {
  constexpr uint64_t kCheckSteps = 1 << 14;
  uint64_t steps = 0;
  Node_Ranges boxes;
  const double margin = radius * kDegreesPerMeter;
  for (const auto& block : blockwise_split(ranges)) {
    const uint32_t first = block.first.value;
    const uint32_t last = block.second.value - 1;
    const uint32_t lat_first = compact(first, 1) << 16;
    const uint32_t lat_last = compact(last, 1) << 16 | 0xffffu;
    const int32_t lon_first = int32_t((compact(first, 0) << 16) ^ 0x80000000u);
    const int32_t lon_last = int32_t(((compact(last, 0) << 16) | 0xffffu) ^ 0x80000000u);
    const double south = (lat_first / 10000000.0 - 91.0) - margin;
    const double north = (lat_last / 10000000.0 - 91.0) + margin;
    // The widening in longitude is taken at the edge farther from the
    // equator, after clamping to the poles.
    const double far = south > -north ? std::min(north, 90.0) : std::max(south, -90.0);
    const double c = std::cos(far * 0.017453292519943295);
    const double widening = margin == 0 ? 0 : margin / c;
    const double west = lon_first / 10000000.0 - widening;
    const double east = lon_last / 10000000.0 + widening;
    const Node_Ranges box = wrapped_box_ranges(south, north, west, east);
    boxes.insert(box.begin(), box.end());
    steps += box.size() + 1;
    if (steps >= kCheckSteps) {
      steps = 0;
      if (check) check();
    }
  }
  return merged_ranges(boxes, Node_Ranges());
}
