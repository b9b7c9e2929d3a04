/*
 * Declares the sign-magnitude field type and the GLONASS string decoder with its six nested
 * layouts for the 72 data bits. Each class decodes completely in its constructor and then only
 * exposes the values it read. The top-level string owns the one nested object that its string
 * number selected. Every nested object keeps pointers to the top-level string and the stream, and
 * does not own them.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "system/gnssd/byte_stream.h"
#include "system/gnssd/decoded_struct.h"

namespace gnssd {

// A sign bit followed by a magnitude, as GLONASS strings carry signed values.
class SignMagnitude {
 public:
  // The sign bit is read first, then bits - 1 magnitude bits, so bits must be at least 2: a width
  // of 1 would ask the reader for 0 bits, and the reader throws invalid_argument for that.
  void read(ByteStream* io, int bits) {
    sign_ = io->read_bits_int_be(1);
    value_ = io->read_bits_int_be(bits - 1);
  }
  bool sign() const { return sign_; }
  uint64_t value() const { return value_; }
  // A 5-bit field 10011 gives sign true, magnitude 3 and signed value -3, and a set sign with
  // magnitude 0 gives 0.
  int64_t signed_value() const {
    return sign_ ? -static_cast<int64_t>(value_) : static_cast<int64_t>(value_);
  }

 private:
  // Both members stay false and 0 until read is called.
  bool sign_ = false;
  uint64_t value_ = 0;
};

// One 128-bit GLONASS navigation string as the receiver delivers it. The
// 72 data bits start right after the string number, in the middle of a byte.
class glonass_t : public DecodedStruct {
 public:
  // The nested layouts are declared here and defined after glonass_t, one per immediate string
  // plus one for all other string numbers.
  class string_1_t;
  class string_2_t;
  class string_3_t;
  class string_4_t;
  class string_5_t;
  class string_non_immediate_t;

  // The constructor performs the whole decode and needs 16 more bytes in io; nested objects pass
  // the top-level string as root.
  explicit glonass_t(ByteStream* io, DecodedStruct* parent = nullptr, glonass_t* root = nullptr);

  bool idle_chip() const { return idle_chip_; }
  // The value comes from 4 bits, so it is 0 to 15.
  uint64_t string_number() const { return string_number_; }
  // The dynamic type follows string_number: string_N_t for 1 to 5 and string_non_immediate_t
  // otherwise, so callers pick the cast by that number. The object lives as long as this string.
  DecodedStruct* data() const { return data_.get(); }
  uint64_t hamming_code() const { return hamming_code_; }
  uint64_t pad_1() const { return pad_1_; }
  uint64_t superframe_number() const { return superframe_number_; }
  uint64_t pad_2() const { return pad_2_; }
  uint64_t frame_number() const { return frame_number_; }

 private:
  bool idle_chip_;
  uint64_t string_number_;
  std::unique_ptr<DecodedStruct> data_;
  // These are filled in the order of the constructor's reads.
  uint64_t hamming_code_, pad_1_, superframe_number_, pad_2_, frame_number_;
};

// Layout of string 1: 2 + 2 + 12 bits, then signed fields of 24, 5 and 27 bits.
class glonass_t::string_1_t : public DecodedStruct {
 public:
  string_1_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  uint64_t not_used() const { return not_used_; }
  uint64_t p1() const { return p1_; }
  uint64_t t_k() const { return t_k_; }
  // Each signed field has three accessors: its sign bit, its magnitude, and the two combined.
  bool x_vel_sign() const { return x_vel_.sign(); }
  uint64_t x_vel_value() const { return x_vel_.value(); }
  int64_t x_vel() const { return x_vel_.signed_value(); }
  bool x_accel_sign() const { return x_accel_.sign(); }
  uint64_t x_accel_value() const { return x_accel_.value(); }
  int64_t x_accel() const { return x_accel_.signed_value(); }
  bool x_sign() const { return x_.sign(); }
  uint64_t x_value() const { return x_.value(); }
  int64_t x() const { return x_.signed_value(); }

 private:
  uint64_t not_used_, p1_, t_k_;
  SignMagnitude x_vel_, x_accel_, x_;
};

// Layout of string 2, with a 3-bit b_n first.
class glonass_t::string_2_t : public DecodedStruct {
 public:
  string_2_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  uint64_t b_n() const { return b_n_; }
  // The 1-bit fields read as 0 or 1 are kept as bool.
  bool p2() const { return p2_; }
  uint64_t t_b() const { return t_b_; }
  uint64_t not_used() const { return not_used_; }
  bool y_vel_sign() const { return y_vel_.sign(); }
  uint64_t y_vel_value() const { return y_vel_.value(); }
  int64_t y_vel() const { return y_vel_.signed_value(); }
  bool y_accel_sign() const { return y_accel_.sign(); }
  uint64_t y_accel_value() const { return y_accel_.value(); }
  int64_t y_accel() const { return y_accel_.signed_value(); }
  bool y_sign() const { return y_.sign(); }
  uint64_t y_value() const { return y_.value(); }
  int64_t y() const { return y_.signed_value(); }

 private:
  uint64_t b_n_;
  bool p2_;
  uint64_t t_b_, not_used_;
  SignMagnitude y_vel_, y_accel_, y_;
};

// Layout of string 3, with an 11-bit signed gamma_n near its start.
class glonass_t::string_3_t : public DecodedStruct {
 public:
  string_3_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  bool p3() const { return p3_; }
  bool gamma_n_sign() const { return gamma_n_.sign(); }
  uint64_t gamma_n_value() const { return gamma_n_.value(); }
  int64_t gamma_n() const { return gamma_n_.signed_value(); }
  // Here not_used is a single bit and is kept as bool.
  bool not_used() const { return not_used_; }
  uint64_t p() const { return p_; }
  bool l_n() const { return l_n_; }
  bool z_vel_sign() const { return z_vel_.sign(); }
  uint64_t z_vel_value() const { return z_vel_.value(); }
  int64_t z_vel() const { return z_vel_.signed_value(); }
  bool z_accel_sign() const { return z_accel_.sign(); }
  uint64_t z_accel_value() const { return z_accel_.value(); }
  int64_t z_accel() const { return z_accel_.signed_value(); }
  bool z_sign() const { return z_.sign(); }
  uint64_t z_value() const { return z_.value(); }
  int64_t z() const { return z_.signed_value(); }

 private:
  bool p3_;
  SignMagnitude gamma_n_;
  bool not_used_;
  uint64_t p_;
  bool l_n_;
  SignMagnitude z_vel_, z_accel_, z_;
};

// Layout of string 4: two signed fields of 22 and 5 bits, followed by eight unsigned fields.
class glonass_t::string_4_t : public DecodedStruct {
 public:
  string_4_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  bool tau_n_sign() const { return tau_n_.sign(); }
  uint64_t tau_n_value() const { return tau_n_.value(); }
  int64_t tau_n() const { return tau_n_.signed_value(); }
  bool delta_tau_n_sign() const { return delta_tau_n_.sign(); }
  uint64_t delta_tau_n_value() const { return delta_tau_n_.value(); }
  int64_t delta_tau_n() const { return delta_tau_n_.signed_value(); }
  uint64_t e_n() const { return e_n_; }
  uint64_t not_used_1() const { return not_used_1_; }
  bool p4() const { return p4_; }
  // f_t comes from 4 bits, so it is 0 to 15.
  uint64_t f_t() const { return f_t_; }
  uint64_t not_used_2() const { return not_used_2_; }
  uint64_t n_t() const { return n_t_; }
  // n comes from 5 bits, so it is 0 to 31.
  uint64_t n() const { return n_; }
  uint64_t m() const { return m_; }

 private:
  SignMagnitude tau_n_, delta_tau_n_;
  uint64_t e_n_, not_used_1_;
  bool p4_;
  uint64_t f_t_, not_used_2_, n_t_, n_, m_;
};

// Layout of string 5, which has no signed fields.
class glonass_t::string_5_t : public DecodedStruct {
 public:
  string_5_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  uint64_t n_a() const { return n_a_; }
  // tau_c is the full 32 bits as read, without sign handling.
  uint64_t tau_c() const { return tau_c_; }
  bool not_used() const { return not_used_; }
  uint64_t n_4() const { return n_4_; }
  uint64_t tau_gps() const { return tau_gps_; }
  bool l_n() const { return l_n_; }

 private:
  uint64_t n_a_, tau_c_;
  bool not_used_;
  uint64_t n_4_, tau_gps_;
  bool l_n_;
};

// Layout for every other string number: the 72 data bits kept raw.
class glonass_t::string_non_immediate_t : public DecodedStruct {
 public:
  string_non_immediate_t(ByteStream* io, DecodedStruct* parent, glonass_t* root);
  // data_1 holds the first 64 bits and data_2 the last 8.
  uint64_t data_1() const { return data_1_; }
  uint64_t data_2() const { return data_2_; }

 private:
  uint64_t data_1_, data_2_;
};

}  // namespace gnssd
