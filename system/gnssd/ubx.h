/*
 * Declares the decoded form of a UBX frame: ubx_t for the header and one nested class for each
 * handled payload, each a DecodedStruct built from a ByteStream together with its parent and root.
 * The constructors do all the reading, and the accessors return the stored fields as read, with no
 * scaling or unit change. NAV-SAT and RXM-RAWX keep their repeated blocks in vectors next to the
 * streams those blocks were decoded from. Enum fields are cast straight from the raw byte.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/gnssd/byte_stream.h"
#include "system/gnssd/decoded_struct.h"
#include "system/gnssd/pooled_blocks.h"

namespace gnssd {

// One complete UBX frame: header, then the payload of the six handled
// message kinds. The payload is read from exactly its declared length, so a
// short payload fails instead of running into the check bytes.
class ubx_t : public DecodedStruct {
 public:
  // Values as they come off the wire; with a uint8_t base any other byte is kept as it is.
  enum gnss_type_t : uint8_t {
    GNSS_TYPE_GPS = 0,
    GNSS_TYPE_SBAS = 1,
    GNSS_TYPE_GALILEO = 2,
    GNSS_TYPE_BEIDOU = 3,
    GNSS_TYPE_IMES = 4,
    GNSS_TYPE_QZSS = 5,
    GNSS_TYPE_GLONASS = 6,
  };

  // Declared ahead so ubx_t and the nested definitions below can refer to one another.
  class nav_pvt_t;
  class nav_sat_t;
  class nav_t;
  class rxm_sfrbx_t;
  class rxm_rawx_t;
  class measurement_t;
  class mon_hw_t;
  class mon_hw2_t;

  // Reads the whole frame during construction and throws when the sync bytes do not match.
  explicit ubx_t(ByteStream* io, DecodedStruct* parent = nullptr, ubx_t* root = nullptr);

  const std::string& magic() const { return magic_; }
  uint16_t msg_type() const { return msg_type_; }
  // Payload bytes only, with the header and the check bytes excluded.
  uint16_t length() const { return length_; }
  // Null for message types without a payload decoder.
  DecodedStruct* body() const { return body_.get(); }
  // The two check bytes after the payload, CK_A in the low byte; read on first use.
  uint16_t checksum();

 private:
  std::string magic_;
  uint16_t msg_type_;
  uint16_t length_;
  // Owns the payload stream that body_ reads from; declared first so it is destroyed after body_.
  std::unique_ptr<ByteStream> body_io_;
  std::unique_ptr<DecodedStruct> body_;
  // Caches the check bytes once checksum() has read them.
  bool checksum_read_ = false;
  uint16_t checksum_ = 0;
};

// The 92-byte NAV-PVT payload; every field is the raw integer from the frame.
class ubx_t::nav_pvt_t : public DecodedStruct {
 public:
  nav_pvt_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  uint32_t i_tow() const { return i_tow_; }
  uint16_t year() const { return year_; }
  uint8_t month() const { return month_; }
  uint8_t day() const { return day_; }
  uint8_t hour() const { return hour_; }
  uint8_t min() const { return min_; }
  uint8_t sec() const { return sec_; }
  uint8_t valid() const { return valid_; }
  uint32_t t_acc() const { return t_acc_; }
  int32_t nano() const { return nano_; }
  uint8_t fix_type() const { return fix_type_; }
  uint8_t flags() const { return flags_; }
  uint8_t flags2() const { return flags2_; }
  uint8_t num_sv() const { return num_sv_; }
  int32_t lon() const { return lon_; }
  int32_t lat() const { return lat_; }
  int32_t height() const { return height_; }
  int32_t h_msl() const { return h_msl_; }
  uint32_t h_acc() const { return h_acc_; }
  uint32_t v_acc() const { return v_acc_; }
  int32_t vel_n() const { return vel_n_; }
  int32_t vel_e() const { return vel_e_; }
  int32_t vel_d() const { return vel_d_; }
  int32_t g_speed() const { return g_speed_; }
  int32_t head_mot() const { return head_mot_; }
  uint32_t s_acc() const { return s_acc_; }
  uint32_t head_acc() const { return head_acc_; }
  uint16_t p_dop() const { return p_dop_; }
  uint8_t flags3() const { return flags3_; }
  const std::string& reserved1() const { return reserved1_; }
  int32_t head_veh() const { return head_veh_; }
  int16_t mag_dec() const { return mag_dec_; }
  uint16_t mag_acc() const { return mag_acc_; }

 private:
  uint32_t i_tow_;
  uint16_t year_;
  uint8_t month_, day_, hour_, min_, sec_, valid_;
  uint32_t t_acc_;
  int32_t nano_;
  uint8_t fix_type_, flags_, flags2_, num_sv_;
  int32_t lon_, lat_, height_, h_msl_;
  uint32_t h_acc_, v_acc_;
  int32_t vel_n_, vel_e_, vel_d_, g_speed_, head_mot_;
  uint32_t s_acc_, head_acc_;
  uint16_t p_dop_;
  uint8_t flags3_;
  // The five reserved bytes are kept raw as a string.
  std::string reserved1_;
  int32_t head_veh_;
  int16_t mag_dec_;
  uint16_t mag_acc_;
};

// One 12-byte satellite block of NAV-SAT.
class ubx_t::nav_t : public DecodedStruct, public PooledBlocks<ubx_t::nav_t> {
 public:
  nav_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  gnss_type_t gnss_id() const { return gnss_id_; }
  uint8_t sv_id() const { return sv_id_; }
  uint8_t cno() const { return cno_; }
  int8_t elev() const { return elev_; }
  int16_t azim() const { return azim_; }
  int16_t pr_res() const { return pr_res_; }
  uint32_t flags() const { return flags_; }

 private:
  gnss_type_t gnss_id_;
  uint8_t sv_id_, cno_;
  int8_t elev_;
  int16_t azim_, pr_res_;
  uint32_t flags_;
};

// The NAV-SAT payload: an 8-byte header followed by num_svs_ blocks of 12 bytes.
class ubx_t::nav_sat_t : public DecodedStruct {
 public:
  nav_sat_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  uint32_t itow() const { return itow_; }
  uint8_t version() const { return version_; }
  uint8_t num_svs() const { return num_svs_; }
  const std::string& reserved() const { return reserved_; }
  // Holds num_svs_ entries in frame order once construction has succeeded.
  const std::vector<std::unique_ptr<nav_t>>& svs() const { return svs_; }

 private:
  uint32_t itow_;
  uint8_t version_, num_svs_;
  std::string reserved_;
  // One stream per block; each nav_t points into this vector, which is declared before svs_ so it
  // is destroyed after the blocks that use it.
  std::vector<ByteStream> svs_io_;
  std::vector<std::unique_ptr<nav_t>> svs_;
};

// An RXM-SFRBX payload: a header followed by num_words_ raw 32-bit words of one navigation
// subframe.
class ubx_t::rxm_sfrbx_t : public DecodedStruct {
 public:
  rxm_sfrbx_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  gnss_type_t gnss_id() const { return gnss_id_; }
  uint8_t sv_id() const { return sv_id_; }
  const std::string& reserved1() const { return reserved1_; }
  uint8_t freq_id() const { return freq_id_; }
  uint8_t num_words() const { return num_words_; }
  const std::string& reserved2() const { return reserved2_; }
  uint8_t version() const { return version_; }
  const std::string& reserved3() const { return reserved3_; }
  // The words in frame order, as little-endian 32-bit values.
  const std::vector<uint32_t>& body() const { return body_; }

 private:
  gnss_type_t gnss_id_;
  uint8_t sv_id_;
  std::string reserved1_;
  uint8_t freq_id_, num_words_;
  std::string reserved2_;
  uint8_t version_;
  std::string reserved3_;
  std::vector<uint32_t> body_;
};

// One 32-byte measurement block of RXM-RAWX.
class ubx_t::measurement_t : public DecodedStruct, public PooledBlocks<ubx_t::measurement_t> {
 public:
  measurement_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  double pr_mes() const { return pr_mes_; }
  double cp_mes() const { return cp_mes_; }
  float do_mes() const { return do_mes_; }
  gnss_type_t gnss_id() const { return gnss_id_; }
  uint8_t sv_id() const { return sv_id_; }
  const std::string& reserved2() const { return reserved2_; }
  uint8_t freq_id() const { return freq_id_; }
  uint16_t lock_time() const { return lock_time_; }
  uint8_t cno() const { return cno_; }
  uint8_t pr_stdev() const { return pr_stdev_; }
  uint8_t cp_stdev() const { return cp_stdev_; }
  uint8_t do_stdev() const { return do_stdev_; }
  uint8_t trk_stat() const { return trk_stat_; }
  const std::string& reserved3() const { return reserved3_; }

 private:
  // Read as 8-byte little-endian doubles; do_mes_ is a 4-byte float.
  double pr_mes_, cp_mes_;
  float do_mes_;
  gnss_type_t gnss_id_;
  uint8_t sv_id_;
  std::string reserved2_;
  uint8_t freq_id_;
  uint16_t lock_time_;
  uint8_t cno_, pr_stdev_, cp_stdev_, do_stdev_, trk_stat_;
  std::string reserved3_;
};

// The RXM-RAWX payload: a 16-byte header followed by num_meas_ blocks of 32 bytes.
class ubx_t::rxm_rawx_t : public DecodedStruct {
 public:
  rxm_rawx_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  double rcv_tow() const { return rcv_tow_; }
  uint16_t week() const { return week_; }
  int8_t leap_s() const { return leap_s_; }
  uint8_t num_meas() const { return num_meas_; }
  uint8_t rec_stat() const { return rec_stat_; }
  const std::string& reserved1() const { return reserved1_; }
  const std::vector<std::unique_ptr<measurement_t>>& meas() const { return meas_; }

 private:
  double rcv_tow_;
  uint16_t week_;
  int8_t leap_s_;
  uint8_t num_meas_, rec_stat_;
  std::string reserved1_;
  // Stream storage for the measurement blocks, kept alive longer than meas_ for the same reason as
  // svs_io_.
  std::vector<ByteStream> meas_io_;
  std::vector<std::unique_ptr<measurement_t>> meas_;
};

// The 60-byte MON-HW payload.
class ubx_t::mon_hw_t : public DecodedStruct {
 public:
  enum antenna_status_t : uint8_t {
    ANTENNA_STATUS_INIT = 0,
    ANTENNA_STATUS_DONTKNOW = 1,
    ANTENNA_STATUS_OK = 2,
    ANTENNA_STATUS_SHORT = 3,
    ANTENNA_STATUS_OPEN = 4,
  };
  enum antenna_power_t : uint8_t {
    ANTENNA_POWER_FALSE = 0,
    ANTENNA_POWER_TRUE = 1,
    ANTENNA_POWER_DONTKNOW = 2,
  };

  mon_hw_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  uint32_t pin_sel() const { return pin_sel_; }
  uint32_t pin_bank() const { return pin_bank_; }
  uint32_t pin_dir() const { return pin_dir_; }
  uint32_t pin_val() const { return pin_val_; }
  uint16_t noise_per_ms() const { return noise_per_ms_; }
  uint16_t agc_cnt() const { return agc_cnt_; }
  antenna_status_t a_status() const { return a_status_; }
  antenna_power_t a_power() const { return a_power_; }
  uint8_t flags() const { return flags_; }
  const std::string& reserved1() const { return reserved1_; }
  uint32_t used_mask() const { return used_mask_; }
  // Seventeen raw bytes, kept as a string.
  const std::string& vp() const { return vp_; }
  uint8_t jam_ind() const { return jam_ind_; }
  const std::string& reserved2() const { return reserved2_; }
  uint32_t pin_irq() const { return pin_irq_; }
  uint32_t pull_h() const { return pull_h_; }
  uint32_t pull_l() const { return pull_l_; }

 private:
  uint32_t pin_sel_, pin_bank_, pin_dir_, pin_val_;
  uint16_t noise_per_ms_, agc_cnt_;
  antenna_status_t a_status_;
  antenna_power_t a_power_;
  uint8_t flags_;
  std::string reserved1_;
  uint32_t used_mask_;
  std::string vp_;
  uint8_t jam_ind_;
  std::string reserved2_;
  uint32_t pin_irq_, pull_h_, pull_l_;
};

// The 28-byte MON-HW2 payload.
class ubx_t::mon_hw2_t : public DecodedStruct {
 public:
  // A byte outside these values is stored unchanged in cfg_source_.
  enum config_source_t : uint8_t {
    CONFIG_SOURCE_FLASH = 102,
    CONFIG_SOURCE_OTP = 111,
    CONFIG_SOURCE_CONFIG_PINS = 112,
    CONFIG_SOURCE_ROM = 113,
  };

  mon_hw2_t(ByteStream* io, DecodedStruct* parent, ubx_t* root);

  int8_t ofs_i() const { return ofs_i_; }
  uint8_t mag_i() const { return mag_i_; }
  int8_t ofs_q() const { return ofs_q_; }
  uint8_t mag_q() const { return mag_q_; }
  config_source_t cfg_source() const { return cfg_source_; }
  const std::string& reserved1() const { return reserved1_; }
  uint32_t low_lev_cfg() const { return low_lev_cfg_; }
  const std::string& reserved2() const { return reserved2_; }
  uint32_t post_status() const { return post_status_; }
  const std::string& reserved3() const { return reserved3_; }

 private:
  int8_t ofs_i_;
  uint8_t mag_i_;
  int8_t ofs_q_;
  uint8_t mag_q_;
  config_source_t cfg_source_;
  std::string reserved1_;
  uint32_t low_lev_cfg_;
  std::string reserved2_;
  uint32_t post_status_;
  std::string reserved3_;
};

}  // namespace gnssd
