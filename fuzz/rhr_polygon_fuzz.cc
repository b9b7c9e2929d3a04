// Feeds arbitrary rings to the right-hand-rule rebuild: positions near one
// another at scales from centimetres to the whole globe, exact repeats, and
// raw doubles (NaN, infinities, placeholders). The rebuild must finish and
// hand back closed rings of finite positions.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "elements/rhr_polygon.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool has(size_t bytes) const { return pos + bytes <= size; }
  uint8_t byte() { return data[pos++]; }
  int16_t int16() {
    int16_t value;
    std::memcpy(&value, data + pos, 2);
    pos += 2;
    return value;
  }
  double raw_double() {
    double value;
    std::memcpy(&value, data + pos, 8);
    pos += 8;
    return value;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  if (!in.has(5)) return 0;
  double base_lat = in.int16() * (90.0 / 32768.0);
  double base_lon = in.int16() * (180.0 / 32768.0);
  double scale = std::pow(10.0, -(in.byte() % 8)) * 10.0 / 32768.0;

  std::vector<std::vector<Point_Double>> rings(1);
  while (in.has(1)) {
    uint8_t tag = in.byte();
    if (tag == 0xff) {
      rings.emplace_back();
    } else if (tag == 0xfe && in.has(16)) {
      double lat = in.raw_double();
      double lon = in.raw_double();
      rings.back().push_back({lat, lon});
    } else if (tag == 0xfd && !rings.back().empty()) {
      rings.back().push_back(rings.back().back());
    } else if (in.has(4)) {
      double lat = std::max(-90.0, std::min(90.0, base_lat + in.int16() * scale));
      double lon = base_lon + in.int16() * scale;
      if (lon > 180.0) lon -= 360.0;
      if (lon < -180.0) lon += 360.0;
      rings.back().push_back({lat, lon});
    } else {
      break;
    }
  }
  // Rings arrive closed, as free polygons keep them.
  for (auto& ring : rings)
    if (!ring.empty()) ring.push_back(ring.front());

  for (const auto& ring : make_rhr_rings(rings)) {
    if (ring.size() < 4) __builtin_trap();
    if (ring.front().lat != ring.back().lat || ring.front().lon != ring.back().lon)
      __builtin_trap();
    for (const auto& point : ring)
      if (!std::isfinite(point.lat) || !std::isfinite(point.lon)) __builtin_trap();
  }
  return 0;
}
