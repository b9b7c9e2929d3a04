/*
 * Builds GPS subframes 1 to 3 with the generator and wraps them in RXM-SFRBX frames whose first
 * argument is 0. Each subframe is fed to a parser harness for one satellite. The tests check that
 * an ephemeris is published only once subframes 1, 2 and 3 with matching issue-of-data values have
 * all arrived, in any order. They also check every field's scaling and how the 10-bit week number
 * is placed in time. Other subframe ids are ignored without effect, mismatched sets are dropped
 * silently, and malformed subframes are logged while the subframes already held survive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parser_harness.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Angular fields are expected as raw × power of two × this constant.
constexpr double kGpsPi = 3.1415926535898;

// The frequency argument is always 0 for GPS.
std::string sfrbx(uint8_t sv, const std::vector<uint8_t>& subframe) {
  return ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, sv, 0, ubxgen::gps_words(subframe)));
}

struct Set {
  ubxgen::GpsSubframe1 s1;
  ubxgen::GpsSubframe2 s2;
  ubxgen::GpsSubframe3 s3;
};

// One iod feeds iodc_lsb and both iode fields, so the sample set matches itself. Tests pass a
// different value to each field to break the match.
Set sample_set(uint8_t iod = 0x2A) {
  Set s;
  s.s1.tow_count = 100000;
  s.s1.week_no = 200;
  s.s1.sv_health = 0;
  s.s1.t_gd = -11;
  s.s1.iodc_lsb = iod;
  s.s1.t_oc = 22500;
  s.s1.af_2 = 1;
  s.s1.af_1 = -120;
  // The most negative value in af_0's range. Scaled by 2^-31 it gives -2^21 × 2^-31 = -2^-10,
  // which AllFieldsInPhysicalUnits expects.
  s.s1.af_0 = -(1 << 21);
  s.s2.tow_count = 100001;
  s.s2.iode = iod;
  s.s2.c_rs = -1234;
  s.s2.delta_n = 11000;
  s.s2.m_0 = 1234567890;
  s.s2.c_uc = -900;
  s.s2.e = 85899346;
  s.s2.c_us = 5000;
  s.s2.sqrt_a = 2702437504u;
  s.s2.t_oe = 22500;
  s.s3.tow_count = 100002;
  s.s3.c_ic = 30;
  s.s3.omega_0 = -987654321;
  s.s3.c_is = -40;
  s.s3.i_0 = 650000000;
  s.s3.c_rc = 7000;
  s.s3.omega = 1500000000;
  s.s3.omega_dot = -(1 << 23);
  s.s3.iode = iod;
  s.s3.idot = -(1 << 13);
  return s;
}

// Feeds the subframes in the order given by the ids; returns the messages
// published after each.
std::vector<size_t> feed_set(ParserHarness& h, uint8_t sv, const Set& s, std::vector<int> order) {
  std::vector<size_t> out;
  for (int id : order) {
    std::vector<uint8_t> bytes = id == 1   ? ubxgen::gps_subframe_1(s.s1)
                                 : id == 2 ? ubxgen::gps_subframe_2(s.s2)
                                           : ubxgen::gps_subframe_3(s.s3);
    out.push_back(h.feed(sfrbx(sv, bytes)));
  }
  return out;
}

TEST(GpsEphemeris, AllFieldsInPhysicalUnits) {
  ParserHarness h;
  const Set s = sample_set();
  // Sending 3 first shows that the order of arrival does not matter.
  EXPECT_EQ(feed_set(h, 12, s, {3, 1, 2}), (std::vector<size_t>{0, 0, 1}));
  auto eph = h.last_gnss().getEphemeris();
  EXPECT_EQ(eph.getSvId(), 12);
  EXPECT_EQ(eph.getTgd(), -11 * std::pow(2, -31));
  // 22,500 × 16 = 360,000.
  EXPECT_EQ(eph.getToc(), 22500 * 16.0);
  EXPECT_EQ(eph.getAf2(), std::pow(2, -55));
  EXPECT_EQ(eph.getAf1(), -120 * std::pow(2, -43));
  EXPECT_EQ(eph.getAf0(), -std::pow(2, -10));
  EXPECT_EQ(eph.getSvHealth(), 0);
  EXPECT_EQ(eph.getTowCount(), 100000u);
  EXPECT_EQ(eph.getCrs(), -1234 / 32.0);
  EXPECT_EQ(eph.getDeltaN(), 11000 * std::pow(2, -43) * kGpsPi);
  EXPECT_EQ(eph.getM0(), 1234567890 * std::pow(2, -31) * kGpsPi);
  EXPECT_EQ(eph.getCuc(), -900 * std::pow(2, -29));
  EXPECT_EQ(eph.getEcc(), 85899346 * std::pow(2, -33));
  EXPECT_EQ(eph.getCus(), 5000 * std::pow(2, -29));
  // A is the only field compared with a tolerance. Every other expectation is an exact product of
  // a raw value and a power of two.
  EXPECT_DOUBLE_EQ(eph.getA(), 26568772.093108237);
  EXPECT_EQ(eph.getToe(), 22500 * 16.0);
  EXPECT_EQ(eph.getCic(), 30 * std::pow(2, -29));
  EXPECT_EQ(eph.getOmega0(), -987654321 * std::pow(2, -31) * kGpsPi);
  EXPECT_EQ(eph.getCis(), -40 * std::pow(2, -29));
  EXPECT_EQ(eph.getI0(), 650000000 * std::pow(2, -31) * kGpsPi);
  EXPECT_EQ(eph.getCrc(), 7000 / 32.0);
  EXPECT_EQ(eph.getOmega(), 1500000000 * std::pow(2, -31) * kGpsPi);
  EXPECT_EQ(eph.getOmegaDot(), -std::pow(2, 23) * std::pow(2, -43) * kGpsPi);
  EXPECT_EQ(eph.getIode(), 0x2A);
  EXPECT_EQ(eph.getIDot(), -std::pow(2, 13) * std::pow(2, -43) * kGpsPi);
  // Week 200 is placed as 200 + 2048 = 2248. WeekPlacement shows 1024 added for 853 to 1023 and
  // 2048 for 0 to 852.
  EXPECT_EQ(eph.getToeWeek(), 2248);
  EXPECT_EQ(eph.getTocWeek(), 2248);
}

TEST(GpsEphemeris, NextEphemerisNeedsAllThreeAnew) {
  ParserHarness h;
  const Set s = sample_set();
  // Once published, the held subframes are cleared, so the second 1 and 2 publish nothing until a
  // new 3 arrives.
  EXPECT_EQ(feed_set(h, 12, s, {1, 2, 3, 1, 2}), (std::vector<size_t>{0, 0, 1, 0, 0}));
  EXPECT_EQ(feed_set(h, 12, s, {3}), (std::vector<size_t>{1}));
  // Satellites are collected apart.
  EXPECT_EQ(feed_set(h, 5, s, {1, 2}), (std::vector<size_t>{0, 0}));
  EXPECT_EQ(feed_set(h, 6, s, {3}), (std::vector<size_t>{0}));
}

TEST(GpsEphemeris, LaterSubframeReplacesEarlierOne) {
  ParserHarness h;
  Set first = sample_set();
  Set second = sample_set();
  // Only af_1 differs, so the published value shows which subframe 1 was kept.
  second.s1.af_1 = 77;
  feed_set(h, 12, first, {1});
  EXPECT_EQ(feed_set(h, 12, second, {1, 2, 3}), (std::vector<size_t>{0, 0, 1}));
  EXPECT_EQ(h.last_gnss().getEphemeris().getAf1(), 77 * std::pow(2, -43));
}

TEST(GpsEphemeris, WeekPlacement) {
  struct Case {
    uint16_t week_no;
    uint16_t t_oe;
    uint32_t s2_tow;
    int expected;
  };
  const Case cases[] = {
      {853, 100, 1000, 1877}, {852, 100, 1000, 2900}, {0, 100, 1000, 2048},
      {1023, 100, 1000, 2047},
      // End of week, ephemeris for the next one.
      {853, 0, 99600, 1878}, {853, 0, 99599, 1877}, {853, 16, 99600, 1877},
  };
  for (const Case& c : cases) {
    Set s = sample_set();
    s.s1.week_no = c.week_no;
    s.s2.t_oe = c.t_oe;
    s.s2.tow_count = c.s2_tow;
    ParserHarness h;
    ASSERT_EQ(feed_set(h, 1, s, {1, 2, 3}).back(), 1u);
    EXPECT_EQ(h.last_gnss().getEphemeris().getToeWeek(), c.expected) << c.week_no << " " << c.s2_tow;
    EXPECT_EQ(h.last_gnss().getEphemeris().getTocWeek(), c.expected);
  }
}

TEST(GpsEphemeris, MismatchedIssueOfDataIsDroppedSilently) {
  struct Case {
    uint8_t iodc, iode2, iode3;
  };
  // Each case breaks exactly one of the three values against the other two.
  const Case cases[] = {{1, 2, 2}, {2, 1, 2}, {2, 2, 1}};
  for (const Case& c : cases) {
    Set s = sample_set();
    s.s1.iodc_lsb = c.iodc;
    s.s2.iode = c.iode2;
    s.s3.iode = c.iode3;
    ParserHarness h;
    std::string log = captured_log([&] {
      EXPECT_EQ(feed_set(h, 9, s, {1, 2, 3}), (std::vector<size_t>{0, 0, 0}));
    });
    EXPECT_EQ(log, "");
    // The dropped set is gone: a matching set needs all three again.
    const Set good = sample_set();
    EXPECT_EQ(feed_set(h, 9, good, {1, 2, 3}), (std::vector<size_t>{0, 0, 1}));
  }
}

TEST(GpsEphemeris, OtherSubframesAreIgnored) {
  ParserHarness h;
  const Set s = sample_set();
  feed_set(h, 12, s, {1, 2});
  ubxgen::BitWriter body;
  // 192 zero bits of body.
  body.put(0, 64).put(0, 64).put(0, 64);
  for (int id : {0, 4, 5, 6, 7}) {
    EXPECT_EQ(h.feed(sfrbx(12, ubxgen::gps_subframe(0, id, body))), 0u) << id;
  }
  EXPECT_EQ(feed_set(h, 12, s, {3}), (std::vector<size_t>{1}));
}

TEST(GpsEphemeris, BadSubframesAreLoggedAndNotStored) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
  };
  ubxgen::BitWriter zero;
  zero.put(0, 64).put(0, 64).put(0, 64);
  std::vector<uint32_t> good = ubxgen::gps_words(ubxgen::gps_subframe_3(sample_set().s3));
  std::vector<uint32_t> nine(good.begin(), good.begin() + 9);
  std::vector<uint32_t> eleven = good;
  eleven.push_back(0);
  // The nine-word and eleven-word cases reuse a good subframe 3, so only the word count is wrong.
  // The preamble case changes only the preamble byte.
  const Case cases[] = {
      {"nine words", nine},
      {"eleven words", eleven},
      {"wrong preamble", ubxgen::gps_words(ubxgen::gps_subframe(0, 3, zero, 0x74))},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    feed_set(h, 12, sample_set(), {1, 2});
    std::string log = captured_log([&] {
      EXPECT_EQ(h.feed(ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, 12, 0, c.words))), 0u);
    });
    EXPECT_NE(log.find("Error parsing ublox message"), std::string::npos) << c.name << ": " << log;
    // The daemon goes on, and the held subframes still complete.
    EXPECT_EQ(feed_set(h, 12, sample_set(), {3}), (std::vector<size_t>{1})) << c.name;
  }
}

}  // namespace
}  // namespace gnssd
