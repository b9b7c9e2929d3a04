/*
 * Declares the decoded subframe tree: gps_t owns one telemetry part, one handover part and at most
 * one body, and each nested class holds the fields its constructor reads from the shared stream.
 * Getters return stored values, while the signed values sent as sign and magnitude are joined by
 * non-const accessors that cache their result on the first call. Nested objects are owned through
 * unique_ptr, so pointers handed out stay valid only while the owning gps_t lives.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "system/gnssd/byte_stream.h"
#include "system/gnssd/decoded_struct.h"

namespace gnssd {

// One GPS L1 C/A navigation subframe: 240 data bits, most significant first.
class gps_t : public DecodedStruct {
 public:
  class tlm_t;
  class how_t;
  class subframe_1_t;
  class subframe_2_t;
  class subframe_3_t;
  class subframe_4_t;

  // A top-level decode passes only the stream; parent and root default to null.
  explicit gps_t(ByteStream* io, DecodedStruct* parent = nullptr, gps_t* root = nullptr);

  tlm_t* tlm() const { return tlm_.get(); }
  how_t* how() const { return how_.get(); }
  // Null for subframe ids other than 1 to 4.
  DecodedStruct* body() const { return body_.get(); }

 private:
  std::unique_ptr<tlm_t> tlm_;
  std::unique_ptr<how_t> how_;
  // Held as the base type, so callers pick the concrete class from how()->subframe_id() before
  // casting.
  std::unique_ptr<DecodedStruct> body_;
};

class gps_t::tlm_t : public DecodedStruct {
 public:
  tlm_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  // One byte, checked against the fixed preamble when constructed.
  const std::string& preamble() const { return preamble_; }
  uint64_t tlm() const { return tlm_; }
  bool integrity_status() const { return integrity_status_; }
  bool reserved() const { return reserved_; }

 private:
  std::string preamble_;
  uint64_t tlm_;
  // Each single-bit field is stored as bool, so a set bit reads as true.
  bool integrity_status_, reserved_;
};

class gps_t::how_t : public DecodedStruct {
 public:
  how_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  uint64_t tow_count() const { return tow_count_; }
  bool alert() const { return alert_; }
  bool anti_spoof() const { return anti_spoof_; }
  // From a 3-bit read, so 0 to 7.
  uint64_t subframe_id() const { return subframe_id_; }
  uint64_t reserved() const { return reserved_; }

 private:
  uint64_t tow_count_;
  bool alert_, anti_spoof_;
  uint64_t subframe_id_, reserved_;
};

class gps_t::subframe_1_t : public DecodedStruct {
 public:
  subframe_1_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  uint64_t week_no() const { return week_no_; }
  uint64_t code() const { return code_; }
  uint64_t sv_accuracy() const { return sv_accuracy_; }
  uint64_t sv_health() const { return sv_health_; }
  uint64_t iodc_msb() const { return iodc_msb_; }
  bool l2_p_data_flag() const { return l2_p_data_flag_; }
  uint64_t reserved1() const { return reserved1_; }
  uint64_t reserved2() const { return reserved2_; }
  uint64_t reserved3() const { return reserved3_; }
  uint64_t reserved4() const { return reserved4_; }
  int64_t t_gd() const { return t_gd_; }
  uint64_t iodc_lsb() const { return iodc_lsb_; }
  uint64_t t_oc() const { return t_oc_; }
  int64_t af_2() const { return af_2_; }
  int64_t af_1() const { return af_1_; }
  bool af_0_sign() const { return af_0_sign_; }
  // Only the 21 magnitude bits; the sign is in af_0_sign and af_0() joins the two.
  uint64_t af_0_value() const { return af_0_value_; }
  uint64_t reserved5() const { return reserved5_; }
  // af_0 as one 22-bit two's-complement value.
  int32_t af_0();

 private:
  uint64_t week_no_, code_, sv_accuracy_, sv_health_, iodc_msb_;
  bool l2_p_data_flag_;
  uint64_t reserved1_, reserved2_, reserved3_, reserved4_;
  int64_t t_gd_;
  uint64_t iodc_lsb_, t_oc_;
  int64_t af_2_, af_1_;
  bool af_0_sign_;
  uint64_t af_0_value_, reserved5_;
  // Cache for af_0(): false until the first call computes af_0_.
  bool af_0_done_ = false;
  int32_t af_0_ = 0;
};

class gps_t::subframe_2_t : public DecodedStruct {
 public:
  subframe_2_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  uint64_t iode() const { return iode_; }
  int64_t c_rs() const { return c_rs_; }
  int64_t delta_n() const { return delta_n_; }
  int64_t m_0() const { return m_0_; }
  int64_t c_uc() const { return c_uc_; }
  // e and sqrt_a are unsigned 32-bit reads, unlike the signed orbit terms around them.
  uint64_t e() const { return e_; }
  int64_t c_us() const { return c_us_; }
  uint64_t sqrt_a() const { return sqrt_a_; }
  uint64_t t_oe() const { return t_oe_; }
  bool fit_interval_flag() const { return fit_interval_flag_; }
  uint64_t aoda() const { return aoda_; }
  uint64_t reserved() const { return reserved_; }

 private:
  uint64_t iode_;
  int64_t c_rs_, delta_n_, m_0_, c_uc_;
  uint64_t e_;
  int64_t c_us_;
  uint64_t sqrt_a_, t_oe_;
  bool fit_interval_flag_;
  uint64_t aoda_, reserved_;
};

class gps_t::subframe_3_t : public DecodedStruct {
 public:
  subframe_3_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  int64_t c_ic() const { return c_ic_; }
  int64_t omega_0() const { return omega_0_; }
  int64_t c_is() const { return c_is_; }
  int64_t i_0() const { return i_0_; }
  int64_t c_rc() const { return c_rc_; }
  int64_t omega() const { return omega_; }
  bool omega_dot_sign() const { return omega_dot_sign_; }
  // Magnitude bits only, 23 of them; omega_dot() adds the sign from omega_dot_sign.
  uint64_t omega_dot_value() const { return omega_dot_value_; }
  uint64_t iode() const { return iode_; }
  bool idot_sign() const { return idot_sign_; }
  uint64_t idot_value() const { return idot_value_; }
  uint64_t reserved() const { return reserved_; }
  // The split fields as one 24-bit and one 14-bit two's-complement value.
  int32_t omega_dot();
  // Same caching as omega_dot, over idot_sign and the 13 bits of idot_value.
  int32_t idot();

 private:
  int64_t c_ic_, omega_0_, c_is_, i_0_, c_rc_, omega_;
  bool omega_dot_sign_;
  uint64_t omega_dot_value_, iode_;
  bool idot_sign_;
  uint64_t idot_value_, reserved_;
  // One done flag per joined value, so each accessor computes at most once per object.
  bool omega_dot_done_ = false, idot_done_ = false;
  int32_t omega_dot_ = 0, idot_ = 0;
};

class gps_t::subframe_4_t : public DecodedStruct {
 public:
  class ionosphere_data_t;

  subframe_4_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  uint64_t data_id() const { return data_id_; }
  uint64_t page_id() const { return page_id_; }
  // Present on page id 56 only.
  ionosphere_data_t* body() const { return body_.get(); }

 private:
  uint64_t data_id_, page_id_;
  // Owned here; the pointer from body() dies with this subframe_4_t.
  std::unique_ptr<ionosphere_data_t> body_;
};

class gps_t::subframe_4_t::ionosphere_data_t : public DecodedStruct {
 public:
  ionosphere_data_t(ByteStream* io, DecodedStruct* parent, gps_t* root);
  int64_t a0() const { return a0_; }
  int64_t a1() const { return a1_; }
  int64_t a2() const { return a2_; }
  int64_t a3() const { return a3_; }
  int64_t b0() const { return b0_; }
  int64_t b1() const { return b1_; }
  int64_t b2() const { return b2_; }
  int64_t b3() const { return b3_; }

 private:
  // Eight signed 8-bit reads, the 64 bits following the page id.
  int64_t a0_, a1_, a2_, a3_, b0_, b1_, b2_, b3_;
};

}  // namespace gnssd
