// Throughput of gnssd's receiver-byte path: frame assembly, decoding and
// message building, in MB/s of UBX bytes.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "system/gnssd/raw_input.h"
#include "system/gnssd/ublox_msg.h"
#include "ubx_generator.h"

namespace {

// One second of a receiver at 10 Hz: raw measurements and a position each
// cycle, satellite and hardware status once, and a burst of navigation data.
std::string realistic_second() {
  std::string out;
  ubxgen::Rawx rawx;
  rawx.rcv_tow = 345600.0;
  rawx.week = 2295;
  for (int i = 0; i < 32; ++i) {
    ubxgen::RawxMeasurement m;
    m.pr_mes = 2.1e7 + i * 1000.5;
    m.cp_mes = 1.1e8 + i;
    m.do_mes = -1000.0f + i;
    m.gnss_id = i % 2 ? 6 : 0;
    m.sv_id = static_cast<uint8_t>(i + 1);
    m.cno = 40;
    m.trk_stat = 7;
    rawx.meas.push_back(m);
  }
  ubxgen::NavPvt pvt;
  pvt.lat = 473977418;
  pvt.lon = 85455939;
  for (int cycle = 0; cycle < 10; ++cycle) {
    out += ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx));
    out += ubxgen::frame(0x01, 0x07, ubxgen::nav_pvt_payload(pvt));
  }
  out += ubxgen::frame(0x01, 0x35, ubxgen::nav_sat_payload(1, std::vector<ubxgen::SatBlock>(30)));
  out += ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({}));
  out += ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  ubxgen::GpsSubframe1 s1;
  ubxgen::GpsSubframe2 s2;
  ubxgen::GpsSubframe3 s3;
  for (uint8_t sv = 1; sv <= 8; ++sv) {
    for (const auto& sub : {ubxgen::gps_subframe_1(s1), ubxgen::gps_subframe_2(s2), ubxgen::gps_subframe_3(s3)}) {
      out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, sv, 0, ubxgen::gps_words(sub)));
    }
  }
  const ubxgen::GloString4 s4{0, 0, 0, 0, 0, 0, 9, 0};  // slot 9, as the frames say
  const std::vector<ubxgen::BitWriter> strings = {
      ubxgen::glonass_string_1({}), ubxgen::glonass_string_2({}), ubxgen::glonass_string_3({}),
      ubxgen::glonass_string_4(s4), ubxgen::glonass_string_5({})};
  for (int number = 1; number <= 5; ++number) {
    auto words = ubxgen::glonass_words(number, strings[number - 1], {1, 1, false});
    out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, 9, 7, words));
  }
  return out;
}

std::string random_bytes(size_t n) {
  std::mt19937 rng(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// Sync pairs with long declared lengths: every false start holds up to a
// whole frame's worth of bytes before its checksum fails.
std::string false_starts(size_t n) {
  std::mt19937 rng(11);
  std::string out;
  while (out.size() < n) {
    out += std::string("\xb5\x62\x01\x07", 4);
    uint16_t len = static_cast<uint16_t>(200 + rng() % 2000);
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    for (int i = 0; i < 64; ++i) out.push_back(static_cast<char>(rng() & 0xFF));
  }
  out.resize(n);
  return out;
}

void run_stream(benchmark::State& state, const std::string& stream) {
  auto parser = std::make_unique<gnssd::UbloxMsgParser>();
  size_t published = 0;
  const size_t chunk = 4096;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (auto _ : state) {
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
      size_t n = std::min(chunk, stream.size() - pos);
      gnssd::process_chunk(
          *parser, 1.0, bytes + pos, n, [] { return false; },
          [&published](const std::string&, kj::ArrayPtr<capnp::word> words) { published += words.size() > 0; });
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["messages"] = benchmark::Counter(static_cast<double>(published), benchmark::Counter::kIsRate);
}

void BM_RealisticMix(benchmark::State& state) { run_stream(state, realistic_second()); }
void BM_RandomGarbage(benchmark::State& state) { run_stream(state, random_bytes(1 << 20)); }
void BM_FalseStarts(benchmark::State& state) { run_stream(state, false_starts(1 << 20)); }

BENCHMARK(BM_RealisticMix);
BENCHMARK(BM_RandomGarbage);
BENCHMARK(BM_FalseStarts);

}  // namespace

BENCHMARK_MAIN();
