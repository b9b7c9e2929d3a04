#pragma once

// The real receiver captures under TESSEL_SHARED_DATA_DIR/ubx, read in place.

#include <fstream>
#include <iterator>
#include <string>

namespace gnssd {

// The bytes of one capture, empty when it is not there.
inline std::string recorded(const char* name) {
  const std::string path = std::string(TESSEL_SHARED_DATA_DIR) + "/ubx/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every capture, back to back: frames of every kind.
inline std::string all_recorded() {
  std::string out;
  for (const char* name : {"MIXED.ubx", "RXMRAWX.ubx", "RXM.ubx", "MON.ubx", "NAV.ubx"}) out += recorded(name);
  return out;
}

}  // namespace gnssd
