/*
 * Decodes one GPS navigation subframe from a big-endian bit stream into a tree of nested objects.
 * The gps_t constructor reads the telemetry part and the handover part first, because the
 * handover's 3-bit subframe id picks which of four body types reads the rest. Each constructor
 * reads its fields strictly in wire order, so reordering two reads would shift every later field.
 * Fields sent as a separate sign bit and magnitude are joined on the first call of their accessor
 * and then cached.
 */
#include "system/gnssd/gps.h"

namespace gnssd {

namespace {

// Joins a sign bit and the magnitude bits below it into one
// two's-complement value of 1 + value_bits bits.
int32_t join_twos_complement(bool sign, uint64_t value, int value_bits) {
  // Example with value_bits 21: sign set and value 2097151 (all 21 bits set) gives 2097151 -
  // 2097152 = -1; sign set and value 0 gives -2097152, the lowest value; sign clear returns value
  // unchanged.
  int64_t v = static_cast<int64_t>(value);
  return static_cast<int32_t>(sign ? v - (int64_t{1} << value_bits) : v);
}

}  // namespace

// The parts must be built in this order, since the subframe id is only reached after tlm has
// consumed its 24 bits.
gps_t::gps_t(ByteStream* io, DecodedStruct* parent, gps_t* root) : DecodedStruct(io, parent, root) {
  gps_t* top = static_cast<gps_t*>(_root());
  tlm_ = std::make_unique<tlm_t>(io, this, top);
  how_ = std::make_unique<how_t>(io, this, top);
  // A 3-bit id can be 0 to 7; ids 0 and 5 to 7 match no case, so body_ stays null and the
  // remaining bits stay unread.
  switch (how_->subframe_id()) {
    case 1: body_ = std::make_unique<subframe_1_t>(io, this, top); break;
    case 2: body_ = std::make_unique<subframe_2_t>(io, this, top); break;
    case 3: body_ = std::make_unique<subframe_3_t>(io, this, top); break;
    case 4: body_ = std::make_unique<subframe_4_t>(io, this, top); break;
    default: break;
  }
}

gps_t::tlm_t::tlm_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  preamble_ = io->read_bytes(1);
  // The first byte must equal the fixed preamble byte, otherwise construction throws.
  if (preamble_ != "\x8b") throw ValidationNotEqualError("/types/tlm/seq/0");
  // With the preamble these reads take 8 + 14 + 1 + 1 = 24 bits, one word's data.
  tlm_ = io->read_bits_int_be(14);
  integrity_status_ = io->read_bits_int_be(1);
  reserved_ = io->read_bits_int_be(1);
}

gps_t::how_t::how_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  // 17 + 1 + 1 + 3 + 2 = 24 bits, the second word.
  tow_count_ = io->read_bits_int_be(17);
  alert_ = io->read_bits_int_be(1);
  anti_spoof_ = io->read_bits_int_be(1);
  subframe_id_ = io->read_bits_int_be(3);
  reserved_ = io->read_bits_int_be(2);
}

gps_t::subframe_1_t::subframe_1_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  // The reads below total 192 bits, the eight remaining words; af_0 arrives as a sign bit and 21
  // magnitude bits.
  week_no_ = io->read_bits_int_be(10);
  code_ = io->read_bits_int_be(2);
  sv_accuracy_ = io->read_bits_int_be(4);
  sv_health_ = io->read_bits_int_be(6);
  iodc_msb_ = io->read_bits_int_be(2);
  l2_p_data_flag_ = io->read_bits_int_be(1);
  reserved1_ = io->read_bits_int_be(23);
  reserved2_ = io->read_bits_int_be(24);
  reserved3_ = io->read_bits_int_be(24);
  reserved4_ = io->read_bits_int_be(16);
  t_gd_ = io->read_bits_int_be_signed(8);
  iodc_lsb_ = io->read_bits_int_be(8);
  t_oc_ = io->read_bits_int_be(16);
  af_2_ = io->read_bits_int_be_signed(8);
  af_1_ = io->read_bits_int_be_signed(16);
  af_0_sign_ = io->read_bits_int_be(1);
  af_0_value_ = io->read_bits_int_be(21);
  reserved5_ = io->read_bits_int_be(2);
}

int32_t gps_t::subframe_1_t::af_0() {
  if (!af_0_done_) {
    // Computed once; later calls return the cached af_0_.
    af_0_ = join_twos_complement(af_0_sign_, af_0_value_, 21);
    af_0_done_ = true;
  }
  return af_0_;
}

gps_t::subframe_2_t::subframe_2_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  iode_ = io->read_bits_int_be(8);
  c_rs_ = io->read_bits_int_be_signed(16);
  delta_n_ = io->read_bits_int_be_signed(16);
  m_0_ = io->read_bits_int_be_signed(32);
  c_uc_ = io->read_bits_int_be_signed(16);
  e_ = io->read_bits_int_be(32);
  c_us_ = io->read_bits_int_be_signed(16);
  sqrt_a_ = io->read_bits_int_be(32);
  t_oe_ = io->read_bits_int_be(16);
  fit_interval_flag_ = io->read_bits_int_be(1);
  aoda_ = io->read_bits_int_be(5);
  reserved_ = io->read_bits_int_be(2);
}

gps_t::subframe_3_t::subframe_3_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  c_ic_ = io->read_bits_int_be_signed(16);
  omega_0_ = io->read_bits_int_be_signed(32);
  c_is_ = io->read_bits_int_be_signed(16);
  i_0_ = io->read_bits_int_be_signed(32);
  c_rc_ = io->read_bits_int_be_signed(16);
  omega_ = io->read_bits_int_be_signed(32);
  omega_dot_sign_ = io->read_bits_int_be(1);
  // omega_dot and idot arrive as a sign bit plus 23 and 13 magnitude bits; the accessors below
  // join them.
  omega_dot_value_ = io->read_bits_int_be(23);
  iode_ = io->read_bits_int_be(8);
  idot_sign_ = io->read_bits_int_be(1);
  idot_value_ = io->read_bits_int_be(13);
  reserved_ = io->read_bits_int_be(2);
}

int32_t gps_t::subframe_3_t::omega_dot() {
  if (!omega_dot_done_) {
    omega_dot_ = join_twos_complement(omega_dot_sign_, omega_dot_value_, 23);
    omega_dot_done_ = true;
  }
  return omega_dot_;
}

int32_t gps_t::subframe_3_t::idot() {
  if (!idot_done_) {
    idot_ = join_twos_complement(idot_sign_, idot_value_, 13);
    idot_done_ = true;
  }
  return idot_;
}

gps_t::subframe_4_t::subframe_4_t(ByteStream* io, DecodedStruct* parent, gps_t* root)
    : DecodedStruct(io, parent, root) {
  data_id_ = io->read_bits_int_be(2);
  page_id_ = io->read_bits_int_be(6);
  // Only page id 56 gets a body, which reads eight further bytes; on any other page body_ stays
  // null and the bits after the page id are left unread.
  if (page_id_ == 56) body_ = std::make_unique<ionosphere_data_t>(io, this, root);
}

gps_t::subframe_4_t::ionosphere_data_t::ionosphere_data_t(ByteStream* io, DecodedStruct* parent,
                                                          gps_t* root)
    : DecodedStruct(io, parent, root) {
  a0_ = io->read_bits_int_be_signed(8);
  a1_ = io->read_bits_int_be_signed(8);
  a2_ = io->read_bits_int_be_signed(8);
  a3_ = io->read_bits_int_be_signed(8);
  b0_ = io->read_bits_int_be_signed(8);
  b1_ = io->read_bits_int_be_signed(8);
  b2_ = io->read_bits_int_be_signed(8);
  b3_ = io->read_bits_int_be_signed(8);
}

}  // namespace gnssd
