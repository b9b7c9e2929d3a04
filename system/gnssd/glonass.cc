/*
 * Decodes one GLONASS navigation string from a ByteStream. Every field is read in order with the
 * bit reader, and each read continues at the bit where the last one stopped, so the order of reads
 * is the layout. The string number chooses which nested class reads the 72 data bits between the
 * header and the trailer. The 1 + 4 + 72 + 8 + 11 + 16 + 8 + 8 bits read add up to 128, or 16
 * bytes. A stream that ends early throws EndOfStreamError from the reader that hits the end.
 */
#include "system/gnssd/glonass.h"

namespace gnssd {

glonass_t::glonass_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  // A null root makes the base class point the root at this object, so the cast gives the
  // top-level string for both the top level and its children.
  glonass_t* top = static_cast<glonass_t*>(_root());
  idle_chip_ = io->read_bits_int_be(1);
  string_number_ = io->read_bits_int_be(4);
  switch (string_number_) {
    case 1: data_ = std::make_unique<string_1_t>(io, this, top); break;
    case 2: data_ = std::make_unique<string_2_t>(io, this, top); break;
    case 3: data_ = std::make_unique<string_3_t>(io, this, top); break;
    case 4: data_ = std::make_unique<string_4_t>(io, this, top); break;
    case 5: data_ = std::make_unique<string_5_t>(io, this, top); break;
    // String numbers 0 and 6 to 15 all take the raw 72-bit layout.
    default: data_ = std::make_unique<string_non_immediate_t>(io, this, top); break;
  }
  // The trailer is read only after the chosen data class has consumed its 72 bits.
  hamming_code_ = io->read_bits_int_be(8);
  pad_1_ = io->read_bits_int_be(11);
  superframe_number_ = io->read_bits_int_be(16);
  pad_2_ = io->read_bits_int_be(8);
  frame_number_ = io->read_bits_int_be(8);
}

glonass_t::string_1_t::string_1_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  not_used_ = io->read_bits_int_be(2);
  p1_ = io->read_bits_int_be(2);
  t_k_ = io->read_bits_int_be(12);
  // Each signed field spends 1 bit on the sign and the rest on the magnitude, so this one has 23
  // magnitude bits.
  x_vel_.read(io, 24);
  x_accel_.read(io, 5);
  x_.read(io, 27);
}

glonass_t::string_2_t::string_2_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  // This layout reads 3 + 1 + 7 + 5 + 24 + 5 + 27 = 72 bits, as every data layout here must.
  b_n_ = io->read_bits_int_be(3);
  p2_ = io->read_bits_int_be(1);
  t_b_ = io->read_bits_int_be(7);
  not_used_ = io->read_bits_int_be(5);
  y_vel_.read(io, 24);
  y_accel_.read(io, 5);
  y_.read(io, 27);
}

glonass_t::string_3_t::string_3_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  p3_ = io->read_bits_int_be(1);
  gamma_n_.read(io, 11);
  not_used_ = io->read_bits_int_be(1);
  p_ = io->read_bits_int_be(2);
  l_n_ = io->read_bits_int_be(1);
  z_vel_.read(io, 24);
  z_accel_.read(io, 5);
  z_.read(io, 27);
}

glonass_t::string_4_t::string_4_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  // Here the 72 bits are 22 + 5 + 5 + 14 + 1 + 4 + 3 + 11 + 5 + 2.
  tau_n_.read(io, 22);
  delta_tau_n_.read(io, 5);
  e_n_ = io->read_bits_int_be(5);
  not_used_1_ = io->read_bits_int_be(14);
  p4_ = io->read_bits_int_be(1);
  f_t_ = io->read_bits_int_be(4);
  not_used_2_ = io->read_bits_int_be(3);
  n_t_ = io->read_bits_int_be(11);
  n_ = io->read_bits_int_be(5);
  m_ = io->read_bits_int_be(2);
}

glonass_t::string_5_t::string_5_t(ByteStream* io, DecodedStruct* parent, glonass_t* root)
    : DecodedStruct(io, parent, root) {
  n_a_ = io->read_bits_int_be(11);
  // A 32-bit field is read whole, because the bit reader accepts up to 64 bits per call.
  tau_c_ = io->read_bits_int_be(32);
  not_used_ = io->read_bits_int_be(1);
  n_4_ = io->read_bits_int_be(5);
  tau_gps_ = io->read_bits_int_be(22);
  l_n_ = io->read_bits_int_be(1);
}

glonass_t::string_non_immediate_t::string_non_immediate_t(ByteStream* io, DecodedStruct* parent,
                                                          glonass_t* root)
    : DecodedStruct(io, parent, root) {
  // Both fields are kept as read, 64 bits and then the last 8.
  data_1_ = io->read_bits_int_be(64);
  data_2_ = io->read_bits_int_be(8);
}

}  // namespace gnssd
