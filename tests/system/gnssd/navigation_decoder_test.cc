/*
 * Runs generator bytes straight through the gps_t and glonass_t decoders over a ByteStream,
 * without UBX framing or the parser. The tests check every raw field at the ends of its range, the
 * sign handling of fields carried in split or sign-magnitude form, and which body type is built
 * for each subframe id, page or string number. A wrong GPS preamble must raise
 * ValidationNotEqualError at a known source path, and a short GLONASS string must raise
 * EndOfStreamError. glonass_bytes turns the receiver's 32-bit words into the byte string the
 * decoder reads.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/gnssd/glonass.h"
#include "system/gnssd/gps.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Copies the bytes unchanged into a string that ByteStream can take.
std::string as_string(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The 16 string bytes the parser builds from four receiver words.
std::string glonass_bytes(const std::vector<uint32_t>& words) {
  std::string out;
  for (uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((w >> shift) & 0xFF));
  }
  return out;
}

TEST(GpsSubframe, Subframe1FieldsAndSplitClockTerm) {
  struct Case {
    int32_t af_0;
    int64_t t_gd;
    int64_t af_1;
  };
  // af_0 is carried as a sign bit and 21 value bits.
  const Case cases[] = {{0, 0, 0},
                        {-(1 << 21), -128, -32768},
                        {(1 << 21) - 1, 127, 32767},
                        {-1, -1, -1},
                        {123456, 17, -4321}};
  for (const Case& c : cases) {
    ubxgen::GpsSubframe1 s;
    s.tow_count = 99599;
    s.week_no = 853;
    s.sv_health = 63;
    s.t_gd = static_cast<int8_t>(c.t_gd);
    s.iodc_lsb = 0x2A;
    s.t_oc = 0xFFFF;
    s.af_2 = -3;
    s.af_1 = static_cast<int16_t>(c.af_1);
    s.af_0 = c.af_0;
    const std::string bytes = as_string(ubxgen::gps_subframe_1(s));
    ByteStream io(bytes);
    gps_t gps(&io);
    EXPECT_EQ(gps.tlm()->preamble(), "\x8b");
    EXPECT_EQ(gps.how()->tow_count(), 99599u);
    EXPECT_EQ(gps.how()->subframe_id(), 1u);
    // The body's type follows the subframe id. A cast to the wrong type yields null, which the
    // ASSERT catches.
    auto* sf = dynamic_cast<gps_t::subframe_1_t*>(gps.body());
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->week_no(), 853u);
    EXPECT_EQ(sf->sv_health(), 63u);
    EXPECT_EQ(sf->t_gd(), c.t_gd);
    EXPECT_EQ(sf->iodc_lsb(), 0x2Au);
    EXPECT_EQ(sf->t_oc(), 0xFFFFu);
    EXPECT_EQ(sf->af_2(), -3);
    EXPECT_EQ(sf->af_1(), c.af_1);
    EXPECT_EQ(sf->af_0(), c.af_0) << c.af_0;
    // The separate sign accessor must agree with the value's sign for every case, including 0 and
    // -1.
    EXPECT_EQ(sf->af_0_sign(), c.af_0 < 0);
    // The subframe is 30 bytes (10 words of 3 bytes), and all of them must be read.
    EXPECT_TRUE(io.is_eof());
  }
}

TEST(GpsSubframe, Subframe2Fields) {
  ubxgen::GpsSubframe2 s;
  s.tow_count = 131071;
  s.iode = 0x2A;
  s.c_rs = -32768;
  s.delta_n = 12345;
  // Extremes in each signedness: INT32_MIN for m_0, and all ones for e, which must come back as
  // 0xFFFFFFFF with no sign extension.
  s.m_0 = INT32_MIN;
  s.c_uc = -1;
  s.e = 0xFFFFFFFF;
  s.c_us = 32767;
  s.sqrt_a = 2702437504u;
  s.t_oe = 0;
  const std::string bytes = as_string(ubxgen::gps_subframe_2(s));
  ByteStream io(bytes);
  gps_t gps(&io);
  auto* sf = dynamic_cast<gps_t::subframe_2_t*>(gps.body());
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(gps.how()->tow_count(), 131071u);
  EXPECT_EQ(sf->iode(), 0x2Au);
  EXPECT_EQ(sf->c_rs(), -32768);
  EXPECT_EQ(sf->delta_n(), 12345);
  EXPECT_EQ(sf->m_0(), INT32_MIN);
  EXPECT_EQ(sf->c_uc(), -1);
  EXPECT_EQ(sf->e(), 0xFFFFFFFFu);
  EXPECT_EQ(sf->c_us(), 32767);
  EXPECT_EQ(sf->sqrt_a(), 2702437504u);
  EXPECT_EQ(sf->t_oe(), 0u);
}

TEST(GpsSubframe, Subframe3FieldsAndSplitRates) {
  struct Case {
    int32_t omega_dot;
    int16_t idot;
  };
  // omega_dot covers a 24-bit signed range and idot a 14-bit one, plus small values of both signs.
  const Case cases[] = {{-(1 << 23), -(1 << 13)}, {(1 << 23) - 1, (1 << 13) - 1}, {-2, 5}, {0, 0}};
  for (const Case& c : cases) {
    ubxgen::GpsSubframe3 s;
    s.c_ic = -7;
    s.omega_0 = -1000000000;
    s.c_is = 8;
    s.i_0 = 660000000;
    s.c_rc = 6000;
    s.omega = INT32_MAX;
    s.omega_dot = c.omega_dot;
    s.iode = 0x2A;
    s.idot = c.idot;
    const std::string bytes = as_string(ubxgen::gps_subframe_3(s));
    ByteStream io(bytes);
    gps_t gps(&io);
    auto* sf = dynamic_cast<gps_t::subframe_3_t*>(gps.body());
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->c_ic(), -7);
    EXPECT_EQ(sf->omega_0(), -1000000000);
    EXPECT_EQ(sf->c_is(), 8);
    EXPECT_EQ(sf->i_0(), 660000000);
    EXPECT_EQ(sf->c_rc(), 6000);
    EXPECT_EQ(sf->omega(), INT32_MAX);
    EXPECT_EQ(sf->omega_dot(), c.omega_dot);
    EXPECT_EQ(sf->iode(), 0x2Au);
    EXPECT_EQ(sf->idot(), c.idot);
  }
}

TEST(GpsSubframe, IonospherePageAndBodilessIds) {
  ubxgen::BitWriter page;
  // data_id 1 (2 bits), page 56 (6 bits), eight signed 8-bit coefficients and 120 zero bits, 192
  // bits in total.
  page.put(1, 2).put(56, 6);
  const int8_t coeffs[8] = {-128, 127, -1, 0, 12, -12, 100, -100};
  for (int8_t v : coeffs) page.put_signed(v, 8);
  page.put(0, 120);
  const std::string p56 = as_string(ubxgen::gps_subframe(0, 4, page));
  ByteStream io(p56);
  gps_t gps(&io);
  auto* sf4 = dynamic_cast<gps_t::subframe_4_t*>(gps.body());
  ASSERT_NE(sf4, nullptr);
  EXPECT_EQ(sf4->data_id(), 1u);
  ASSERT_NE(sf4->body(), nullptr);
  const int64_t got[8] = {sf4->body()->a0(), sf4->body()->a1(), sf4->body()->a2(),
                          sf4->body()->a3(), sf4->body()->b0(), sf4->body()->b1(),
                          sf4->body()->b2(), sf4->body()->b3()};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], coeffs[i]) << i;

  ubxgen::BitWriter other;
  // Page 25 with the same 192-bit length; its subframe 4 has no body.
  other.put(1, 2).put(25, 6).put(0, 184);
  const std::string p25 = as_string(ubxgen::gps_subframe(0, 4, other));
  ByteStream io25(p25);
  gps_t gps25(&io25);
  EXPECT_EQ(dynamic_cast<gps_t::subframe_4_t*>(gps25.body())->body(), nullptr);

  // Ids 0, 5, 6 and 7 still decode the HOW, but no body is built.
  for (int id : {0, 5, 6, 7}) {
    const std::string bytes = as_string(ubxgen::gps_subframe(0, id, other));
    ByteStream s(bytes);
    gps_t g(&s);
    EXPECT_EQ(g.how()->subframe_id(), static_cast<uint64_t>(id));
    EXPECT_EQ(g.body(), nullptr) << id;
  }
}

TEST(GpsSubframe, WrongPreambleIsAValidationError) {
  ubxgen::BitWriter body;
  body.put(0, 192);
  // The last generator argument replaces the preamble byte.
  const std::string bytes = as_string(ubxgen::gps_subframe(0, 1, body, 0x8A));
  ByteStream io(bytes);
  try {
    gps_t gps(&io);
    FAIL() << "no error";
  } catch (const ValidationNotEqualError& e) {
    EXPECT_EQ(e.src_path(), "/types/tlm/seq/0");
  }
}

// Each 30-bit word carries three data bytes in bits 29 to 6, and the check compares all 10 words.
TEST(GpsSubframe, WordsCarryTheDataInBits29To6) {
  ubxgen::GpsSubframe1 s;
  s.week_no = 1023;
  const std::vector<uint8_t> bytes = ubxgen::gps_subframe_1(s);
  const std::vector<uint32_t> words = ubxgen::gps_words(bytes);
  ASSERT_EQ(words.size(), 10u);
  EXPECT_EQ(words[0] >> 6, 0x8B0000u);  // preamble, then an empty TLM message
  for (int i = 0; i < 10; ++i) {
    uint32_t data = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    EXPECT_EQ((words[i] >> 6) & 0xFFFFFF, data) << i;
  }
}

// Each field is set at or near the end of its range. The trailer's 0xBEEF and 0x5A show that the
// superframe and frame numbers are read from the string's final bits.
TEST(GlonassString, ImmediateStringsDecodeFromBitFive) {
  ubxgen::GloTrailer trailer{0xBEEF, 0x5A, false};
  ubxgen::GloString1 s1{3, 0xFFF, -(1 << 23) + 1, -15, -2048};
  ubxgen::GloString2 s2{5, 1, 127, 8388607, 15, 67108863};
  ubxgen::GloString3 s3{1, -1023, 3, 1, -1, 1, -67108863};
  ubxgen::GloString4 s4{-2097151, 15, 31, 1, 15, 2047, 24, 3};
  ubxgen::GloString5 s5{2047, 0xFFFFFFFF, 31, 0x3FFFFF, 1};

  const std::string b1 = glonass_bytes(ubxgen::glonass_words(1, ubxgen::glonass_string_1(s1), trailer));
  ByteStream io1(b1);
  glonass_t g1(&io1);
  EXPECT_FALSE(g1.idle_chip());
  EXPECT_EQ(g1.string_number(), 1u);
  EXPECT_EQ(g1.superframe_number(), 0xBEEFu);
  EXPECT_EQ(g1.frame_number(), 0x5Au);
  auto* d1 = dynamic_cast<glonass_t::string_1_t*>(g1.data());
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->p1(), 3u);
  EXPECT_EQ(d1->t_k(), 0xFFFu);
  EXPECT_EQ(d1->x_vel(), -(1 << 23) + 1);
  EXPECT_EQ(d1->x_accel(), -15);
  EXPECT_TRUE(d1->x_sign());
  // x is sign-magnitude. -2048 is read as sign set with magnitude 2048, and x() recombines them.
  EXPECT_EQ(d1->x_value(), 2048u);
  EXPECT_EQ(d1->x(), -2048);

  const std::string b2 = glonass_bytes(ubxgen::glonass_words(2, ubxgen::glonass_string_2(s2), trailer));
  ByteStream io2(b2);
  glonass_t g2(&io2);
  auto* d2 = dynamic_cast<glonass_t::string_2_t*>(g2.data());
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->b_n(), 5u);
  EXPECT_TRUE(d2->p2());
  EXPECT_EQ(d2->t_b(), 127u);
  EXPECT_EQ(d2->y_vel(), 8388607);
  EXPECT_EQ(d2->y_accel(), 15);
  // 2^26 - 1, the largest magnitude; z below uses its negative.
  EXPECT_EQ(d2->y(), 67108863);

  const std::string b3 = glonass_bytes(ubxgen::glonass_words(3, ubxgen::glonass_string_3(s3), trailer));
  ByteStream io3(b3);
  glonass_t g3(&io3);
  auto* d3 = dynamic_cast<glonass_t::string_3_t*>(g3.data());
  ASSERT_NE(d3, nullptr);
  EXPECT_TRUE(d3->p3());
  EXPECT_EQ(d3->gamma_n(), -1023);
  EXPECT_EQ(d3->p(), 3u);
  EXPECT_TRUE(d3->l_n());
  EXPECT_EQ(d3->z_vel(), -1);
  EXPECT_EQ(d3->z_accel(), 1);
  EXPECT_EQ(d3->z(), -67108863);

  const std::string b4 = glonass_bytes(ubxgen::glonass_words(4, ubxgen::glonass_string_4(s4), trailer));
  ByteStream io4(b4);
  glonass_t g4(&io4);
  auto* d4 = dynamic_cast<glonass_t::string_4_t*>(g4.data());
  ASSERT_NE(d4, nullptr);
  EXPECT_EQ(d4->tau_n(), -2097151);
  EXPECT_EQ(d4->delta_tau_n(), 15);
  EXPECT_EQ(d4->e_n(), 31u);
  EXPECT_TRUE(d4->p4());
  EXPECT_EQ(d4->f_t(), 15u);
  EXPECT_EQ(d4->n_t(), 2047u);
  EXPECT_EQ(d4->n(), 24u);
  EXPECT_EQ(d4->m(), 3u);

  const std::string b5 = glonass_bytes(ubxgen::glonass_words(5, ubxgen::glonass_string_5(s5), trailer));
  ByteStream io5(b5);
  glonass_t g5(&io5);
  auto* d5 = dynamic_cast<glonass_t::string_5_t*>(g5.data());
  ASSERT_NE(d5, nullptr);
  EXPECT_EQ(d5->n_a(), 2047u);
  EXPECT_EQ(d5->tau_c(), 0xFFFFFFFFu);
  EXPECT_EQ(d5->n_4(), 31u);
  EXPECT_EQ(d5->tau_gps(), 0x3FFFFFu);
  EXPECT_TRUE(d5->l_n());
  // String 5 consumes all 16 bytes.
  EXPECT_TRUE(io5.is_eof());
}

TEST(GlonassString, OtherNumbersAndIdleChip) {
  ubxgen::BitWriter almanac;
  almanac.put(0x0123456789ABCDEFull, 64).put(0xA5, 8);
  // Numbers 0, 6 and 15 all give the non-immediate type, with 64 bits in data_1 and 8 in data_2.
  for (int number : {0, 6, 15}) {
    const std::string b = glonass_bytes(ubxgen::glonass_words(number, almanac, {7, 1, true}));
    ByteStream io(b);
    glonass_t g(&io);
    EXPECT_TRUE(g.idle_chip());
    EXPECT_EQ(g.string_number(), static_cast<uint64_t>(number));
    auto* d = dynamic_cast<glonass_t::string_non_immediate_t*>(g.data());
    ASSERT_NE(d, nullptr) << number;
    EXPECT_EQ(d->data_1(), 0x0123456789ABCDEFull);
    EXPECT_EQ(d->data_2(), 0xA5u);
    EXPECT_EQ(g.superframe_number(), 7u);
  }
}

TEST(GlonassString, ShortStringRunsOutOfData) {
  std::string b = glonass_bytes(ubxgen::glonass_words(1, ubxgen::glonass_string_1({}), {}));
  // 12 bytes is three of the four words, so the decoder runs out during construction.
  b.resize(12);
  ByteStream io(b);
  EXPECT_THROW(glonass_t g(&io), EndOfStreamError);
}

}  // namespace
}  // namespace gnssd
