/*
 * Builds GLONASS strings 1 to 5 with the generator, wraps each one in an RXM-SFRBX frame whose
 * first argument is 6, and feeds it to a parser harness stamped with a boot-time second. The tests
 * check when a complete set of strings yields one published GLONASS ephemeris and how each field
 * is scaled. They also cover what empties or keeps a partly collected set: a change of superframe
 * number, arrival times when the superframe number is 0, an unknown satellite id of 255, and idle
 * or non-ephemeris strings. Most tests share the fixture's harness and its editable sample
 * strings. Where state must not carry over, a test builds fresh harnesses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parser_harness.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

struct Strings {
  ubxgen::GloString1 s1;
  ubxgen::GloString2 s2;
  ubxgen::GloString3 s3;
  ubxgen::GloString4 s4;
  ubxgen::GloString5 s5;
};

// slot becomes string 4's n field. The default of 9 matches the sv_id that send() uses by default.
Strings sample_strings(uint8_t slot = 9) {
  Strings s;
  // t_k: hours 23, minutes 59, the 30-second bit set.
  s.s1 = {2, static_cast<uint16_t>((23 << 7) | (59 << 1) | 1), -1500000, 3, -2048};
  s.s2 = {5, 1, 45, 2000000, -7, 30000000};
  s.s3 = {1, -600, 0, 1, 1500, 2, -25000000};
  s.s4 = {-150000, 9, 4, 1, 2, 731, slot, 1};
  s.s5 = {731, 0, 7, 0, 0};
  return s;
}

// Any number other than 1 to 4 falls to string 5. string_frame only calls this for 1 to 5.
ubxgen::BitWriter data_of(const Strings& s, int number) {
  switch (number) {
    case 1: return ubxgen::glonass_string_1(s.s1);
    case 2: return ubxgen::glonass_string_2(s.s2);
    case 3: return ubxgen::glonass_string_3(s.s3);
    case 4: return ubxgen::glonass_string_4(s.s4);
    default: return ubxgen::glonass_string_5(s.s5);
  }
}

// Numbers outside 1 to 5 get 72 zero bits (64 + 8) as their data. The trailer carries the
// superframe number, frame number 1 and the idle flag.
std::string string_frame(uint8_t sv_id, uint8_t freq_id, int number, const Strings& s,
                         uint16_t superframe, bool idle = false) {
  ubxgen::BitWriter data;
  if (number >= 1 && number <= 5) {
    data = data_of(s, number);
  } else {
    data.put(0, 64).put(0, 8);
  }
  auto words = ubxgen::glonass_words(number, data, {superframe, 1, idle});
  return ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, sv_id, freq_id, words));
}

// send() builds its string from the fixture's strings member. A test that edits strings before
// sending changes every later string.
class GlonassEphemeris : public ::testing::Test {
 protected:
  // Sends string `number` at boot-time second t; returns messages published.
  size_t send(int number, double t, uint16_t superframe = 1234, uint8_t sv_id = 9,
              uint8_t freq_id = 7, bool idle = false) {
    return h.feed(string_frame(sv_id, freq_id, number, strings, superframe, idle), t);
  }
  ParserHarness h;
  Strings strings = sample_strings();
};

TEST_F(GlonassEphemeris, FiveStringsGiveOneMessage) {
  std::vector<size_t> after;
  // Strings are sent at 100, 102, … 108 s. Only string 5 completes the set.
  for (int i = 1; i <= 5; ++i) after.push_back(send(i, 98 + 2 * i));
  EXPECT_EQ(after, (std::vector<size_t>{0, 0, 0, 0, 1}));
  auto eph = h.last_gnss().getGlonassEphemeris();
  EXPECT_EQ(eph.getSvId(), 9);
  // freq_id 7 gives frequency number 0; FrequencyNumberIsSlotMinusSeven covers the offset.
  EXPECT_EQ(eph.getFreqNum(), 0);
  EXPECT_EQ(eph.getP1(), 2);
  EXPECT_EQ(eph.getTkDEPRECATED(), (23 << 7) | (59 << 1) | 1);
  EXPECT_EQ(eph.getTkSeconds(), 86370u);
  EXPECT_EQ(eph.getXVel(), -1500000 * std::pow(2, -20));
  EXPECT_EQ(eph.getXAccel(), 3 * std::pow(2, -30));
  // x is -2048 raw, and -2048 × 2^-11 is exactly -1.0.
  EXPECT_EQ(eph.getX(), -1.0);
  EXPECT_EQ(eph.getSvHealth(), 1 | 1);  // b_n >> 2 is 1, l_n is 1
  EXPECT_EQ(eph.getP2(), 1);
  EXPECT_EQ(eph.getTb(), 45);
  EXPECT_EQ(eph.getYVel(), 2000000 * std::pow(2, -20));
  EXPECT_EQ(eph.getYAccel(), -7 * std::pow(2, -30));
  EXPECT_EQ(eph.getY(), 30000000 * std::pow(2, -11));
  EXPECT_EQ(eph.getP3(), 1);
  EXPECT_EQ(eph.getGammaN(), -600 * std::pow(2, -40));
  EXPECT_EQ(eph.getZVel(), 1500 * std::pow(2, -20));
  EXPECT_EQ(eph.getZAccel(), 2 * std::pow(2, -30));
  EXPECT_EQ(eph.getZ(), -25000000 * std::pow(2, -11));
  EXPECT_EQ(eph.getTauN(), -150000 * std::pow(2, -30));
  EXPECT_EQ(eph.getDeltaTauN(), 9 * std::pow(2, -30));
  EXPECT_EQ(eph.getAge(), 4);
  EXPECT_EQ(eph.getP4(), 1);
  // f_t 2 maps to 2.5 in the accuracy table exercised by HealthAndAccuracyTables.
  EXPECT_EQ(eph.getSvURA(), 2.5f);
  EXPECT_EQ(eph.getNt(), 731);
  EXPECT_EQ(eph.getSvType(), 1);
  EXPECT_EQ(eph.getN4(), 7);
  // The next frame starts a new set.
  EXPECT_EQ(send(1, 130), 0u);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(send(i, 128 + 2 * i), 0u);
  EXPECT_EQ(send(5, 138), 1u);
}

TEST_F(GlonassEphemeris, HealthAndAccuracyTables) {
  struct Case {
    uint8_t b_n, l_n, f_t;
    uint8_t health;
    float ura;
  };
  // Health is 1 whenever b_n >> 2 or l_n is set: b_n 3 gives 0, b_n 4 gives 1. f_t 0, 2, 6, 10 and
  // 15 map to 1, 2.5, 10, 32 and 1024.
  const Case cases[] = {{0, 0, 0, 0, 1.0f},   {3, 0, 2, 0, 2.5f},     {4, 0, 10, 1, 32.0f},
                        {0, 1, 15, 1, 1024.0f}, {7, 1, 6, 1, 10.0f}};
  for (const Case& c : cases) {
    strings.s2.b_n = c.b_n;
    strings.s3.l_n = c.l_n;
    strings.s4.f_t = c.f_t;
    // A fresh harness per case, so a set left from an earlier case cannot complete early.
    ParserHarness fresh;
    for (int i = 1; i <= 5; ++i) fresh.feed(string_frame(9, 7, i, strings, 1, false), 10.0 + 2 * i);
    ASSERT_EQ(fresh.published.size(), 1u);
    auto eph = fresh.last_gnss().getGlonassEphemeris();
    EXPECT_EQ(eph.getSvHealth(), c.health) << int{c.b_n} << " " << int{c.l_n};
    EXPECT_EQ(eph.getSvURA(), c.ura) << int{c.f_t};
  }
}

TEST_F(GlonassEphemeris, FrequencyNumberIsSlotMinusSeven) {
  // Gives frequency numbers -7, 0 and 6.
  for (uint8_t freq_id : {uint8_t{0}, uint8_t{7}, uint8_t{13}}) {
    ParserHarness fresh;
    for (int i = 1; i <= 5; ++i) fresh.feed(string_frame(9, freq_id, i, strings, 1), 2.0 * i);
    ASSERT_EQ(fresh.published.size(), 1u);
    EXPECT_EQ(fresh.last_gnss().getGlonassEphemeris().getFreqNum(), freq_id - 7);
  }
}

TEST_F(GlonassEphemeris, MissingSuperframeFallsBackOnArrivalTimes) {
  // Superframe number 0: strings within 10 s of their frame are kept.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(send(i, 98 + 2 * i, 0), 0u);
  EXPECT_EQ(send(5, 108, 0), 1u);

  // This is only a reference to the fixture's harness. Clearing published empties the record of
  // messages, not the parser's held strings.
  ParserHarness& fresh = h;
  fresh.published.clear();
  EXPECT_EQ(send(1, 200, 0), 0u);
  EXPECT_EQ(send(3, 204, 0), 0u);
  // String 2 arrives 36 s late: the held strings are dropped first.
  EXPECT_EQ(send(2, 240, 0), 0u);
  EXPECT_EQ(send(3, 244, 0), 0u);
  EXPECT_EQ(send(4, 246, 0), 0u);
  EXPECT_EQ(send(5, 248, 0), 0u);  // string 1 is missing now
  // Though sent after string 5, string 1 at 238 joins strings 2 to 5 sent at 240 to 248 and
  // completes the set.
  EXPECT_EQ(send(1, 238, 0), 1u);
}

TEST_F(GlonassEphemeris, OtherSuperframeEmptiesTheSlot) {
  EXPECT_EQ(send(1, 100, 1234), 0u);
  EXPECT_EQ(send(2, 102, 1234), 0u);
  // The empty slot then fills again from strings of superframe 1235, so only the second string 2
  // completes a set.
  EXPECT_EQ(send(3, 104, 1235), 0u);  // drops 1 and 2
  EXPECT_EQ(send(4, 106, 1235), 0u);
  EXPECT_EQ(send(5, 108, 1235), 0u);
  EXPECT_EQ(send(1, 100, 1235), 0u);
  EXPECT_EQ(send(2, 102, 1235), 1u);
  // Slots are collected apart.
  EXPECT_EQ(send(1, 100, 1234, 9, 8), 0u);
}

TEST_F(GlonassEphemeris, UnidentifiedSatelliteKeepsItsStrings) {
  // With id 255 nothing is published even after all five strings.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(send(i, 98 + 2 * i, 1234, 255), 0u);
  // Next frame: string 1 with a known slot completes the held set.
  EXPECT_EQ(send(1, 130, 1234, 9), 1u);
  EXPECT_EQ(h.last_gnss().getGlonassEphemeris().getSvId(), 9);
}

TEST_F(GlonassEphemeris, IgnoredStringsLeaveTheSetAlone) {
  struct Case {
    int number;
    bool idle;
  };
  // An idle string 1, and the non-ephemeris numbers 0, 6 and 15.
  const Case cases[] = {{1, true}, {0, false}, {6, false}, {15, false}};
  EXPECT_EQ(send(1, 100, 1234), 0u);
  EXPECT_EQ(send(2, 102, 1234), 0u);
  for (const Case& c : cases) {
    // A different superframe would empty the slot if the string counted.
    EXPECT_EQ(send(c.number, 103, 999, 9, 7, c.idle), 0u) << c.number;
  }
  EXPECT_EQ(send(3, 104, 1234), 0u);
  EXPECT_EQ(send(4, 106, 1234), 0u);
  EXPECT_EQ(send(5, 108, 1234), 1u);
}

TEST_F(GlonassEphemeris, SlotNumberMismatchIsLoggedButPublished) {
  // String 4's slot field now differs from the satellite id 9.
  strings.s4.n = 21;
  std::string log = captured_log([&] {
    for (int i = 1; i <= 5; ++i) send(i, 98 + 2 * i);
  });
  EXPECT_EQ(h.published.size(), 1u);
  EXPECT_NE(log.find("SV_ID != SLOT_NUMBER: 9 21"), std::string::npos) << log;
}

TEST_F(GlonassEphemeris, StaleCheckKeepsPrecisionAfterLongUptime) {
  // About six years after boot a 32-bit float holds whole seconds only in
  // steps of 16; the strings 2 s apart must still be seen as one frame.
  const double start = 200000007.5;
  // Superframe 0, so only arrival times 2 s apart decide that the five strings belong together.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(send(i, start + 2 * (i - 1), 0), 0u);
  EXPECT_EQ(send(5, start + 8, 0), 1u);
}

TEST_F(GlonassEphemeris, WrongWordCountIsAnError) {
  for (size_t count : {size_t{3}, size_t{5}}) {
    // The string normally takes four words; it is cut to 3 or padded with a zero word to 5. Both
    // iterations share the fixture's harness, and neither publishes.
    std::vector<uint32_t> words = ubxgen::glonass_words(1, data_of(strings, 1), {1, 1, false});
    words.resize(count);
    std::string log = captured_log([&] {
      EXPECT_EQ(h.feed(ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, 9, 7, words))), 0u);
    });
    EXPECT_NE(log.find("Error parsing ublox message"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace gnssd
