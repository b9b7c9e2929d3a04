/*
 * Feeds one hand-built frame per check through a fresh ParserHarness and reads back the published
 * event. nav_pvt frames must come out on gpsLocationExternal, while rxm_rawx, nav_sat, mon_hw and
 * mon_hw2 payloads must come out as the matching ubloxGnss members. Tables of cases trace unit
 * scaling, time conversion, bit-field decoding and code mapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parser_harness.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Requires the frame to yield exactly one publication on gpsLocationExternal before reading it, so
// a stray extra message fails the check.
plexa::GpsLocationData::Reader location_of(ParserHarness& h, const ubxgen::NavPvt& m) {
  EXPECT_EQ(h.feed(ubxgen::nav_pvt_frame(m)), 1u);
  Published& p = h.published.back();
  EXPECT_EQ(p.service, "gpsLocationExternal");
  EXPECT_EQ(p.event().which(), plexa::Event::GPS_LOCATION_EXTERNAL);
  return p.event().getGpsLocationExternal();
}

TEST(NavPvtMessage, PositionVelocityAndAccuracyInUnits) {
  ubxgen::NavPvt m;
  // Scaling traced: lat 473977418 times 1e-7 gives 47.3977418 degrees, and height 612345 mm gives
  // 612.345 m. g_speed 2650 mm/s gives 2.65 m/s, head_mot 11750000 times 1e-5 gives 117.5 degrees,
  // and head_acc 2500000 gives 25 degrees.
  m.lat = 473977418;
  m.lon = 85455939;
  m.height = 612345;
  m.g_speed = 2650;
  m.head_mot = 11750000;
  m.h_acc = 1200;
  m.v_acc = 1800;
  m.s_acc = 150;
  m.head_acc = 2500000;
  m.vel_n = -1234;
  m.vel_e = 2345;
  m.vel_d = -35;
  m.flags = 0x81;
  ParserHarness h;
  auto loc = location_of(h, m);
  EXPECT_TRUE(h.published.back().event().getValid());
  EXPECT_GT(h.published.back().event().getLogMonoTime(), 0u);
  EXPECT_EQ(loc.getSource(), plexa::SensorSource::UBLOX);
  EXPECT_EQ(loc.getFlags(), 0x81);
  EXPECT_DOUBLE_EQ(loc.getLatitude(), 47.3977418);
  EXPECT_DOUBLE_EQ(loc.getLongitude(), 8.5455939);
  EXPECT_DOUBLE_EQ(loc.getAltitude(), 612.345);
  EXPECT_FLOAT_EQ(loc.getSpeed(), 2.65f);
  EXPECT_FLOAT_EQ(loc.getBearingDeg(), 117.5f);
  EXPECT_FLOAT_EQ(loc.getAccuracy(), 1.2f);
  EXPECT_FLOAT_EQ(loc.getVerticalAccuracy(), 1.8f);
  EXPECT_FLOAT_EQ(loc.getSpeedAccuracy(), 0.15f);
  EXPECT_FLOAT_EQ(loc.getBearingAccuracyDeg(), 25.0f);
  ASSERT_EQ(loc.getVNED().size(), 3u);
  // Compared exactly, not within a tolerance, so the parser must form each component as a float
  // times 0.001f. Other arithmetic could differ in the last bit.
  EXPECT_EQ(loc.getVNED()[0], -1234.0f * 0.001f);
  EXPECT_EQ(loc.getVNED()[1], 2345.0f * 0.001f);
  EXPECT_EQ(loc.getVNED()[2], -35.0f * 0.001f);
}

TEST(NavPvtMessage, UnixTimeFromUtcFields) {
  struct Case {
    uint16_t year;
    uint8_t month, day, hour, min, sec;
    int32_t nano;
    int64_t millis;
  };
  // Milliseconds come from the UTC fields plus nano, truncated. -500000 ns is half a millisecond
  // before midnight, so 1704067199999.5 becomes 1704067199999, and 1000000 ns after the epoch
  // gives 1. Second 60 lands on the next day's midnight.
  const Case cases[] = {
      {2024, 1, 1, 0, 0, 0, -500000, 1704067199999},  // truncated toward zero
      {2024, 1, 1, 0, 0, 0, 0, 1704067200000},
      {2024, 2, 29, 12, 30, 15, 999000000, 1709209815999},
      {1970, 1, 1, 0, 0, 0, 1000000, 1},
      {2023, 12, 31, 23, 59, 60, 0, 1704067200000},  // leap second field rolls over
  };
  for (const Case& c : cases) {
    ubxgen::NavPvt m;
    m.year = c.year;
    m.month = c.month;
    m.day = c.day;
    m.hour = c.hour;
    m.min = c.min;
    m.sec = c.sec;
    m.nano = c.nano;
    m.valid = 0;  // validity flags are not consulted
    ParserHarness h;
    EXPECT_EQ(location_of(h, m).getUnixTimestampMillis(), c.millis) << c.year << "-" << int{c.month};
  }
}

// Builds a measurement with fixed values in every field except the three deviation codes and
// trk_stat, so the cases below vary only those.
ubxgen::RawxMeasurement measurement(uint8_t pr_stdev, uint8_t cp_stdev, uint8_t do_stdev,
                                    uint8_t trk_stat) {
  ubxgen::RawxMeasurement x;
  x.pr_mes = 22000000.125;
  x.cp_mes = 115000000.5;
  x.do_mes = -2500.25f;
  x.gnss_id = 6;
  x.sv_id = 4;
  x.freq_id = 13;
  x.lock_time = 65000;
  x.cno = 47;
  x.pr_stdev = pr_stdev;
  x.cp_stdev = cp_stdev;
  x.do_stdev = do_stdev;
  x.trk_stat = trk_stat;
  return x;
}

TEST(RawxMessage, MeasurementsAndDeviations) {
  struct Case {
    uint8_t pr_stdev, cp_stdev, do_stdev;
    float pr, cp, dop;
  };
  // Only the low four bits of each deviation code count.
  const Case cases[] = {
      {0x25, 15, 0x00, 0.32f, 0.06f, 0.002f},
      {0x00, 0x10, 0x0F, 0.01f, 0.0f, 65.536f},
      {0x0F, 0x01, 0xF3, 327.68f, 0.004f, 0.016f},
  };
  // Each expected deviation follows from the low nibble n. Pseudorange is 0.01 * 2^n (0x25 gives
  // 0.32, 0x0F gives 327.68). Carrier phase is 0.004 * n (0x10 gives 0). Doppler is 0.002 * 2^n
  // (0xF3 gives 0.016).
  for (const Case& c : cases) {
    ubxgen::Rawx m;
    // The receive time and ranges are compared exactly, so they must pass through as doubles
    // without rescaling.
    m.rcv_tow = 345678.123456789;
    m.week = 2295;
    m.meas = {measurement(c.pr_stdev, c.cp_stdev, c.do_stdev, 0x0F)};
    ParserHarness h;
    ASSERT_EQ(h.feed(ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(m))), 1u);
    auto report = h.last_gnss().getMeasurementReport();
    EXPECT_EQ(report.getRcvTow(), 345678.123456789);
    EXPECT_EQ(report.getGpsWeek(), 2295);
    EXPECT_EQ(report.getNumMeas(), 1);
    ASSERT_EQ(report.getMeasurements().size(), 1u);
    auto x = report.getMeasurements()[0];
    EXPECT_FLOAT_EQ(x.getPseudorangeStdev(), c.pr);
    EXPECT_FLOAT_EQ(x.getCarrierPhaseStdev(), c.cp);
    EXPECT_FLOAT_EQ(x.getDopplerStdev(), c.dop);
    EXPECT_EQ(x.getSvId(), 4);
    EXPECT_EQ(x.getGnssId(), 6);
    EXPECT_EQ(x.getGlonassFrequencyIndex(), 13);
    EXPECT_EQ(x.getCno(), 47);
    EXPECT_EQ(x.getLocktime(), 65000);
    EXPECT_EQ(x.getPseudorange(), 22000000.125);
    EXPECT_EQ(x.getCarrierCycles(), 115000000.5);
    EXPECT_EQ(x.getDoppler(), -2500.25f);
  }
}

TEST(RawxMessage, StatusBits) {
  struct Case {
    uint8_t rec_stat;
    bool leap_sec_valid, clk_reset;
    uint8_t trk_stat;
    bool pr_valid, cp_valid, half_valid, half_subtracted;
  };
  // rec_stat bit 0 sets leapSecValid and bit 1 sets clkReset. trk_stat bits 0 to 3 set, in order,
  // pseudorange valid, carrier phase valid, half cycle valid and half cycle subtracted. The 0xFC
  // and 0xF0 rows show that higher bits set nothing.
  const Case cases[] = {
      {3, true, true, 0x01, true, false, false, false},
      {2, false, true, 0x02, false, true, false, false},
      {1, true, false, 0x04, false, false, true, false},
      {0, false, false, 0x08, false, false, false, true},
      {0xFC, false, false, 0xF0, false, false, false, false},
  };
  for (const Case& c : cases) {
    ubxgen::Rawx m;
    m.rec_stat = c.rec_stat;
    m.meas = {measurement(0, 0, 0, c.trk_stat)};
    ParserHarness h;
    ASSERT_EQ(h.feed(ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(m))), 1u);
    auto report = h.last_gnss().getMeasurementReport();
    EXPECT_EQ(report.getReceiverStatus().getLeapSecValid(), c.leap_sec_valid) << int{c.rec_stat};
    EXPECT_EQ(report.getReceiverStatus().getClkReset(), c.clk_reset) << int{c.rec_stat};
    auto ts = report.getMeasurements()[0].getTrackingStatus();
    EXPECT_EQ(ts.getPseudorangeValid(), c.pr_valid) << int{c.trk_stat};
    EXPECT_EQ(ts.getCarrierPhaseValid(), c.cp_valid) << int{c.trk_stat};
    EXPECT_EQ(ts.getHalfCycleValid(), c.half_valid) << int{c.trk_stat};
    EXPECT_EQ(ts.getHalfCycleSubtracted(), c.half_subtracted) << int{c.trk_stat};
  }
}

TEST(RawxMessage, NegativeLeapSecondsAndNoMeasurements) {
  ubxgen::Rawx m;
  // A leap_s of -1 comes out as 65535, the 16-bit pattern of -1. An empty measurement list still
  // publishes, with numMeas 0.
  m.leap_s = -1;
  ParserHarness h;
  ASSERT_EQ(h.feed(ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(m))), 1u);
  auto report = h.last_gnss().getMeasurementReport();
  EXPECT_EQ(report.getLeapSeconds(), 65535);
  EXPECT_EQ(report.getNumMeas(), 0);
  EXPECT_EQ(report.getMeasurements().size(), 0u);
}

TEST(NavSatMessage, SatellitesInOrder) {
  ParserHarness h;
  // The second block's flags of 0xFFFFFFFF check that the full 32-bit field is copied. The svs
  // must come out in the same order as in the payload.
  std::vector<ubxgen::SatBlock> svs = {{0, 12, 40, 5, 270, 0, 0x191F}, {6, 3, 30, -2, 10, 0, 0xFFFFFFFF},
                                       {2, 36, 0, 0, 0, 0, 0}};
  ASSERT_EQ(h.feed(ubxgen::frame(0x01, 0x35, ubxgen::nav_sat_payload(987654, svs))), 1u);
  auto report = h.last_gnss().getSatReport();
  EXPECT_EQ(report.getITow(), 987654u);
  ASSERT_EQ(report.getSvs().size(), 3u);
  for (size_t i = 0; i < svs.size(); ++i) {
    EXPECT_EQ(report.getSvs()[i].getSvId(), svs[i].sv_id);
    EXPECT_EQ(report.getSvs()[i].getGnssId(), svs[i].gnss_id);
    EXPECT_EQ(report.getSvs()[i].getFlagsBitfield(), svs[i].flags);
  }
}

TEST(MonHwMessage, StatusCodesCarryOver) {
  struct Case {
    uint8_t a_status, a_power;
  };
  // Codes are compared as integers, so 7 and 9 must carry over unchanged even though they pass
  // through the enum types.
  const Case cases[] = {{0, 0}, {2, 1}, {4, 2}, {7, 9}};
  for (const Case& c : cases) {
    ubxgen::MonHw m;
    m.noise_per_ms = 87;
    m.agc_cnt = 5000;
    m.a_status = c.a_status;
    m.a_power = c.a_power;
    m.jam_ind = 19;
    m.flags = 0x0D;
    ParserHarness h;
    ASSERT_EQ(h.feed(ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload(m))), 1u);
    auto hw = h.last_gnss().getHwStatus();
    EXPECT_EQ(hw.getNoisePerMS(), 87);
    EXPECT_EQ(hw.getAgcCnt(), 5000);
    EXPECT_EQ(static_cast<int>(hw.getAStatus()), c.a_status);
    EXPECT_EQ(static_cast<int>(hw.getAPower()), c.a_power);
    EXPECT_EQ(hw.getJamInd(), 19);
    EXPECT_EQ(hw.getFlags(), 0x0D);
  }
}

TEST(MonHw2Message, ConfigSourceMapping) {
  struct Case {
    uint8_t raw;
    plexa::ConfigSource expected;
  };
  // Only 102, 111, 112 and 113 map to a named source; any other byte, such as 0 or 4, gives
  // UNDEFINED.
  const Case cases[] = {
      {102, plexa::ConfigSource::FLASH},      {111, plexa::ConfigSource::OTP},
      {112, plexa::ConfigSource::CONFIGPINS}, {113, plexa::ConfigSource::ROM},
      {0, plexa::ConfigSource::UNDEFINED},    {4, plexa::ConfigSource::UNDEFINED},
  };
  for (const Case& c : cases) {
    ubxgen::MonHw2 m;
    // A negative ofs_i, plus full-width low_lev_cfg and post_status, check that signs and all 32
    // bits survive.
    m.ofs_i = -12;
    m.mag_i = 140;
    m.ofs_q = 7;
    m.mag_q = 150;
    m.cfg_source = c.raw;
    m.low_lev_cfg = 0x12345678;
    m.post_status = 0x9ABCDEF0;
    ParserHarness h;
    ASSERT_EQ(h.feed(ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload(m))), 1u);
    auto hw = h.last_gnss().getHwStatus2();
    EXPECT_EQ(hw.getCfgSource(), c.expected) << int{c.raw};
    EXPECT_EQ(hw.getOfsI(), -12);
    EXPECT_EQ(hw.getMagI(), 140);
    EXPECT_EQ(hw.getOfsQ(), 7);
    EXPECT_EQ(hw.getMagQ(), 150);
    EXPECT_EQ(hw.getLowLevCfg(), 0x12345678u);
    EXPECT_EQ(hw.getPostStatus(), 0x9ABCDEF0u);
  }
}

}  // namespace
}  // namespace gnssd
