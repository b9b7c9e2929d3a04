#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <capnp/common.h>
#include <kj/array.h>

#include "plexa/messaging/message_builder.h"
#include "system/gnssd/glonass.h"
#include "system/gnssd/gps.h"
#include "system/gnssd/ubx.h"

namespace gnssd {

// UBX message types (class × 256 + id) that have a handler.
constexpr uint16_t kNavPvt = 0x0107;
constexpr uint16_t kNavSat = 0x0135;
constexpr uint16_t kRxmSfrbx = 0x0213;
constexpr uint16_t kRxmRawx = 0x0215;
constexpr uint16_t kMonHw = 0x0A09;
constexpr uint16_t kMonHw2 = 0x0A0B;

// A frame that passed its checksum but cannot be decoded.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
};

// Header, the largest payload and the two check bytes.
constexpr size_t kMaxFrameSize = 65542;

// Reassembles UBX frames from arbitrary slices of the receiver's byte stream
// and turns each complete frame into one flattened message. Keeps the
// ephemeris subframes and strings across frames.
class UbloxMsgParser {
 public:
  UbloxMsgParser();

  // Offers bytes; takes only what the frame under assembly still needs and
  // reports that count in bytes_consumed. True when the buffer now holds one
  // complete frame with correct check bytes. The log time is in seconds of
  // the boot-time clock.
  bool add_data(double log_time, const uint8_t* incoming_data, uint32_t incoming_data_len,
                size_t& bytes_consumed);
  // Decodes the buffered frame: the service to publish on and the flattened
  // message, empty when nothing is to be published. The message lives in
  // the parser until the next frame is decoded. Throws a std::exception
  // when the payload cannot be decoded.
  std::pair<const char*, kj::ArrayPtr<capnp::word>> gen_msg();
  void reset() { bytes_in_parse_buf = 0; }

  // Decoded-frame handlers; each message lives in the parser as gen_msg says.
  kj::ArrayPtr<capnp::word> gen_nav_pvt(ubx_t::nav_pvt_t* msg);
  kj::ArrayPtr<capnp::word> gen_nav_sat(ubx_t::nav_sat_t* msg);
  kj::ArrayPtr<capnp::word> gen_rxm_sfrbx(ubx_t::rxm_sfrbx_t* msg);
  kj::ArrayPtr<capnp::word> gen_rxm_rawx(ubx_t::rxm_rawx_t* msg);
  kj::ArrayPtr<capnp::word> gen_mon_hw(ubx_t::mon_hw_t* msg);
  kj::ArrayPtr<capnp::word> gen_mon_hw2(ubx_t::mon_hw2_t* msg);
  kj::ArrayPtr<capnp::word> parse_gps_ephemeris(ubx_t::rxm_sfrbx_t* msg);
  kj::ArrayPtr<capnp::word> parse_glonass_ephemeris(ubx_t::rxm_sfrbx_t* msg);

  size_t buffered_bytes() const { return bytes_in_parse_buf; }

 private:
  // Tests of the buffered frame; the forms with arguments test a frame that
  // starts inside the buffer.
  int needed_bytes() const;
  bool valid(const uint8_t* frame, size_t n) const;
  bool valid_cheksum(const uint8_t* frame, size_t n) const;
  // False when the bytes cannot be the start of a good frame.
  bool valid_so_far(const uint8_t* frame, size_t n) const;
  // Drops leading bytes up to the next place where a frame may start.
  void resync();

  std::unordered_map<int, std::unordered_map<int, std::string>> gps_subframes;
  // Kept as a double: a 32-bit float loses whole seconds after months of uptime.
  double last_log_time = 0.0;
  size_t bytes_in_parse_buf = 0;
  // Every message is built and flattened here: a frame allocates no
  // message space of its own.
  MessageSpace space_;
  uint8_t msg_parse_buf[kMaxFrameSize];
  const std::unordered_map<uint8_t, float> glonass_URA_lookup;
  std::unordered_map<int, std::unordered_map<int, std::string>> glonass_strings;
  std::unordered_map<int, std::unordered_map<int, int64_t>> glonass_string_times;
  std::unordered_map<int, std::unordered_map<int, int>> glonass_string_superframes;
};

}  // namespace gnssd
