// An outside decoder reads the same synthetic stream: RTKLIB's convbin turns
// it into RINEX, whose ephemeris fields and raw measurements must equal what
// the parser publishes, within the print precision of RINEX.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "parser_harness.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

namespace fs = std::filesystem;

// The week and seconds of week of the first RAWX epoch; the second epoch is one second later.
constexpr uint16_t kWeek = 2248;
constexpr double kTow = 360000.0;

// One RAWX epoch with a GPS measurement (gnss_id 0, sv 12) and a GLONASS one (gnss_id 6, sv 9,
// freq_id 8). The GLONASS entry copies the GPS one and overrides only what differs, so lock time
// and tracking status are shared.
ubxgen::Rawx rawx_at(double tow) {
  ubxgen::Rawx r;
  r.rcv_tow = tow;
  r.week = kWeek;
  r.leap_s = 18;
  r.rec_stat = 1;
  ubxgen::RawxMeasurement gps;
  gps.pr_mes = 21345678.123;
  gps.cp_mes = 112171234.567;
  gps.do_mes = -1234.567f;
  gps.gnss_id = 0;
  gps.sv_id = 12;
  gps.cno = 45;
  gps.lock_time = 20000;
  gps.trk_stat = 0x07;
  ubxgen::RawxMeasurement glo = gps;
  glo.pr_mes = 19876543.21;
  glo.cp_mes = 106543210.987;
  glo.do_mes = 2345.678f;
  glo.gnss_id = 6;
  glo.sv_id = 9;
  glo.freq_id = 8;
  glo.cno = 38;
  r.meas = {gps, glo};
  return r;
}

// UBX frames: two RXM-RAWX epochs (class 0x02, id 0x15) around RXM-SFRBX navigation data (0x02,
// 0x13) for the same two satellites. From this convbin writes an observation file with two epochs
// and a navigation file with a record per satellite.
std::string synthetic_stream() {
  std::string out = ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx_at(kTow)));
  ubxgen::GpsSubframe1 s1;
  s1.tow_count = 60001;
  // The subframe carries the week modulo 1024, so 2248 becomes 200.
  s1.week_no = kWeek % 1024;
  s1.t_gd = -11;
  // The IODC low byte and the IODE of subframes 2 and 3 are all 0x2A, which marks the three
  // subframes as one issue of the ephemeris.
  s1.iodc_lsb = 0x2A;
  s1.t_oc = 22500;
  s1.af_2 = 0;
  s1.af_1 = -120;
  s1.af_0 = -123456;
  ubxgen::GpsSubframe2 s2;
  s2.tow_count = 60002;
  s2.iode = 0x2A;
  s2.c_rs = -1234;
  s2.delta_n = 11000;
  s2.m_0 = 1234567890;
  s2.c_uc = -900;
  s2.e = 85899346;
  s2.c_us = 5000;
  s2.sqrt_a = 2702437504u;
  s2.t_oe = 22500;
  ubxgen::GpsSubframe3 s3;
  s3.tow_count = 60003;
  s3.c_ic = 30;
  s3.omega_0 = -987654321;
  s3.c_is = -40;
  s3.i_0 = 650000000;
  s3.c_rc = 7000;
  s3.omega = 1500000000;
  s3.omega_dot = -22000;
  s3.iode = 0x2A;
  s3.idot = -300;
  // Each subframe goes in its own SFRBX frame for gnss 0, sv 12, matching the GPS measurement.
  for (const auto& sub : {ubxgen::gps_subframe_1(s1), ubxgen::gps_subframe_2(s2), ubxgen::gps_subframe_3(s3)}) {
    out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, 12, 0, ubxgen::gps_words(sub)));
  }
  // The second field packs 23 into the bits from 7 up and 59 into bits 1 to 6, with bit 0 clear.
  ubxgen::GloString1 g1{0, static_cast<uint16_t>((23 << 7) | (59 << 1)), -1500000, 3, -12345678};
  ubxgen::GloString2 g2{0, 0, 95, 2000000, -7, 30000000};
  ubxgen::GloString3 g3{0, -600, 0, 0, 1500, 2, -25000000};
  ubxgen::GloString4 g4{-150000, 9, 4, 0, 2, 731, 9, 1};
  ubxgen::GloString5 g5{731, 0, 7, 0, 0};
  const std::vector<ubxgen::BitWriter> strings = {
      ubxgen::glonass_string_1(g1), ubxgen::glonass_string_2(g2), ubxgen::glonass_string_3(g3),
      ubxgen::glonass_string_4(g4), ubxgen::glonass_string_5(g5)};
  for (int i = 0; i < 5; ++i) {
    auto words = ubxgen::glonass_words(i + 1, strings[i], {0, 1, false});
    // The payload's 6, 9 and 8 match the gnss_id, sv_id and freq_id of the GLONASS measurement.
    out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, 9, 8, words));
  }
  out += ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx_at(kTow + 1)));
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// A RINEX number with a D or E exponent.
double rinex_number(const std::string& field) {
  std::string f = field;
  for (char& c : f) {
    // RINEX may print a Fortran-style D exponent, which strtod stops at, so D becomes E; for
    // example "1.5D-03" then reads as 0.0015.
    if (c == 'D' || c == 'd') c = 'E';
  }
  return std::strtod(f.c_str(), nullptr);
}

// The four 19-character values of a navigation record line; the first line
// has three after the satellite and epoch.
std::vector<double> nav_values(const std::string& line, bool first) {
  std::vector<double> out;
  // A first line holds a 3-character satellite id and the epoch before its values, so values start
  // at column 23; continuation lines start at column 4. The bound lets the last field be shorter
  // than 19 characters.
  size_t pos = first ? 23 : 4;
  for (; pos + 19 <= line.size() + 1 && pos < line.size(); pos += 19) {
    out.push_back(rinex_number(line.substr(pos, 19)));
  }
  return out;
}

// Navigation records by satellite: each line's values in order.
std::map<std::string, std::vector<std::vector<double>>> nav_records(const std::string& text) {
  std::map<std::string, std::vector<std::vector<double>>> out;
  std::vector<std::string> lines = lines_of(text);
  size_t i = 0;
  while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos) ++i;
  std::string current;
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A line starting in column 0 opens a record. The 0.0 put at the front keeps indices in RINEX
    // order, so r[0][1] is af0. The epoch is stored under "<id> epoch" as year, month, day, hour,
    // minute, second. A second record for the same satellite appends its lines to the same vector.
    if (line.size() > 3 && line[0] != ' ') {
      current = line.substr(0, 3);
      out[current].push_back(nav_values(line, true));
      out[current].back().insert(out[current].back().begin(), 0.0);  // the epoch, read apart
      out[current + " epoch"].push_back({rinex_number(line.substr(4, 4)), rinex_number(line.substr(9, 2)),
                                         rinex_number(line.substr(12, 2)), rinex_number(line.substr(15, 2)),
                                         rinex_number(line.substr(18, 2)), rinex_number(line.substr(21, 2))});
    } else if (!current.empty()) {
      out[current].push_back(nav_values(line, false));
    }
  }
  return out;
}

// Observation values by epoch and satellite: C1C, L1C, D1C, S1C.
std::vector<std::map<std::string, std::vector<double>>> observations(const std::string& text) {
  std::vector<std::map<std::string, std::vector<double>>> out;
  bool body = false;
  for (const std::string& line : lines_of(text)) {
    if (!body) {
      body = line.find("END OF HEADER") != std::string::npos;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '>') {
      out.emplace_back();
      continue;
    }
    std::vector<double> values;
    // Each field is 16 wide: a 14-character value and then two flag columns, which are dropped.
    // Satellite lines before the first '>' epoch line are discarded.
    for (size_t pos = 3; pos < line.size(); pos += 16) values.push_back(rinex_number(line.substr(pos, 14)));
    if (!out.empty()) out.back()[line.substr(0, 3)] = values;
  }
  return out;
}

// Equal within the 12 significant digits that RINEX prints.
void expect_printed(double published, double rinex, const char* what) {
  // 12 significant digits give a relative tolerance of 1e-11. When the RINEX value is 0 the
  // tolerance falls to 1e-300, so the published value must be essentially zero.
  EXPECT_NEAR(published, rinex, std::fabs(rinex) * 1e-11 + 1e-300) << what;
}

class ConvbinCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails when convbin is not on the PATH.
    if (system("command -v convbin > /dev/null 2>&1") != 0) GTEST_SKIP() << "convbin not installed";
    dir_ = fs::temp_directory_path() / ("gnssd_convbin_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const std::string stream = synthetic_stream();
    {
      std::ofstream out(dir_ / "synthetic.ubx", std::ios::binary);
      out << stream;
    }
    // -od and -os add Doppler and signal strength, the D1C and S1C columns that observations
    // reads.
    std::string cmd = "cd " + dir_.string() +
                      " && convbin -r ubx -v 3.04 -od -os -o synthetic.obs -n synthetic.nav synthetic.ubx"
                      " > convbin.log 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << read_file(dir_ / "convbin.log");
    obs_ = read_file(dir_ / "synthetic.obs");
    nav_ = read_file(dir_ / "synthetic.nav");
    // The parser harness gets exactly the bytes convbin read.
    h_.feed(stream, 100.0);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Published ubloxGnss members of the given kind, in order.
  std::vector<plexa::UbloxGnss::Reader> published(plexa::UbloxGnss::Which which) {
    // Keeps publish order, so the index of a report matches the order of frames in the stream.
    std::vector<plexa::UbloxGnss::Reader> out;
    for (Published& p : h_.published) {
      if (p.event().which() == plexa::Event::UBLOX_GNSS && p.event().getUbloxGnss().which() == which) {
        out.push_back(p.event().getUbloxGnss());
      }
    }
    return out;
  }

  fs::path dir_;
  std::string obs_, nav_;
  ParserHarness h_;
};

TEST_F(ConvbinCheck, GpsEphemerisAgrees) {
  auto ephs = published(plexa::UbloxGnss::EPHEMERIS);
  ASSERT_EQ(ephs.size(), 1u);
  auto eph = ephs[0].getEphemeris();
  auto records = nav_records(nav_);
  ASSERT_EQ(records.count("G12"), 1u) << nav_;
  const auto& r = records["G12"];
  ASSERT_GE(r.size(), 7u) << nav_;
  expect_printed(eph.getAf0(), r[0][1], "af0");
  expect_printed(eph.getAf1(), r[0][2], "af1");
  expect_printed(eph.getAf2(), r[0][3], "af2");
  expect_printed(eph.getIode(), r[1][0], "iode");
  expect_printed(eph.getCrs(), r[1][1], "crs");
  expect_printed(eph.getDeltaN(), r[1][2], "deltaN");
  expect_printed(eph.getM0(), r[1][3], "m0");
  expect_printed(eph.getCuc(), r[2][0], "cuc");
  expect_printed(eph.getEcc(), r[2][1], "ecc");
  expect_printed(eph.getCus(), r[2][2], "cus");
  // RINEX prints the square root of the semi-major axis, so the published value is compared
  // through its square root.
  expect_printed(std::sqrt(eph.getA()), r[2][3], "sqrt a");
  expect_printed(eph.getToe(), r[3][0], "toe");
  expect_printed(eph.getCic(), r[3][1], "cic");
  expect_printed(eph.getOmega0(), r[3][2], "omega0");
  expect_printed(eph.getCis(), r[3][3], "cis");
  expect_printed(eph.getI0(), r[4][0], "i0");
  expect_printed(eph.getCrc(), r[4][1], "crc");
  expect_printed(eph.getOmega(), r[4][2], "omega");
  expect_printed(eph.getOmegaDot(), r[4][3], "omegaDot");
  expect_printed(eph.getIDot(), r[5][0], "iDot");
  EXPECT_EQ(eph.getToeWeek(), r[5][2]);
  expect_printed(eph.getSvHealth(), r[6][1], "svHealth");
  expect_printed(eph.getTgd(), r[6][2], "tgd");
  // The record's epoch is the clock reference time, in GPS time.
  const auto& e = records["G12 epoch"][0];
  std::tm utc{};
  utc.tm_year = static_cast<int>(e[0]) - 1900;
  utc.tm_mon = static_cast<int>(e[1]) - 1;
  utc.tm_mday = static_cast<int>(e[2]);
  utc.tm_hour = static_cast<int>(e[3]);
  utc.tm_min = static_cast<int>(e[4]);
  utc.tm_sec = static_cast<int>(e[5]);
  // 315964800 is the number of seconds from the Unix epoch to the start of GPS time. The remainder
  // and quotient by 604800, the seconds in a week, give toc's seconds of week and week number.
  const int64_t gps_seconds = static_cast<int64_t>(timegm(&utc)) - 315964800;
  EXPECT_EQ(eph.getToc(), gps_seconds % 604800);
  EXPECT_EQ(eph.getTocWeek(), gps_seconds / 604800);
}

TEST_F(ConvbinCheck, GlonassEphemerisAgrees) {
  auto ephs = published(plexa::UbloxGnss::GLONASS_EPHEMERIS);
  ASSERT_EQ(ephs.size(), 1u);
  auto eph = ephs[0].getGlonassEphemeris();
  auto records = nav_records(nav_);
  ASSERT_EQ(records.count("R09"), 1u) << nav_;
  const auto& r = records["R09"];
  ASSERT_GE(r.size(), 4u) << nav_;
  // RINEX prints -TauN, so its value is negated back before comparing.
  expect_printed(eph.getTauN(), -r[0][1], "tauN (stored negated)");
  expect_printed(eph.getGammaN(), r[0][2], "gammaN");
  expect_printed(eph.getX(), r[1][0], "x");
  expect_printed(eph.getXVel(), r[1][1], "xVel");
  expect_printed(eph.getXAccel(), r[1][2], "xAccel");
  EXPECT_EQ(eph.getSvHealth(), r[1][3]);
  expect_printed(eph.getY(), r[2][0], "y");
  expect_printed(eph.getYVel(), r[2][1], "yVel");
  expect_printed(eph.getYAccel(), r[2][2], "yAccel");
  EXPECT_EQ(eph.getFreqNum(), r[2][3]);
  expect_printed(eph.getZ(), r[3][0], "z");
  expect_printed(eph.getZVel(), r[3][1], "zVel");
  expect_printed(eph.getZAccel(), r[3][2], "zAccel");
  EXPECT_EQ(eph.getAge(), r[3][3]);
  // The epoch is tb, Moscow time three hours ahead of UTC.
  const auto& e = records["R09 epoch"][0];
  // tb counts 15-minute steps of Moscow time. For example, an epoch at 22:00 UTC gives (1320 +
  // 180) % 1440 = 60 minutes, which needs tb = 4.
  EXPECT_EQ(eph.getTb() * 15, (static_cast<int>(e[3]) * 60 + static_cast<int>(e[4]) + 180) % 1440);
}

// Expects one report per RAWX frame and one RINEX epoch per report, matched by position.
TEST_F(ConvbinCheck, RawMeasurementsAgree) {
  auto reports = published(plexa::UbloxGnss::MEASUREMENT_REPORT);
  auto epochs = observations(obs_);
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(epochs.size(), 2u) << obs_;
  for (size_t i = 0; i < reports.size(); ++i) {
    auto report = reports[i].getMeasurementReport();
    for (auto m : report.getMeasurements()) {
      char id[8];
      // 'R' for gnss_id 6, otherwise 'G', then the two-digit sv, for example R09, the key the
      // observation lines use.
      std::snprintf(id, sizeof id, "%c%02d", m.getGnssId() == 6 ? 'R' : 'G', m.getSvId());
      ASSERT_EQ(epochs[i].count(id), 1u) << id << "\n" << obs_;
      const std::vector<double>& v = epochs[i][id];
      ASSERT_GE(v.size(), 4u) << id;
      // Printed with three decimals.
      EXPECT_NEAR(m.getPseudorange(), v[0], 0.0005) << id;
      EXPECT_NEAR(m.getCarrierCycles(), v[1], 0.0005) << id;
      EXPECT_NEAR(m.getDoppler(), v[2], 0.0005) << id;
      // Cno is checked against the S1C column.
      EXPECT_NEAR(m.getCno(), v[3], 0.0005) << id;
    }
  }
}

}  // namespace
}  // namespace gnssd
