/*
 * Tests the UBX decoder on frames built field by field with ubxgen, and on frames found in
 * recorded receiver files. The UbxDecode fixture keeps the bytes, the ByteStream over them and the
 * decoded ubx_t together, so each test reads fields straight from the object decode returns.
 * body_as then casts the parsed body to the message type the test expects. The tests check that
 * each field comes from its place in the payload, that the declared length and counted lists bound
 * every read, that raw codes map to enum values, and that bad magic or a short payload raises the
 * named error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "system/gnssd/ubx.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

using ubxgen::frame;
using ubxgen::frame_with_length;

// Decodes a frame held by the fixture; the decoder reads lazily from it.
class UbxDecode : public ::testing::Test {
 protected:
  // Each call replaces the previous frame. Members are destroyed in reverse order of declaration,
  // so the decoder goes first, then the stream, then the bytes it reads.
  ubx_t& decode(const std::string& bytes) {
    bytes_ = bytes;
    stream_ = std::make_unique<ByteStream>(bytes_);
    ubx_ = std::make_unique<ubx_t>(stream_.get());
    return *ubx_;
  }
  template <typename T>
  T& body_as(const std::string& bytes) {
    // A null body, as for an unknown type, fails the cast the same way as a body of another type,
    // so both throw.
    auto* body = dynamic_cast<T*>(decode(bytes).body());
    if (!body) throw std::runtime_error("unexpected body type");
    return *body;
  }

  std::string bytes_;
  std::unique_ptr<ByteStream> stream_;
  std::unique_ptr<ubx_t> ubx_;
};

TEST_F(UbxDecode, NavPvtFieldsComeFromTheirOffsets) {
  const ubxgen::NavPvt m = ubxgen::sample_nav_pvt();
  auto& pvt = body_as<ubx_t::nav_pvt_t>(frame(0x01, 0x07, ubxgen::nav_pvt_payload(m)));
  EXPECT_EQ(ubx_->msg_type(), 0x0107);
  // 92 is the byte count nav_pvt_payload writes, so the length field matches the whole sample
  // payload.
  EXPECT_EQ(ubx_->length(), 92);
  EXPECT_EQ(pvt.i_tow(), m.i_tow);
  EXPECT_EQ(pvt.year(), m.year);
  EXPECT_EQ(pvt.month(), m.month);
  EXPECT_EQ(pvt.day(), m.day);
  EXPECT_EQ(pvt.hour(), m.hour);
  EXPECT_EQ(pvt.min(), m.min);
  EXPECT_EQ(pvt.sec(), m.sec);
  EXPECT_EQ(pvt.valid(), m.valid);
  EXPECT_EQ(pvt.t_acc(), m.t_acc);
  EXPECT_EQ(pvt.nano(), m.nano);
  EXPECT_EQ(pvt.fix_type(), m.fix_type);
  EXPECT_EQ(pvt.flags(), m.flags);
  EXPECT_EQ(pvt.flags2(), m.flags2);
  EXPECT_EQ(pvt.num_sv(), m.num_sv);
  EXPECT_EQ(pvt.lon(), m.lon);
  EXPECT_EQ(pvt.lat(), m.lat);
  EXPECT_EQ(pvt.height(), m.height);
  EXPECT_EQ(pvt.h_msl(), m.h_msl);
  EXPECT_EQ(pvt.h_acc(), m.h_acc);
  EXPECT_EQ(pvt.v_acc(), m.v_acc);
  EXPECT_EQ(pvt.vel_n(), m.vel_n);
  EXPECT_EQ(pvt.vel_e(), m.vel_e);
  EXPECT_EQ(pvt.vel_d(), m.vel_d);
  EXPECT_EQ(pvt.g_speed(), m.g_speed);
  EXPECT_EQ(pvt.head_mot(), m.head_mot);
  EXPECT_EQ(pvt.s_acc(), m.s_acc);
  EXPECT_EQ(pvt.head_acc(), m.head_acc);
  EXPECT_EQ(pvt.p_dop(), m.p_dop);
  EXPECT_EQ(pvt.flags3(), m.flags3);
  // Five reserved bytes, matching the zeros(5) the generator writes after flags3.
  EXPECT_EQ(pvt.reserved1().size(), 5u);
  EXPECT_EQ(pvt.head_veh(), m.head_veh);
  EXPECT_EQ(pvt.mag_dec(), m.mag_dec);
  EXPECT_EQ(pvt.mag_acc(), m.mag_acc);
}

TEST_F(UbxDecode, PayloadIsReadFromExactlyItsDeclaredLength) {
  const std::string payload = ubxgen::nav_pvt_payload(ubxgen::sample_nav_pvt());
  struct Case {
    uint16_t declared;
    bool decodes;
  };
  // A short payload must not borrow the check bytes.
  const Case cases[] = {{92, true}, {91, false}, {90, false}, {89, false}, {0, false}};
  for (const Case& c : cases) {
    // The payload is cut to the declared length, so only the two check bytes follow it. A decoder
    // that read 92 bytes regardless would run into the check bytes and then off the end of the
    // stream.
    const std::string bytes = frame_with_length(0x01, 0x07, c.declared, payload.substr(0, c.declared));
    if (c.decodes) {
      EXPECT_NO_THROW(decode(bytes)) << c.declared;
    } else {
      // Every shorter length must end in EndOfStreamError, down to an empty payload with a zero
      // length field.
      EXPECT_THROW(decode(bytes), EndOfStreamError) << c.declared;
    }
  }
}

TEST_F(UbxDecode, LongerPayloadLeavesTheRestUnread) {
  ubxgen::MonHw2 m;
  m.post_status = 0xDEADBEEF;
  // 28 bytes of MON-HW2 plus three extra bytes give a declared length of 31; the fields must still
  // decode from the first 28.
  auto& hw2 = body_as<ubx_t::mon_hw2_t>(frame(0x0A, 0x0B, ubxgen::mon_hw2_payload(m) + "xyz"));
  EXPECT_EQ(hw2.post_status(), 0xDEADBEEFu);
  EXPECT_EQ(ubx_->length(), 31);
}

TEST_F(UbxDecode, CountedListsStayInsideThePayload) {
  ubxgen::Rawx two;
  two.meas.resize(2);
  std::string payload = ubxgen::rxm_rawx_payload(two);
  // Byte 11 is the measurement count, after the 8-byte rcvTow, the 2-byte week and the leap-second
  // byte; two 32-byte blocks cannot hold three.
  payload[11] = 3;  // claims a third measurement the payload does not hold
  EXPECT_THROW(decode(frame(0x02, 0x15, payload)), EndOfStreamError);

  std::string sat = ubxgen::nav_sat_payload(1, {ubxgen::SatBlock{}});
  // Byte 5 is the satellite count, after the 4-byte iTOW and the version byte; one 12-byte block
  // cannot hold two.
  sat[5] = 2;
  EXPECT_THROW(decode(frame(0x01, 0x35, sat)), EndOfStreamError);

  std::string sfrbx = ubxgen::rxm_sfrbx_payload(0, 1, 0, {1, 2, 3});
  // Byte 4 is the word count of the SFRBX header; three words cannot hold four.
  sfrbx[4] = 4;
  EXPECT_THROW(decode(frame(0x02, 0x13, sfrbx)), EndOfStreamError);
}

TEST_F(UbxDecode, RawxMeasurementsInStreamOrder) {
  ubxgen::Rawx m;
  m.rcv_tow = 345678.123456789;
  m.week = 2295;
  m.leap_s = -1;
  m.rec_stat = 3;
  ubxgen::RawxMeasurement a;
  a.pr_mes = 21000123.456;
  a.cp_mes = -110358123.25;
  a.do_mes = -1234.5f;
  a.gnss_id = 6;
  a.sv_id = 9;
  a.freq_id = 12;
  a.lock_time = 64500;
  a.cno = 44;
  a.pr_stdev = 0x25;
  a.cp_stdev = 0x0F;
  a.do_stdev = 0x18;
  a.trk_stat = 0x0B;
  ubxgen::RawxMeasurement b;
  b.sv_id = 31;
  m.meas = {a, b};
  auto& rawx = body_as<ubx_t::rxm_rawx_t>(frame(0x02, 0x15, ubxgen::rxm_rawx_payload(m)));
  EXPECT_EQ(rawx.rcv_tow(), m.rcv_tow);
  EXPECT_EQ(rawx.week(), m.week);
  EXPECT_EQ(rawx.leap_s(), -1);
  EXPECT_EQ(rawx.num_meas(), 2);
  EXPECT_EQ(rawx.rec_stat(), 3);
  ASSERT_EQ(rawx.meas().size(), 2u);
  const auto& x = *rawx.meas()[0];
  EXPECT_EQ(x.pr_mes(), a.pr_mes);
  EXPECT_EQ(x.cp_mes(), a.cp_mes);
  EXPECT_EQ(x.do_mes(), a.do_mes);
  // A raw gnss_id of 6 decodes to the GLONASS enum value rather than staying a bare number.
  EXPECT_EQ(x.gnss_id(), ubx_t::GNSS_TYPE_GLONASS);
  EXPECT_EQ(x.sv_id(), a.sv_id);
  EXPECT_EQ(x.freq_id(), a.freq_id);
  EXPECT_EQ(x.lock_time(), a.lock_time);
  EXPECT_EQ(x.cno(), a.cno);
  EXPECT_EQ(x.pr_stdev(), a.pr_stdev);
  EXPECT_EQ(x.cp_stdev(), a.cp_stdev);
  EXPECT_EQ(x.do_stdev(), a.do_stdev);
  EXPECT_EQ(x.trk_stat(), a.trk_stat);
  EXPECT_EQ(rawx.meas()[1]->sv_id(), 31);
}

TEST_F(UbxDecode, RawxWithoutMeasurementsHasAnEmptyList) {
  auto& rawx = body_as<ubx_t::rxm_rawx_t>(frame(0x02, 0x15, ubxgen::rxm_rawx_payload({})));
  EXPECT_EQ(rawx.num_meas(), 0);
  EXPECT_TRUE(rawx.meas().empty());
}

TEST_F(UbxDecode, NavSatBlocks) {
  ubxgen::SatBlock a{0, 12, 40, -5, 270, -123, 0x0000191F};
  ubxgen::SatBlock b{6, 3, 0, 90, -1, 32767, 0xFFFFFFFF};
  auto& sat = body_as<ubx_t::nav_sat_t>(frame(0x01, 0x35, ubxgen::nav_sat_payload(987654, {a, b})));
  EXPECT_EQ(sat.itow(), 987654u);
  EXPECT_EQ(sat.num_svs(), 2);
  ASSERT_EQ(sat.svs().size(), 2u);
  const auto& s0 = *sat.svs()[0];
  // gnss_id 0 maps to GPS and 6 to GLONASS, while the signed fields elev, azim and pr_res keep
  // their negative values and their extremes.
  EXPECT_EQ(s0.gnss_id(), ubx_t::GNSS_TYPE_GPS);
  EXPECT_EQ(s0.sv_id(), 12);
  EXPECT_EQ(s0.cno(), 40);
  EXPECT_EQ(s0.elev(), -5);
  EXPECT_EQ(s0.azim(), 270);
  EXPECT_EQ(s0.pr_res(), -123);
  EXPECT_EQ(s0.flags(), 0x191Fu);
  const auto& s1 = *sat.svs()[1];
  EXPECT_EQ(s1.gnss_id(), ubx_t::GNSS_TYPE_GLONASS);
  EXPECT_EQ(s1.elev(), 90);
  EXPECT_EQ(s1.azim(), -1);
  EXPECT_EQ(s1.pr_res(), 32767);
  EXPECT_EQ(s1.flags(), 0xFFFFFFFFu);
}

TEST_F(UbxDecode, SfrbxHeaderAndWords) {
  auto& sf = body_as<ubx_t::rxm_sfrbx_t>(
      frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, 255, 13, {0x01020304, 0xFFFFFFFF})));
  EXPECT_EQ(sf.gnss_id(), ubx_t::GNSS_TYPE_GLONASS);
  EXPECT_EQ(sf.sv_id(), 255);
  EXPECT_EQ(sf.freq_id(), 13);
  EXPECT_EQ(sf.num_words(), 2);
  // 2 is the version byte rxm_sfrbx_payload writes at offset 6.
  EXPECT_EQ(sf.version(), 2);
  EXPECT_EQ(sf.body(), (std::vector<uint32_t>{0x01020304, 0xFFFFFFFF}));
}

TEST_F(UbxDecode, MonHwFields) {
  ubxgen::MonHw m;
  m.noise_per_ms = 87;
  m.agc_cnt = 5000;
  m.a_status = 4;
  m.a_power = 2;
  m.flags = 0x0D;
  m.jam_ind = 19;
  m.used_mask = 0x1FFFF;
  auto& hw = body_as<ubx_t::mon_hw_t>(frame(0x0A, 0x09, ubxgen::mon_hw_payload(m)));
  EXPECT_EQ(ubx_->length(), 60);
  EXPECT_EQ(hw.noise_per_ms(), 87);
  EXPECT_EQ(hw.agc_cnt(), 5000);
  // a_status 4 and a_power 2 map to these two enum names.
  EXPECT_EQ(hw.a_status(), ubx_t::mon_hw_t::ANTENNA_STATUS_OPEN);
  EXPECT_EQ(hw.a_power(), ubx_t::mon_hw_t::ANTENNA_POWER_DONTKNOW);
  EXPECT_EQ(hw.flags(), 0x0D);
  EXPECT_EQ(hw.used_mask(), 0x1FFFFu);
  // 17 bytes, matching the zeros(17) block the generator writes after used_mask.
  EXPECT_EQ(hw.vp().size(), 17u);
  EXPECT_EQ(hw.jam_ind(), 19);
}

TEST_F(UbxDecode, MonHw2FieldsAndConfigSources) {
  struct Case {
    uint8_t raw;
    int expected;
  };
  const Case cases[] = {
      {0x66, ubx_t::mon_hw2_t::CONFIG_SOURCE_FLASH},
      {0x6F, ubx_t::mon_hw2_t::CONFIG_SOURCE_OTP},
      {0x70, ubx_t::mon_hw2_t::CONFIG_SOURCE_CONFIG_PINS},
      {0x71, ubx_t::mon_hw2_t::CONFIG_SOURCE_ROM},
      {0x00, 0},  // outside the list: kept as read
  };
  for (const Case& c : cases) {
    ubxgen::MonHw2 m;
    m.ofs_i = -12;
    m.mag_i = 140;
    m.ofs_q = 7;
    m.mag_q = 150;
    m.cfg_source = c.raw;
    m.low_lev_cfg = 0x12345678;
    m.post_status = 0x9ABCDEF0;
    auto& hw2 = body_as<ubx_t::mon_hw2_t>(frame(0x0A, 0x0B, ubxgen::mon_hw2_payload(m)));
    // The four listed codes map to their enum names; any other code, here 0, comes back unchanged.
    EXPECT_EQ(hw2.cfg_source(), c.expected) << int{c.raw};
    EXPECT_EQ(hw2.ofs_i(), -12);
    EXPECT_EQ(hw2.mag_i(), 140);
    EXPECT_EQ(hw2.ofs_q(), 7);
    EXPECT_EQ(hw2.mag_q(), 150);
    EXPECT_EQ(hw2.low_lev_cfg(), 0x12345678u);
    EXPECT_EQ(hw2.post_status(), 0x9ABCDEF0u);
  }
}

TEST_F(UbxDecode, TypeIsReadBigEndianAndUnknownTypesHaveNoBody) {
  ubx_t& swapped = decode(frame(0x09, 0x0A, ubxgen::mon_hw_payload({})));
  // Class 0x09 with id 0x0A gives 0x090A, so the class byte is read as the high byte of the type.
  // The payload is a valid MON-HW, yet no body is built for the swapped type.
  EXPECT_EQ(swapped.msg_type(), 0x090A);
  EXPECT_EQ(swapped.body(), nullptr);
  ubx_t& unknown = decode(frame(0x01, 0x02, ""));
  EXPECT_EQ(unknown.msg_type(), 0x0102);
  EXPECT_EQ(unknown.body(), nullptr);
}

TEST_F(UbxDecode, WrongMagicIsAValidationError) {
  std::string bytes = frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  // Changing the second sync byte must fail validation of the first sequence field, which the
  // src_path "/seq/0" names.
  bytes[1] = 0x63;
  try {
    decode(bytes);
    FAIL() << "no error";
  } catch (const ValidationNotEqualError& e) {
    EXPECT_EQ(e.src_path(), "/seq/0");
  }
}

TEST_F(UbxDecode, ChecksumInstanceReadsTheCheckBytes) {
  const std::string bytes = frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  ubx_t& ubx = decode(bytes);
  uint16_t expected = static_cast<uint8_t>(bytes[bytes.size() - 2]) |
                      (static_cast<uint8_t>(bytes[bytes.size() - 1]) << 8);
  EXPECT_EQ(ubx.checksum(), expected);
  // The check bytes sit after the payload; reading checksum() must leave the stream where body
  // parsing ended, two bytes before the end.
  EXPECT_EQ(ubx._io()->pos(), bytes.size() - 2);  // position restored
}

// Every frame of the recorded streams decodes; the counts match the recordings.
TEST(UbxRecordedStreams, EveryFrameDecodes) {
  struct Case {
    const char* file;
    std::map<uint16_t, int> min_counts;
  };
  const Case cases[] = {
      {"MIXED.ubx", {{0x0107, 39}, {0x0135, 28}}},
      {"RXMRAWX.ubx", {{0x0215, 14}}},
      {"RXM.ubx", {{0x0213, 1}}},
      {"MON.ubx", {{0x0A09, 1}, {0x0A0B, 1}}},
      {"NAV.ubx", {{0x0107, 1}}},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(TESSEL_SHARED_DATA_DIR) + "/ubx/" + c.file;
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no recorded stream at " << path;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<uint16_t, int> counts;
    size_t pos = 0;
    // Scans for the two sync bytes and stops when fewer than the eight header and check bytes
    // remain.
    while ((pos = data.find("\xb5\x62", pos)) != std::string::npos && pos + 8 <= data.size()) {
      size_t len = static_cast<uint8_t>(data[pos + 4]) | (static_cast<uint8_t>(data[pos + 5]) << 8);
      // A frame whose declared payload runs past the file end stops the scan, since no later frame
      // can be complete.
      if (pos + 8 + len > data.size()) break;
      const std::string f = data.substr(pos, len + 8);
      auto ck = ubxgen::checksum(f.substr(0, len + 6));
      if (static_cast<uint8_t>(f[len + 6]) != ck[0] || static_cast<uint8_t>(f[len + 7]) != ck[1]) {
        // A start whose check bytes do not match may be sync bytes inside another frame's payload,
        // so the scan steps one byte and searches again.
        ++pos;
        continue;
      }
      ByteStream s(f);
      std::unique_ptr<ubx_t> ubx;
      EXPECT_NO_THROW(ubx = std::make_unique<ubx_t>(&s)) << c.file << " at " << pos;
      // Counts only frames that built an object; a throw is already reported by EXPECT_NO_THROW
      // above.
      if (ubx) ++counts[ubx->msg_type()];
      pos += len + 8;
    }
    // Counts are lower bounds, so a recording may hold more frames of a kind than listed.
    for (const auto& [type, n] : c.min_counts) EXPECT_GE(counts[type], n) << c.file << " " << type;
  }
}

}  // namespace
}  // namespace gnssd
