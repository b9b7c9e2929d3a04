// GLONASS ephemeris: the five immediate strings of one frame per frequency
// slot, collected while they plausibly belong together.
#include <capnp/serialize.h>

#include <cmath>

#include "common/swaglog.h"
#include "plexa/messaging/message_builder.h"
#include "system/gnssd/ublox_msg.h"

namespace gnssd {

namespace {

// Each word is written high byte first, so four words give the 16 bytes the decoder expects.
std::string string_bytes(const std::vector<uint32_t>& words) {
  std::string out;
  out.reserve(16);
  for (uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((w >> shift) & 0xFF));
  }
  return out;
}

}  // namespace

kj::ArrayPtr<capnp::word> UbloxMsgParser::parse_glonass_ephemeris(ubx_t::rxm_sfrbx_t* msg) {
  const std::vector<uint32_t>& body = msg->body();
  // Receiver input: a wrong word count is a bad frame, not a broken program.
  if (body.size() != 4) {
    throw DecodeError("GLONASS string of " + std::to_string(body.size()) + " words, expected 4");
  }
  std::string string_data = string_bytes(body);
  int string_number;
  int superframe;
  {
    ByteStream stream(string_data);
    // This decode only finds the string number and superframe, and the stream it reads is gone
    // after this block.
    glonass_t gl(&stream);
    // Strings 6 to 15 carry almanac data, which is not used.
    if (gl.string_number() < 1 || gl.string_number() > 5 || gl.idle_chip()) {
      return {};
    }
    string_number = static_cast<int>(gl.string_number());
    superframe = static_cast<int>(gl.superframe_number());
  }
  // The held strings are keyed by frequency slot, with one entry per string number for each slot.
  const int freq = msg->freq_id();
  const double t = last_log_time;

  // Drop held strings that cannot belong to the frame of the new one.
  bool superframe_missing = false;
  bool needs_clear = false;
  auto& held = glonass_strings[freq];
  for (int i = 1; i <= 5; ++i) {
    if (held.find(i) == held.end()) continue;
    int held_superframe = glonass_string_superframes[freq][i];
    // A superframe of 0 on either side counts as missing, and the spacing in time is checked
    // instead.
    if (held_superframe == 0 || superframe == 0) {
      superframe_missing = true;
    } else if (held_superframe != superframe) {
      needs_clear = true;
    }
    if (superframe_missing) {
      // Strings are sent 2 s apart.
      double held_start = static_cast<double>(glonass_string_times[freq][i]) - 2.0 * i;
      double new_start = t - 2.0 * string_number;
      if (std::fabs(held_start - new_start) > 10.0) needs_clear = true;
    }
  }
  if (needs_clear) {
    glonass_strings.erase(freq);
    glonass_string_superframes.erase(freq);
    glonass_string_times.erase(freq);
  }

  // A repeated string number replaces the earlier string.
  glonass_strings[freq][string_number] = std::move(string_data);
  glonass_string_superframes[freq][string_number] = superframe;
  // Times are stored in whole seconds, so 100.7 is kept as 100.
  glonass_string_times[freq][string_number] = static_cast<int64_t>(t);

  // Not yet identified by the receiver: keep the string, publish nothing.
  if (msg->sv_id() == 255) return {};
  auto& strings = glonass_strings[freq];
  // Only numbers 1 to 5 are ever stored, so five entries means each of them is present, and
  // strings[i] below finds them all.
  if (strings.size() < 5) return {};

  MessageBuilder msg_builder(space_);
  auto eph = msg_builder.initEvent().initUbloxGnss().initGlonassEphemeris();
  eph.setSvId(msg->sv_id());
  // The frequency id is stored shifted down by 7: id 7 gives 0 and id 0 gives -7.
  eph.setFreqNum(static_cast<int16_t>(msg->freq_id() - 7));

  uint16_t t_k = 0;
  uint8_t sv_health = 0;
  for (int i = 1; i <= 5; ++i) {
    // Each held string is decoded again from its stored bytes.
    ByteStream stream(strings[i]);
    glonass_t gl(&stream);
    switch (i) {
      case 1: {
        // The cast follows from i: string number i made the constructor build string_i_t.
        auto* s = static_cast<glonass_t::string_1_t*>(gl.data());
        eph.setP1(s->p1());
        t_k = static_cast<uint16_t>(s->t_k());
        eph.setTkDEPRECATED(t_k);
        eph.setXVel(s->x_vel() * std::pow(2, -20));
        eph.setXAccel(s->x_accel() * std::pow(2, -30));
        eph.setX(s->x() * std::pow(2, -11));
        break;
      }
      case 2: {
        auto* s = static_cast<glonass_t::string_2_t*>(gl.data());
        // The top bit of the 3-bit b_n becomes the health value.
        sv_health = static_cast<uint8_t>(s->b_n() >> 2);
        eph.setSvHealth(sv_health);
        eph.setP2(s->p2());
        eph.setTb(static_cast<uint16_t>(s->t_b()));
        eph.setYVel(s->y_vel() * std::pow(2, -20));
        eph.setYAccel(s->y_accel() * std::pow(2, -30));
        eph.setY(s->y() * std::pow(2, -11));
        break;
      }
      case 3: {
        auto* s = static_cast<glonass_t::string_3_t*>(gl.data());
        eph.setP3(s->p3());
        eph.setGammaN(s->gamma_n() * std::pow(2, -40));
        // Case 2 runs before case 3 in this loop, so the l_n bit is ORed into the health value
        // string 2 set.
        eph.setSvHealth(sv_health | (s->l_n() ? 1 : 0));
        eph.setZVel(s->z_vel() * std::pow(2, -20));
        eph.setZAccel(s->z_accel() * std::pow(2, -30));
        eph.setZ(s->z() * std::pow(2, -11));
        break;
      }
      case 4: {
        auto* s = static_cast<glonass_t::string_4_t*>(gl.data());
        eph.setNt(static_cast<uint16_t>(s->n_t()));
        eph.setTauN(s->tau_n() * std::pow(2, -30));
        eph.setDeltaTauN(s->delta_tau_n() * std::pow(2, -30));
        eph.setAge(static_cast<uint8_t>(s->e_n()));
        eph.setP4(s->p4());
        // f_t is 4 bits, and the constructor's table has an entry for each value from 0 to 15.
        eph.setSvURA(glonass_URA_lookup.at(static_cast<uint8_t>(s->f_t())));
        // A mismatch is only logged, and the message is still published.
        if (s->n() != msg->sv_id()) {
          LOGE("SV_ID != SLOT_NUMBER: %d %lu", msg->sv_id(), static_cast<unsigned long>(s->n()));
        }
        eph.setSvType(static_cast<uint8_t>(s->m()));
        break;
      }
      case 5: {
        auto* s = static_cast<glonass_t::string_5_t*>(gl.data());
        eph.setN4(static_cast<uint8_t>(s->n_4()));
        // t_k packs hours in bits 7 to 11, minutes in bits 1 to 6 and a 30 s flag in bit 0. For
        // example, 415 gives 3 h, 15 min and 30 s, which is 11,730 s.
        eph.setTkSeconds(((t_k >> 7) & 31) * 3600 + ((t_k >> 1) & 63) * 60 + (t_k & 1) * 30);
        break;
      }
    }
  }

  // Only the strings are erased. The superframe and time entries left behind are not consulted
  // above unless a string with that number is held again.
  glonass_strings.erase(freq);
  return space_.flatten(msg_builder);
}

}  // namespace gnssd
