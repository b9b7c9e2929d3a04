/*
 * Decodes one UBX frame from a ByteStream into a tree of DecodedStruct objects. The top-level
 * constructor checks the two sync bytes, reads the type and length, then hands a stream limited to
 * the declared payload length to the payload decoder picked by type. Each payload constructor
 * reads its fields in wire order, so the order of the read calls is the payload layout. Repeated
 * blocks in NAV-SAT and RXM-RAWX are read by read_blocks, one fixed-size stream per block. The
 * check bytes are read only on request, by seeking past the payload and back.
 */
#include "system/gnssd/ubx.h"

namespace gnssd {

namespace {

// Reads count fixed-size blocks, each decoded from a stream of its own. The
// streams are reserved in one piece first, so the blocks' pointers to them
// stay valid.
template <typename T>
void read_blocks(ByteStream* io, size_t count, size_t block_size, DecodedStruct* parent,
                 ubx_t* root, std::vector<ByteStream>& streams,
                 std::vector<std::unique_ptr<T>>& items) {
  streams.reserve(count);
  items.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    streams.push_back(io->substream(block_size));
    // streams.back() is the stream just pushed; each block keeps its address, and the reserve
    // above keeps later pushes from moving it.
    items.push_back(std::make_unique<T>(&streams.back(), parent, root));
  }
}

}  // namespace

ubx_t::ubx_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  // The sync bytes are checked before anything else is read, so a mismatch throws with no other
  // field set.
  magic_ = io->read_bytes(2);
  if (magic_ != std::string("\xb5\x62", 2)) throw ValidationNotEqualError("/seq/0");
  // Big-endian, so the class byte lands high: class 0x01 with id 0x07 reads as 0x0107, the same
  // value as kNavPvt and the case labels below.
  msg_type_ = io->read_u2be();
  // Counts payload bytes only, without the 6 header bytes or the 2 check bytes.
  length_ = io->read_u2le();
  // Every payload decoder takes the root as a ubx_t*, so it is cast once here.
  ubx_t* top = static_cast<ubx_t*>(_root());
  // The payload stream is made only for handled types; body_io_ owns it, and since it is declared
  // before body_ it is destroyed after the body that reads from it.
  auto payload = [&]() {
    body_io_ = std::make_unique<ByteStream>(io->substream(length_));
    return body_io_.get();
  };
  switch (msg_type_) {
    case 0x0107: body_ = std::make_unique<nav_pvt_t>(payload(), this, top); break;
    case 0x0135: body_ = std::make_unique<nav_sat_t>(payload(), this, top); break;
    case 0x0213: body_ = std::make_unique<rxm_sfrbx_t>(payload(), this, top); break;
    case 0x0215: body_ = std::make_unique<rxm_rawx_t>(payload(), this, top); break;
    case 0x0A09: body_ = std::make_unique<mon_hw_t>(payload(), this, top); break;
    case 0x0A0B: body_ = std::make_unique<mon_hw2_t>(payload(), this, top); break;
    // Other types read nothing past the header and leave body_ null.
    default: break;
  }
}

uint16_t ubx_t::checksum() {
  if (!checksum_read_) {
    ByteStream* io = _io();
    size_t saved = io->pos();
    // Sync, type and length take 6 bytes, so with length 92 the check bytes sit at offsets 98 and
    // 99.
    io->seek(size_t{length_} + 6);
    checksum_ = io->read_u2le();
    // The saved position is restored, so calling this does not disturb any later read from the
    // same stream.
    io->seek(saved);
    checksum_read_ = true;
  }
  return checksum_;
}

// The reads add up to 92 bytes; a shorter payload fails in its limited stream instead of reading
// the check bytes.
ubx_t::nav_pvt_t::nav_pvt_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  i_tow_ = io->read_u4le();
  year_ = io->read_u2le();
  month_ = io->read_u1();
  day_ = io->read_u1();
  hour_ = io->read_u1();
  min_ = io->read_u1();
  sec_ = io->read_u1();
  valid_ = io->read_u1();
  t_acc_ = io->read_u4le();
  nano_ = io->read_s4le();
  fix_type_ = io->read_u1();
  flags_ = io->read_u1();
  flags2_ = io->read_u1();
  num_sv_ = io->read_u1();
  lon_ = io->read_s4le();
  lat_ = io->read_s4le();
  height_ = io->read_s4le();
  h_msl_ = io->read_s4le();
  h_acc_ = io->read_u4le();
  v_acc_ = io->read_u4le();
  vel_n_ = io->read_s4le();
  vel_e_ = io->read_s4le();
  vel_d_ = io->read_s4le();
  g_speed_ = io->read_s4le();
  head_mot_ = io->read_s4le();
  s_acc_ = io->read_u4le();
  head_acc_ = io->read_u4le();
  p_dop_ = io->read_u2le();
  flags3_ = io->read_u1();
  reserved1_ = io->read_bytes(5);
  head_veh_ = io->read_s4le();
  mag_dec_ = io->read_s2le();
  mag_acc_ = io->read_u2le();
}

// 1+1+1+1+2+2+4 = 12 bytes, the block size nav_sat_t passes to read_blocks.
ubx_t::nav_t::nav_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  gnss_id_ = static_cast<gnss_type_t>(io->read_u1());
  sv_id_ = io->read_u1();
  cno_ = io->read_u1();
  elev_ = io->read_s1();
  azim_ = io->read_s2le();
  pr_res_ = io->read_s2le();
  flags_ = io->read_u4le();
}

ubx_t::nav_sat_t::nav_sat_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  itow_ = io->read_u4le();
  version_ = io->read_u1();
  num_svs_ = io->read_u1();
  reserved_ = io->read_bytes(2);
  // The blocks follow the 8-byte header (4+1+1+2); num_svs_ = 3 needs 8 + 36 payload bytes.
  read_blocks(io, num_svs_, 12, this, root, svs_io_, svs_);
}

ubx_t::rxm_sfrbx_t::rxm_sfrbx_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  gnss_id_ = static_cast<gnss_type_t>(io->read_u1());
  sv_id_ = io->read_u1();
  reserved1_ = io->read_bytes(1);
  freq_id_ = io->read_u1();
  num_words_ = io->read_u1();
  reserved2_ = io->read_bytes(1);
  version_ = io->read_u1();
  reserved3_ = io->read_bytes(1);
  body_.reserve(num_words_);
  // num_words_ can be 0, which leaves body_ empty.
  for (int i = 0; i < num_words_; ++i) body_.push_back(io->read_u4le());
}

// 8+8+4+1+1+1+1+2+1+1+1+1+1+1 = 32 bytes, the block size used by rxm_rawx_t.
ubx_t::measurement_t::measurement_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  pr_mes_ = io->read_f8le();
  cp_mes_ = io->read_f8le();
  do_mes_ = io->read_f4le();
  gnss_id_ = static_cast<gnss_type_t>(io->read_u1());
  sv_id_ = io->read_u1();
  reserved2_ = io->read_bytes(1);
  freq_id_ = io->read_u1();
  lock_time_ = io->read_u2le();
  cno_ = io->read_u1();
  pr_stdev_ = io->read_u1();
  cp_stdev_ = io->read_u1();
  do_stdev_ = io->read_u1();
  trk_stat_ = io->read_u1();
  reserved3_ = io->read_bytes(1);
}

ubx_t::rxm_rawx_t::rxm_rawx_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  rcv_tow_ = io->read_f8le();
  week_ = io->read_u2le();
  leap_s_ = io->read_s1();
  num_meas_ = io->read_u1();
  rec_stat_ = io->read_u1();
  reserved1_ = io->read_bytes(3);
  // The measurement blocks start after the 16-byte header (8+2+1+1+1+3).
  read_blocks(io, num_meas_, 32, this, root, meas_io_, meas_);
}

// The reads add up to 60 bytes.
ubx_t::mon_hw_t::mon_hw_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  pin_sel_ = io->read_u4le();
  pin_bank_ = io->read_u4le();
  pin_dir_ = io->read_u4le();
  pin_val_ = io->read_u4le();
  noise_per_ms_ = io->read_u2le();
  agc_cnt_ = io->read_u2le();
  // An enum with a fixed uint8_t base holds any byte, so a status outside the listed values is
  // stored unchanged.
  a_status_ = static_cast<antenna_status_t>(io->read_u1());
  a_power_ = static_cast<antenna_power_t>(io->read_u1());
  flags_ = io->read_u1();
  reserved1_ = io->read_bytes(1);
  used_mask_ = io->read_u4le();
  vp_ = io->read_bytes(17);
  jam_ind_ = io->read_u1();
  reserved2_ = io->read_bytes(2);
  pin_irq_ = io->read_u4le();
  pull_h_ = io->read_u4le();
  pull_l_ = io->read_u4le();
}

// The reads add up to 28 bytes.
ubx_t::mon_hw2_t::mon_hw2_t(ByteStream* io, DecodedStruct* parent, ubx_t* root)
    : DecodedStruct(io, parent, root) {
  ofs_i_ = io->read_s1();
  mag_i_ = io->read_u1();
  ofs_q_ = io->read_s1();
  mag_q_ = io->read_u1();
  cfg_source_ = static_cast<config_source_t>(io->read_u1());
  reserved1_ = io->read_bytes(3);
  low_lev_cfg_ = io->read_u4le();
  reserved2_ = io->read_bytes(8);
  post_status_ = io->read_u4le();
  reserved3_ = io->read_bytes(4);
}

}  // namespace gnssd
