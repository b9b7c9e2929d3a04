/*
 * Builds synthetic UBX streams for the tests byte by byte. ByteWriter appends little-endian
 * integers and IEEE float bits, and BitWriter packs fields most significant bit first. The payload
 * functions write fields in the order and widths the decoder reads them. frame_with_length wraps a
 * payload in the two sync bytes, class, id and a length field, then appends the check bytes that
 * checksum sums over everything after the sync bytes. GPS subframes are built as 240 bits and
 * split into ten words with parity by gps_words; glonass_words adds the Hamming check byte and
 * trailer to GLONASS strings, and both are meant for RXM-SFRBX payloads.
 */
#include "ubx_generator.h"

#include <cstring>
#include <stdexcept>

namespace ubxgen {

ByteWriter& ByteWriter::u1(uint8_t v) {
  bytes_.push_back(static_cast<char>(v));
  return *this;
}

// The low byte is written first: 0x1234 becomes 0x34, 0x12.
ByteWriter& ByteWriter::u2(uint16_t v) { return u1(v & 0xFF).u1(v >> 8); }

ByteWriter& ByteWriter::u4(uint32_t v) { return u2(v & 0xFFFF).u2(v >> 16); }

ByteWriter& ByteWriter::f4(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return u4(bits);
}

ByteWriter& ByteWriter::f8(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // The 64-bit pattern is split into two little-endian halves, low half first, so the whole double
  // goes out least significant byte first.
  return u4(static_cast<uint32_t>(bits)).u4(static_cast<uint32_t>(bits >> 32));
}

BitWriter& BitWriter::put(uint64_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    // A new byte is started on each 8-bit boundary, and bit i of value lands at the current bit
    // position. Widths above 64 write zeros for the positions past bit 63, which the i < 64 guard
    // keeps from shifting by 64 or more.
    if (i < 64 && ((value >> i) & 1)) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bit_count_ % 8));
    ++bit_count_;
  }
  return *this;
}

BitWriter& BitWriter::put_signed(int64_t value, int bits) {
  // Keeps the low bits of the two's complement: -1 in 8 bits becomes 0xFF, -3 in 4 bits becomes
  // 0b1101. A width of 64 takes the full mask, since shifting by 64 would be undefined.
  uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  return put(static_cast<uint64_t>(value) & mask, bits);
}

BitWriter& BitWriter::put_sign_magnitude(int64_t value, int bits) {
  put(value < 0 ? 1 : 0, 1);
  // -5 in 5 bits is written as 1 then 0101; a magnitude too wide for bits - 1 loses its high bits,
  // because put writes only the low bits - 1.
  return put(static_cast<uint64_t>(value < 0 ? -value : value), bits - 1);
}

std::array<uint8_t, 2> checksum(const std::string& frame_without_check) {
  uint8_t a = 0, b = 0;
  // Starts at index 2 so the two sync bytes are left out; callers may pass a whole frame up to the
  // check bytes.
  for (size_t i = 2; i < frame_without_check.size(); ++i) {
    a = static_cast<uint8_t>(a + static_cast<uint8_t>(frame_without_check[i]));
    b = static_cast<uint8_t>(b + a);
  }
  return {a, b};
}

std::string frame_with_length(uint8_t cls, uint8_t id, uint16_t declared_length,
                              const std::string& payload) {
  ByteWriter w;
  // Six header bytes: the two sync bytes, class, id and the 16-bit length, low byte first. The
  // payload follows as given, so its real size can differ from declared_length.
  w.u1(0xB5).u1(0x62).u1(cls).u1(id).u2(declared_length);
  std::string out = w.bytes() + payload;
  auto ck = checksum(out);
  out.push_back(static_cast<char>(ck[0]));
  out.push_back(static_cast<char>(ck[1]));
  return out;
}

std::string frame(uint8_t cls, uint8_t id, const std::string& payload) {
  return frame_with_length(cls, id, static_cast<uint16_t>(payload.size()), payload);
}

NavPvt sample_nav_pvt() {
  NavPvt m;
  m.i_tow = 123456789;
  m.year = 2024;
  m.month = 2;
  m.day = 29;
  m.hour = 23;
  m.min = 59;
  m.sec = 58;
  m.valid = 0x37;
  m.t_acc = 25;
  m.nano = -500000;
  m.fix_type = 3;
  m.flags = 0x81;
  m.flags2 = 0xE0;
  m.num_sv = 17;
  m.lon = 85455939;
  m.lat = 473977418;
  m.height = 612345;
  m.h_msl = 564321;
  m.h_acc = 1200;
  m.v_acc = 1800;
  m.vel_n = -1234;
  m.vel_e = 2345;
  m.vel_d = -35;
  m.g_speed = 2650;
  m.head_mot = 11750000;
  m.s_acc = 150;
  m.head_acc = 2500000;
  m.p_dop = 134;
  m.flags3 = 0x1E;
  m.head_veh = -4000000;
  m.mag_dec = -250;
  m.mag_acc = 300;
  return m;
}

std::string nav_pvt_frame(const NavPvt& m) { return frame(0x01, 0x07, nav_pvt_payload(m)); }

std::string nav_pvt_payload(const NavPvt& m) {
  ByteWriter w;
  w.u4(m.i_tow).u2(m.year).u1(m.month).u1(m.day).u1(m.hour).u1(m.min).u1(m.sec).u1(m.valid);
  w.u4(m.t_acc).s4(m.nano).u1(m.fix_type).u1(m.flags).u1(m.flags2).u1(m.num_sv);
  w.s4(m.lon).s4(m.lat).s4(m.height).s4(m.h_msl).u4(m.h_acc).u4(m.v_acc);
  w.s4(m.vel_n).s4(m.vel_e).s4(m.vel_d).s4(m.g_speed).s4(m.head_mot);
  // Five zero bytes fill the reserved field between flags3 and head_veh, for 92 bytes in all.
  w.u4(m.s_acc).u4(m.head_acc).u2(m.p_dop).u1(m.flags3).zeros(5);
  w.s4(m.head_veh).s2(m.mag_dec).u2(m.mag_acc);
  return w.bytes();
}

std::string nav_sat_payload(uint32_t itow, const std::vector<SatBlock>& svs) {
  ByteWriter w;
  // The 8-byte header holds the 4-byte iTOW, version 1, the block count taken from svs.size()
  // (truncated to 8 bits) and two reserved zeros; each block that follows takes 12 bytes.
  w.u4(itow).u1(1).u1(static_cast<uint8_t>(svs.size())).zeros(2);
  for (const SatBlock& s : svs) {
    w.u1(s.gnss_id).u1(s.sv_id).u1(s.cno).s1(s.elev).s2(s.azim).s2(s.pr_res).u4(s.flags);
  }
  return w.bytes();
}

std::string rxm_rawx_payload(const Rawx& m) {
  ByteWriter w;
  // The count byte at offset 11 is meas.size() cut to 8 bits; with the rec_stat, version and
  // reserved bytes that follow, the header is 16 bytes.
  w.f8(m.rcv_tow).u2(m.week).s1(m.leap_s).u1(static_cast<uint8_t>(m.meas.size()));
  w.u1(m.rec_stat).u1(1).zeros(2);
  for (const RawxMeasurement& x : m.meas) {
    // Each measurement takes 32 bytes, with zeros in the reserved byte after sv_id and in the last
    // byte.
    w.f8(x.pr_mes).f8(x.cp_mes).f4(x.do_mes).u1(x.gnss_id).u1(x.sv_id).u1(0).u1(x.freq_id);
    w.u2(x.lock_time).u1(x.cno).u1(x.pr_stdev).u1(x.cp_stdev).u1(x.do_stdev).u1(x.trk_stat);
    w.u1(0);
  }
  return w.bytes();
}

std::string mon_hw_payload(const MonHw& m) {
  ByteWriter w;
  // Zeros fill every field this struct does not carry; the payload comes to 60 bytes, with 17 zero
  // bytes where the decoder reads vp.
  w.u4(0).u4(0).u4(0).u4(0).u2(m.noise_per_ms).u2(m.agc_cnt).u1(m.a_status).u1(m.a_power);
  w.u1(m.flags).u1(0).u4(m.used_mask).zeros(17).u1(m.jam_ind).zeros(2).u4(0).u4(0).u4(0);
  return w.bytes();
}

std::string mon_hw2_payload(const MonHw2& m) {
  ByteWriter w;
  // 28 bytes in all, with zeros in the gaps around cfg_source, low_lev_cfg and post_status.
  w.s1(m.ofs_i).u1(m.mag_i).s1(m.ofs_q).u1(m.mag_q).u1(m.cfg_source).zeros(3);
  w.u4(m.low_lev_cfg).zeros(8).u4(m.post_status).zeros(4);
  return w.bytes();
}

std::string rxm_sfrbx_payload(uint8_t gnss_id, uint8_t sv_id, uint8_t freq_id,
                              const std::vector<uint32_t>& words) {
  ByteWriter w;
  // An 8-byte header holding gnss_id, sv_id, a zero, freq_id, the word count (words.size() cut to
  // 8 bits), a zero, version 2 and a zero, followed by four bytes for each word.
  w.u1(gnss_id).u1(sv_id).u1(0).u1(freq_id).u1(static_cast<uint8_t>(words.size())).u1(0);
  w.u1(2).u1(0);
  for (uint32_t word : words) w.u4(word);
  return w.bytes();
}

std::vector<uint8_t> gps_subframe(uint32_t tow_count, int subframe_id, const BitWriter& body,
                                  uint8_t preamble) {
  BitWriter w;
  // 24 bits of the first word (the preamble, then zeros) and 24 of the handover word (tow_count,
  // two zero flags, subframe_id, two zeros) make 6 bytes; a 192-bit body brings the total to the
  // 30 bytes gps_words requires.
  w.put(preamble, 8).put(0, 14).put(0, 1).put(0, 1);
  w.put(tow_count, 17).put(0, 1).put(0, 1).put(subframe_id, 3).put(0, 2);
  std::vector<uint8_t> out = w.bytes();
  std::vector<uint8_t> rest = body.bytes();
  // The check comes after both byte vectors are copied, so a wrong body throws before anything is
  // returned.
  if (body.bit_count() != 192) throw std::logic_error("subframe body must hold 192 bits");
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<uint8_t> gps_subframe_1(const GpsSubframe1& s) {
  BitWriter b;
  // Widths add up to 192 bits: 25 in the first line, 87 in the second, 40 in each of the last two.
  b.put(s.week_no, 10).put(0, 2).put(0, 4).put(s.sv_health, 6).put(0, 2).put(0, 1);
  b.put(0, 23).put(0, 24).put(0, 24).put(0, 16);
  b.put_signed(s.t_gd, 8).put(s.iodc_lsb, 8).put(s.t_oc, 16).put_signed(s.af_2, 8);
  b.put_signed(s.af_1, 16).put_signed(s.af_0, 22).put(0, 2);
  return gps_subframe(s.tow_count, 1, b);
}

std::vector<uint8_t> gps_subframe_2(const GpsSubframe2& s) {
  BitWriter b;
  b.put(s.iode, 8).put_signed(s.c_rs, 16).put_signed(s.delta_n, 16).put_signed(s.m_0, 32);
  b.put_signed(s.c_uc, 16).put(s.e, 32).put_signed(s.c_us, 16).put(s.sqrt_a, 32);
  b.put(s.t_oe, 16).put(0, 1).put(0, 5).put(0, 2);
  return gps_subframe(s.tow_count, 2, b);
}

std::vector<uint8_t> gps_subframe_3(const GpsSubframe3& s) {
  BitWriter b;
  b.put_signed(s.c_ic, 16).put_signed(s.omega_0, 32).put_signed(s.c_is, 16);
  b.put_signed(s.i_0, 32).put_signed(s.c_rc, 16).put_signed(s.omega, 32);
  b.put_signed(s.omega_dot, 24).put(s.iode, 8).put_signed(s.idot, 14).put(0, 2);
  return gps_subframe(s.tow_count, 3, b);
}

namespace {

// Parity bits of one navigation word from its 24 data bits and the last two
// parity bits of the word before.
uint32_t gps_parity(uint32_t data, uint32_t prev_d29, uint32_t prev_d30) {
  static const int kTaps[6][16] = {
      {1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23, 0},
      {2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24, 0},
      {1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22, 0},
      {2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23, 0},
      {1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 0},
      {3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24, 0},
  };
  static const bool kUsesD29[6] = {true, false, true, false, false, true};
  uint32_t parity = 0;
  // Each parity bit starts from the carried bit of the word before and is then XORed with the data
  // bits its row lists. Each row of kTaps ends at its 0 entry, and a tap t reads data bit 24 - t,
  // so tap 1 is the most significant of the 24 bits.
  for (int p = 0; p < 6; ++p) {
    uint32_t bit = kUsesD29[p] ? prev_d29 : prev_d30;
    for (const int* tap = kTaps[p]; *tap; ++tap) bit ^= (data >> (24 - *tap)) & 1;
    parity = (parity << 1) | bit;
  }
  return parity;
}

}  // namespace

std::vector<uint32_t> gps_words(const std::vector<uint8_t>& subframe) {
  if (subframe.size() != 30) throw std::logic_error("a subframe holds 30 bytes");
  std::vector<uint32_t> words;
  // The first word has no word before it, so both carried parity bits start at zero.
  uint32_t prev_d29 = 0, prev_d30 = 0;
  for (int i = 0; i < 10; ++i) {
    // Three bytes a word, most significant first: bytes 0 to 2 make word 0, up to bytes 27 to 29
    // for word 9.
    uint32_t data = (uint32_t{subframe[3 * i]} << 16) | (uint32_t{subframe[3 * i + 1]} << 8) |
                    subframe[3 * i + 2];
    uint32_t parity = gps_parity(data, prev_d29, prev_d30);
    prev_d29 = (parity >> 1) & 1;
    prev_d30 = parity & 1;
    // Data goes into bits 29 to 6 and the six parity bits into bits 5 to 0. The last two parity
    // bits then feed the next word.
    words.push_back((data << 6) | parity);
  }
  return words;
}

namespace {

// The eight check bits of a GLONASS string: an extended Hamming code over
// bits 9 to 85 (bit 85 is sent first). Data bits take the code positions
// that are not powers of two, in order from bit 9; check bit j covers the
// positions with bit j - 1 set, and the last makes the whole string's
// parity even. Check bit j is string bit j.
uint8_t glonass_hamming(const std::vector<uint8_t>& bits85) {
  // Maps string bit k to the bit array: k = 85 is the top bit of byte 0, and k = 9 is byte 9, mask
  // 0x08, the 77th bit written.
  auto bit = [&](int k) { return (bits85[(85 - k) / 8] >> (7 - (85 - k) % 8)) & 1; };
  uint8_t check = 0;
  int all = 0;
  // Positions advance past every power of two: k = 9 takes position 3, k = 10 takes 5, k = 11
  // takes 6. The 77 data bits end at position 84, so seven check bits cover every position.
  int position = 2;
  for (int k = 9; k <= 85; ++k) {
    do {
      ++position;
    } while ((position & (position - 1)) == 0);
    int b = bit(k);
    all ^= b;
    for (int j = 0; j < 7; ++j) {
      // A set data bit flips check bit j for every set bit j of its position; position 5 flips
      // check bits 0 and 2.
      if (((position >> j) & 1) && b) check ^= static_cast<uint8_t>(1 << j);
    }
  }
  // all already holds the XOR of the data bits; folding in the seven check bits makes bit 7 the
  // overall even-parity bit.
  for (int j = 0; j < 7; ++j) all ^= (check >> j) & 1;
  return static_cast<uint8_t>(check | (all << 7));
}

}  // namespace

std::vector<uint32_t> glonass_words(int string_number, const BitWriter& data,
                                    const GloTrailer& trailer) {
  if (data.bit_count() != 72) throw std::logic_error("string data must hold 72 bits");
  BitWriter head;
  // The head repeats the first 77 bits of the string alone, so the Hamming code is computed over
  // exactly those bits.
  head.put(trailer.idle_chip ? 1 : 0, 1).put(string_number, 4);
  for (uint8_t byte : data.bytes()) head.put(byte, 8);
  head.put(0, 3);  // pads 77 bits to whole bytes: bits 8 to 6, overwritten below
  BitWriter w;
  w.put(trailer.idle_chip ? 1 : 0, 1).put(string_number, 4);
  for (uint8_t byte : data.bytes()) w.put(byte, 8);
  // 77 data bits, 8 check bits, 11 zeros, a 16-bit superframe number, 8 zeros and an 8-bit frame
  // number make 128 bits, exactly four 32-bit words.
  w.put(glonass_hamming(head.bytes()), 8).put(0, 11).put(trailer.superframe_number, 16).put(0, 8).put(trailer.frame_number, 8);
  std::vector<uint8_t> bytes = w.bytes();
  std::vector<uint32_t> words;
  // Each word takes four bytes, most significant first.
  for (int i = 0; i < 4; ++i) {
    words.push_back((uint32_t{bytes[4 * i]} << 24) | (uint32_t{bytes[4 * i + 1]} << 16) |
                    (uint32_t{bytes[4 * i + 2]} << 8) | bytes[4 * i + 3]);
  }
  return words;
}

BitWriter glonass_string_1(const GloString1& s) {
  BitWriter b;
  // 2 + 2 + 12 + 24 + 5 + 27 = 72 bits, the width glonass_words requires; each glonass_string_
  // function below also builds 72 bits.
  b.put(0, 2).put(s.p1, 2).put(s.t_k, 12).put_sign_magnitude(s.x_vel, 24);
  b.put_sign_magnitude(s.x_accel, 5).put_sign_magnitude(s.x, 27);
  return b;
}

BitWriter glonass_string_2(const GloString2& s) {
  BitWriter b;
  b.put(s.b_n, 3).put(s.p2, 1).put(s.t_b, 7).put(0, 5).put_sign_magnitude(s.y_vel, 24);
  b.put_sign_magnitude(s.y_accel, 5).put_sign_magnitude(s.y, 27);
  return b;
}

BitWriter glonass_string_3(const GloString3& s) {
  BitWriter b;
  b.put(s.p3, 1).put_sign_magnitude(s.gamma_n, 11).put(0, 1).put(s.p, 2).put(s.l_n, 1);
  b.put_sign_magnitude(s.z_vel, 24).put_sign_magnitude(s.z_accel, 5).put_sign_magnitude(s.z, 27);
  return b;
}

BitWriter glonass_string_4(const GloString4& s) {
  BitWriter b;
  b.put_sign_magnitude(s.tau_n, 22).put_sign_magnitude(s.delta_tau_n, 5).put(s.e_n, 5);
  b.put(0, 14).put(s.p4, 1).put(s.f_t, 4).put(0, 3).put(s.n_t, 11).put(s.n, 5).put(s.m, 2);
  return b;
}

BitWriter glonass_string_5(const GloString5& s) {
  BitWriter b;
  b.put(s.n_a, 11).put(s.tau_c, 32).put(0, 1).put(s.n_4, 5).put(s.tau_gps, 22).put(s.l_n, 1);
  return b;
}

}  // namespace ubxgen
