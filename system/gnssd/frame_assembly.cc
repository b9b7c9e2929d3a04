// Frame assembly of UbloxMsgParser: collects exactly the bytes a frame
// needs and checks sync bytes, length and checksum.
#include <algorithm>
#include <cstring>

#include "common/swaglog.h"
#include "system/gnssd/ublox_msg.h"
#include "system/gnssd/ubx_checksum.h"

namespace gnssd {

namespace {

constexpr uint8_t kSync1 = 0xB5;
constexpr uint8_t kSync2 = 0x62;

// Bytes still missing from the frame that starts at buf[0]: -1 when more
// than the frame is held. Lengths wrap at 16 bits, so a declared payload of
// 65,528 or more gives a total below the header size.
int needed_for(const uint8_t* buf, size_t n) {
  if (n < 6) return static_cast<int>(8 - n);
  uint16_t total = static_cast<uint16_t>((buf[4] | (buf[5] << 8)) + 8);
  size_t held = n % 65536;
  if (total < held) return -1;
  return static_cast<int>(total - held);
}

}  // namespace

UbloxMsgParser::UbloxMsgParser()
    : glonass_URA_lookup{{0, 1},   {1, 2},    {2, 2.5},   {3, 4},    {4, 5},   {5, 7},
                         {6, 10},  {7, 12},   {8, 14},    {9, 16},   {10, 32}, {11, 64},
                         {12, 128}, {13, 256}, {14, 512}, {15, 1024}} {}

int UbloxMsgParser::needed_bytes() const { return needed_for(msg_parse_buf, bytes_in_parse_buf); }

bool UbloxMsgParser::valid_cheksum(const uint8_t* frame, size_t n) const {
  // The sums cover everything between the sync pair and the check bytes.
  const UbxCheckBytes check = ubx_check_bytes(frame + 2, n >= 4 ? n - 4 : 0);
  if (check.a != frame[n - 2]) {
    LOGD("Checksum a mismatch: %02X, %02X", check.a, frame[n - 2]);
    return false;
  }
  if (check.b != frame[n - 1]) {
    LOGD("Checksum b mismatch: %02X, %02X", check.b, frame[n - 1]);
    return false;
  }
  return true;
}

bool UbloxMsgParser::valid(const uint8_t* frame, size_t n) const {
  return n >= 8 && needed_for(frame, n) == 0 && valid_cheksum(frame, n);
}

bool UbloxMsgParser::valid_so_far(const uint8_t* frame, size_t n) const {
  if (n >= 1 && frame[0] != kSync1) return false;
  if (n >= 2 && frame[1] != kSync2) return false;
  // A candidate whose length is shorter than what is buffered stays: the
  // search ends there and the whole buffer is dropped (see add_data).
  return needed_for(frame, n) != 0 || valid(frame, n);
}

void UbloxMsgParser::resync() {
  const size_t n = bytes_in_parse_buf;
  size_t start = 0;
  while (start < n && !valid_so_far(msg_parse_buf + start, n - start)) {
    const void* next = std::memchr(msg_parse_buf + start + 1, kSync1, n - start - 1);
    start = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - msg_parse_buf) : n;
  }
  if (start == 0) return;
  std::memmove(msg_parse_buf, msg_parse_buf + start, n - start);
  bytes_in_parse_buf = n - start;
}

bool UbloxMsgParser::add_data(double log_time, const uint8_t* incoming_data,
                              uint32_t incoming_data_len, size_t& bytes_consumed) {
  last_log_time = log_time;
  int needed = needed_bytes();
  if (needed > 0) {
    size_t take = std::min(static_cast<size_t>(needed), static_cast<size_t>(incoming_data_len));
    std::memcpy(msg_parse_buf + bytes_in_parse_buf, incoming_data, take);
    bytes_in_parse_buf += take;
    bytes_consumed = take;
  } else {
    // The caller did not reset after a complete frame: nothing more is stored.
    bytes_consumed = incoming_data_len;
  }
  resync();
  // The first candidate declares a frame shorter than what is buffered: the
  // whole buffer goes, later sync pairs in it included, so that sync pairs
  // inside a damaged payload cannot hold back the real frames behind it.
  const int still_needed = needed_bytes();
  if (still_needed == -1) bytes_in_parse_buf = 0;
  // A whole frame that survived the resync has passed its checksum there.
  return bytes_in_parse_buf >= 8 && still_needed == 0;
}

}  // namespace gnssd
