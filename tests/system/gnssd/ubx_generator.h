#pragma once

// Builds synthetic UBX byte streams for the tests: frames with their
// Fletcher check bytes, payloads from field values, GPS subframes packed
// into receiver words and GLONASS strings.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ubxgen {

// Little-endian byte writer.
class ByteWriter {
 public:
  ByteWriter& u1(uint8_t v);
  ByteWriter& s1(int8_t v) { return u1(static_cast<uint8_t>(v)); }
  ByteWriter& u2(uint16_t v);
  ByteWriter& s2(int16_t v) { return u2(static_cast<uint16_t>(v)); }
  ByteWriter& u4(uint32_t v);
  ByteWriter& s4(int32_t v) { return u4(static_cast<uint32_t>(v)); }
  ByteWriter& f4(float v);
  ByteWriter& f8(double v);
  ByteWriter& zeros(size_t n) { bytes_.append(n, '\0'); return *this; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Most-significant-bit-first bit writer.
class BitWriter {
 public:
  BitWriter& put(uint64_t value, int bits);
  // Two's complement in `bits` bits.
  BitWriter& put_signed(int64_t value, int bits);
  // A sign bit followed by a (bits - 1)-bit magnitude.
  BitWriter& put_sign_magnitude(int64_t value, int bits);
  size_t bit_count() const { return bit_count_; }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bit_count_ = 0;
};

// Fletcher check bytes over class, id, length and payload.
std::array<uint8_t, 2> checksum(const std::string& frame_without_check);
std::string frame(uint8_t cls, uint8_t id, const std::string& payload);
// A frame whose length field says declared_length whatever the payload holds.
std::string frame_with_length(uint8_t cls, uint8_t id, uint16_t declared_length,
                              const std::string& payload);

struct NavPvt {
  uint32_t i_tow = 0;
  uint16_t year = 2024;
  uint8_t month = 1, day = 1, hour = 0, min = 0, sec = 0, valid = 0x07;
  uint32_t t_acc = 0;
  int32_t nano = 0;
  uint8_t fix_type = 3, flags = 1, flags2 = 0, num_sv = 0;
  int32_t lon = 0, lat = 0, height = 0, h_msl = 0;
  uint32_t h_acc = 0, v_acc = 0;
  int32_t vel_n = 0, vel_e = 0, vel_d = 0, g_speed = 0, head_mot = 0;
  uint32_t s_acc = 0, head_acc = 0;
  uint16_t p_dop = 0;
  uint8_t flags3 = 0;
  int32_t head_veh = 0;
  int16_t mag_dec = 0;
  uint16_t mag_acc = 0;
};
std::string nav_pvt_payload(const NavPvt& m);
// A fix with every field set to a distinct, plausible value, and a whole
// NAV-PVT frame.
NavPvt sample_nav_pvt();
std::string nav_pvt_frame(const NavPvt& m);

struct SatBlock {
  uint8_t gnss_id = 0, sv_id = 0, cno = 0;
  int8_t elev = 0;
  int16_t azim = 0, pr_res = 0;
  uint32_t flags = 0;
};
std::string nav_sat_payload(uint32_t itow, const std::vector<SatBlock>& svs);

struct RawxMeasurement {
  double pr_mes = 0, cp_mes = 0;
  float do_mes = 0;
  uint8_t gnss_id = 0, sv_id = 0, freq_id = 0;
  uint16_t lock_time = 0;
  uint8_t cno = 0, pr_stdev = 0, cp_stdev = 0, do_stdev = 0, trk_stat = 0;
};
struct Rawx {
  double rcv_tow = 0;
  uint16_t week = 0;
  int8_t leap_s = 0;
  uint8_t rec_stat = 0;
  std::vector<RawxMeasurement> meas;
};
std::string rxm_rawx_payload(const Rawx& m);

struct MonHw {
  uint16_t noise_per_ms = 0, agc_cnt = 0;
  uint8_t a_status = 0, a_power = 0, flags = 0, jam_ind = 0;
  uint32_t used_mask = 0;
};
std::string mon_hw_payload(const MonHw& m);

struct MonHw2 {
  int8_t ofs_i = 0;
  uint8_t mag_i = 0;
  int8_t ofs_q = 0;
  uint8_t mag_q = 0, cfg_source = 0;
  uint32_t low_lev_cfg = 0, post_status = 0;
};
std::string mon_hw2_payload(const MonHw2& m);

std::string rxm_sfrbx_payload(uint8_t gnss_id, uint8_t sv_id, uint8_t freq_id,
                              const std::vector<uint32_t>& words);

// GPS subframes: field values as broadcast (scaled integers).
struct GpsSubframe1 {
  uint32_t tow_count = 0;
  uint16_t week_no = 0;
  uint8_t sv_health = 0;
  int8_t t_gd = 0;
  uint8_t iodc_lsb = 0;
  uint16_t t_oc = 0;
  int8_t af_2 = 0;
  int16_t af_1 = 0;
  int32_t af_0 = 0;  // 22 bits
};
struct GpsSubframe2 {
  uint32_t tow_count = 0;
  uint8_t iode = 0;
  int16_t c_rs = 0, delta_n = 0;
  int32_t m_0 = 0;
  int16_t c_uc = 0;
  uint32_t e = 0;
  int16_t c_us = 0;
  uint32_t sqrt_a = 0;
  uint16_t t_oe = 0;
};
struct GpsSubframe3 {
  uint32_t tow_count = 0;
  int16_t c_ic = 0;
  int32_t omega_0 = 0;
  int16_t c_is = 0;
  int32_t i_0 = 0;
  int16_t c_rc = 0;
  int32_t omega = 0;
  int32_t omega_dot = 0;  // 24 bits
  uint8_t iode = 0;
  int16_t idot = 0;  // 14 bits
};
// 240 data bits of a subframe with the given id (body bits after the HOW).
std::vector<uint8_t> gps_subframe(uint32_t tow_count, int subframe_id, const BitWriter& body,
                                  uint8_t preamble = 0x8B);
std::vector<uint8_t> gps_subframe_1(const GpsSubframe1& s);
std::vector<uint8_t> gps_subframe_2(const GpsSubframe2& s);
std::vector<uint8_t> gps_subframe_3(const GpsSubframe3& s);
// Ten receiver words: 24 data bits each in bits 29 to 6, parity below.
std::vector<uint32_t> gps_words(const std::vector<uint8_t>& subframe);

// GLONASS strings: fields as broadcast.
struct GloString1 {
  uint8_t p1 = 0;
  uint16_t t_k = 0;
  int32_t x_vel = 0, x_accel = 0, x = 0;
};
struct GloString2 {
  uint8_t b_n = 0, p2 = 0, t_b = 0;
  int32_t y_vel = 0, y_accel = 0, y = 0;
};
struct GloString3 {
  uint8_t p3 = 0;
  int32_t gamma_n = 0;
  uint8_t p = 0, l_n = 0;
  int32_t z_vel = 0, z_accel = 0, z = 0;
};
struct GloString4 {
  int32_t tau_n = 0, delta_tau_n = 0;
  uint8_t e_n = 0, p4 = 0, f_t = 0;
  uint16_t n_t = 0;
  uint8_t n = 0, m = 0;
};
struct GloString5 {
  uint16_t n_a = 0;
  uint32_t tau_c = 0;
  uint8_t n_4 = 0;
  uint32_t tau_gps = 0;
  uint8_t l_n = 0;
};
struct GloTrailer {
  uint16_t superframe_number = 0;
  uint8_t frame_number = 0;
  bool idle_chip = false;
};
// A whole string: idle chip, number, the 72 data bits, hamming code and the
// receiver's trailer, as four receiver words.
std::vector<uint32_t> glonass_words(int string_number, const BitWriter& data,
                                    const GloTrailer& trailer);
BitWriter glonass_string_1(const GloString1& s);
BitWriter glonass_string_2(const GloString2& s);
BitWriter glonass_string_3(const GloString3& s);
BitWriter glonass_string_4(const GloString4& s);
BitWriter glonass_string_5(const GloString5& s);

}  // namespace ubxgen
