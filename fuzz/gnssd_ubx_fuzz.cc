// Feeds arbitrary bytes to gnssd's frame assembler and decoders. The first
// byte picks the chunk size, so frames also arrive split across chunks.
// Every published message must read back as the event it claims to be.

#include <capnp/serialize.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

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
  return 0;
}
