// Whole streams through the parser: recorded receiver output, and damaged
// synthetic streams, which must never crash, hang or publish unreadable
// messages.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "parser_harness.h"
#include "recorded_streams.h"
#include "ubx_generator.h"

namespace gnssd {
namespace {

// Published messages by kind: the event member, or the ubloxGnss member.
std::map<std::string, int> kinds(ParserHarness& h) {
  std::map<std::string, int> out;
  for (Published& p : h.published) {
    auto event = p.event();
    if (event.which() == plexa::Event::GPS_LOCATION_EXTERNAL) {
      ++out["gpsLocationExternal"];
      continue;
    }
    switch (event.getUbloxGnss().which()) {
      case plexa::UbloxGnss::MEASUREMENT_REPORT: ++out["measurementReport"]; break;
      case plexa::UbloxGnss::SAT_REPORT: ++out["satReport"]; break;
      case plexa::UbloxGnss::HW_STATUS: ++out["hwStatus"]; break;
      case plexa::UbloxGnss::HW_STATUS2: ++out["hwStatus2"]; break;
      default: ++out["other"]; break;
    }
  }
  return out;
}

TEST(RecordedStreams, PublishOneMessagePerHandledFrame) {
  struct Case {
    const char* file;
    std::map<std::string, int> expected;
  };
  const Case cases[] = {
      {"MIXED.ubx", {{"gpsLocationExternal", 39}, {"satReport", 28}}},
      {"RXMRAWX.ubx", {{"measurementReport", 14}}},
      {"MON.ubx", {{"hwStatus", 1}, {"hwStatus2", 1}}},
  };
  for (const Case& c : cases) {
    const std::string data = recorded(c.file);
    if (data.empty()) GTEST_SKIP() << "no recorded streams under " << TESSEL_SHARED_DATA_DIR;
    // Whole, and in odd-sized chunks: the same messages either way.
    for (size_t chunk : {data.size(), size_t{1}, size_t{7}, size_t{1000}}) {
      // A new harness for each chunk size, so counts and buffered bytes do not carry over from the
      // previous pass.
      ParserHarness h;
      std::string log = captured_log([&] {
        // substr stops at the end of the data, so the last piece may be short: a 2500-byte file in
        // 1000-byte chunks is fed as 1000, 1000 and 500 bytes.
        for (size_t pos = 0; pos < data.size(); pos += chunk) h.feed(data.substr(pos, chunk));
      });
      std::map<std::string, int> got = kinds(h);
      // got[kind] inserts zero for a kind never published, so a missing kind fails as 0. Kinds not
      // listed in expected are not checked.
      for (const auto& [kind, n] : c.expected) EXPECT_EQ(got[kind], n) << c.file << " " << kind << " chunk " << chunk;
      EXPECT_EQ(log.find("Error parsing"), std::string::npos) << c.file << "\n" << log;
      EXPECT_EQ(log.find("mismatch"), std::string::npos) << c.file << "\n" << log;
    }
  }
}

// Lays one valid frame of each handled kind back to back. These are a fix, five raw measurements,
// four satellite blocks and both hardware monitors, then three GPS subframes for satellite 3. Last
// come five GLONASS strings, numbered 1 to 5, for satellite 9 on frequency 7.
std::string mixed_synthetic_stream() {
  std::string out;
  ubxgen::Rawx rawx;
  rawx.meas.resize(5);
  out += ubxgen::nav_pvt_frame(ubxgen::sample_nav_pvt());
  out += ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx));
  out += ubxgen::frame(0x01, 0x35, ubxgen::nav_sat_payload(1, std::vector<ubxgen::SatBlock>(4)));
  out += ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({}));
  out += ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  ubxgen::GpsSubframe1 s1;
  ubxgen::GpsSubframe2 s2;
  ubxgen::GpsSubframe3 s3;
  for (const auto& sub : {ubxgen::gps_subframe_1(s1), ubxgen::gps_subframe_2(s2), ubxgen::gps_subframe_3(s3)}) {
    out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, 3, 0, ubxgen::gps_words(sub)));
  }
  for (int number = 1; number <= 5; ++number) {
    ubxgen::BitWriter data;
    // 64 plus 8 zero bits give the 72 data bits glonass_words requires; any other count throws.
    data.put(0, 64).put(0, 8);
    out += ubxgen::frame(0x02, 0x13,
                         ubxgen::rxm_sfrbx_payload(6, 9, 7, ubxgen::glonass_words(number, data, {1, 1, false})));
  }
  return out;
}

// Flips, drops, inserts and re-checksums bytes of a valid stream, so that
// damaged payloads reach the decoders and not only the checksum test.
TEST(DamagedStreams, NeverBreakTheParser) {
  const std::string clean = mixed_synthetic_stream();
  // A fixed seed makes every round repeat the same edits on each run.
  std::mt19937 rng(20261214);
  for (int round = 0; round < 300; ++round) {
    std::string s = clean;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position is drawn against the current size, which earlier erases and inserts in the
      // same round have already changed.
      size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: s.erase(at, 1 + rng() % 16); break;
        case 2: s.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng() & 0xFF))); break;
        default: {
          // Damage a payload byte and mend the frame's checksum.
          size_t frame = s.rfind("\xb5\x62", at);
          // The frame needs at least its six header bytes and two check bytes.
          if (frame == std::string::npos || frame + 8 > s.size()) break;
          size_t len = static_cast<uint8_t>(s[frame + 4]) | (static_cast<uint8_t>(s[frame + 5]) << 8);
          // Skips a frame whose declared payload runs past the end of the damaged stream, and an
          // empty payload, which has no byte to change.
          if (frame + 8 + len > s.size() || len == 0) break;
          s[frame + 6 + rng() % len] = static_cast<char>(rng() & 0xFF);
          // The sum covers the frame from its sync bytes through the payload. checksum skips the
          // sync bytes, so the mended bytes equal those frame() would write for the damaged
          // payload.
          auto ck = ubxgen::checksum(s.substr(frame, 6 + len));
          s[frame + 6 + len] = static_cast<char>(ck[0]);
          s[frame + 7 + len] = static_cast<char>(ck[1]);
          break;
        }
      }
    }
    ParserHarness h;
    // Chunk sizes from 1 to 200 bytes change where frames split across feeds from round to round.
    const size_t chunk = 1 + rng() % 200;
    captured_log([&] {
      // Each feed passes a time that grows with its offset into the stream.
      for (size_t pos = 0; pos < s.size(); pos += chunk) h.feed(s.substr(pos, chunk), 1.0 + pos);
      h.feed(clean);  // still assembling and decoding afterwards
    });
    // After any damage, the bytes the parser holds between feeds stay within the largest frame
    // size.
    ASSERT_LE(h.parser.buffered_bytes(), kMaxFrameSize);
    for (Published& p : h.published) {
      auto which = p.event().which();
      // Damage may drop or add messages, but anything published must still be one of these two
      // event kinds.
      EXPECT_TRUE(which == plexa::Event::UBLOX_GNSS || which == plexa::Event::GPS_LOCATION_EXTERNAL);
    }
  }
}

}  // namespace
}  // namespace gnssd
