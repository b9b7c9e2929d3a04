// Feeds arbitrary bytes to gnssd's frame assembler and decoders. The first
// byte picks the chunk size, so frames also arrive split across chunks.
// Every published message must read back as the event it claims to be.

#include <capnp/serialize.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <algorithm>
#include <memory>
#include <string>

#include "plexa/messaging/event.capnp.h"
#include "system/gnssd/byte_stream.h"
#include "system/gnssd/glonass.h"
#include "system/gnssd/gps.h"
#include "system/gnssd/raw_input.h"
#include "system/gnssd/ubx.h"
#include "system/gnssd/ublox_msg.h"

namespace {

// Decoders alone, as if the bytes were one checked frame, subframe or string.
template <typename T>
void decode_alone(const uint8_t* data, size_t size) {
  try {
    gnssd::ByteStream stream(data, size);
    T decoded(&stream);
  } catch (const std::exception&) {
  }
}

// Wraps pieces of the input into frames with correct check bytes, so the
// payload decoders and the stateful ephemeris handlers see them: each piece
// is one type byte, one length byte and that many payload bytes.
std::string checked_frames(const uint8_t* data, size_t size) {
  static const uint16_t kTypes[] = {gnssd::kNavPvt, gnssd::kNavSat, gnssd::kRxmSfrbx,
                                    gnssd::kRxmRawx, gnssd::kMonHw,  gnssd::kMonHw2};
  std::string out;
  size_t pos = 0;
  while (pos + 2 <= size) {
    uint16_t type = kTypes[data[pos] % 6];
    size_t len = std::min<size_t>(data[pos + 1], size - pos - 2);
    std::string frame = {'\xb5', '\x62', static_cast<char>(type >> 8), static_cast<char>(type & 0xFF),
                         static_cast<char>(len & 0xFF), static_cast<char>(len >> 8)};
    frame.append(reinterpret_cast<const char*>(data + pos + 2), len);
    uint8_t a = 0, b = 0;
    for (size_t i = 2; i < frame.size(); ++i) {
      a = static_cast<uint8_t>(a + static_cast<uint8_t>(frame[i]));
      b = static_cast<uint8_t>(b + a);
    }
    frame.push_back(static_cast<char>(a));
    frame.push_back(static_cast<char>(b));
    out += frame;
    pos += 2 + len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decode_alone<gnssd::ubx_t>(data, size);
  decode_alone<gnssd::gps_t>(data, size);
  decode_alone<gnssd::glonass_t>(data, size);
  if (size < 1) return 0;

  // One parser per input keeps runs independent; it is large, so on the heap.
  auto parser = std::make_unique<gnssd::UbloxMsgParser>();
  const size_t chunk = 1 + data[0] % 64;
  double log_time = 1.0;
  auto check = [](const std::string& service, kj::ArrayPtr<capnp::word> words) {
    capnp::FlatArrayMessageReader reader(words);
    auto event = reader.getRoot<plexa::Event>();
    bool gnss = service == "ubloxGnss" && event.which() == plexa::Event::UBLOX_GNSS;
    bool location = service == "gpsLocationExternal" &&
                    event.which() == plexa::Event::GPS_LOCATION_EXTERNAL;
    if (!gnss && !location) __builtin_trap();
  };
  for (size_t pos = 1; pos < size; pos += chunk) {
    size_t n = size - pos < chunk ? size - pos : chunk;
    gnssd::process_chunk(*parser, log_time, data + pos, n, [] { return false; }, check);
    if (parser->buffered_bytes() > gnssd::kMaxFrameSize) __builtin_trap();
    log_time += 0.5;
  }

  parser->reset();
  const std::string frames = checked_frames(data + 1, size - 1);
  gnssd::process_chunk(*parser, log_time, reinterpret_cast<const uint8_t*>(frames.data()), frames.size(),
                       [] { return false; }, check);
  return 0;
}
