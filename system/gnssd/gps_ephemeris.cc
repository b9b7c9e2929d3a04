// GPS ephemeris: subframes 1 to 3 of a satellite, collected until all three
// are present, converted to physical units.
#include <capnp/serialize.h>

#include <cmath>

#include "plexa/messaging/message_builder.h"
#include "system/gnssd/ublox_msg.h"

namespace gnssd {

namespace {

// The value of pi fixed by the GPS interface standard (IS-GPS-200) for orbit computations.
constexpr double kGpsPi = 3.1415926535898;

std::string subframe_bytes(const std::vector<uint32_t>& words) {
  // Bits 29 to 6 of each word are the 24 data bits of one navigation word.
  std::string out;
  out.reserve(30);
  for (uint32_t w : words) {
    out.push_back(static_cast<char>((w >> 22) & 0xFF));
    out.push_back(static_cast<char>((w >> 14) & 0xFF));
    out.push_back(static_cast<char>((w >> 6) & 0xFF));
  }
  return out;
}

}  // namespace

kj::ArrayPtr<capnp::word> UbloxMsgParser::parse_gps_ephemeris(ubx_t::rxm_sfrbx_t* msg) {
  const std::vector<uint32_t>& body = msg->body();
  // Receiver input: a wrong word count is a bad frame, not a broken program.
  if (body.size() != 10) {
    throw DecodeError("GPS subframe of " + std::to_string(body.size()) + " words, expected 10");
  }
  std::string subframe_data = subframe_bytes(body);
  int subframe_id;
  {
    ByteStream stream(subframe_data);
    gps_t subframe(&stream);
    subframe_id = static_cast<int>(subframe.how()->subframe_id());
  }
  if (subframe_id < 1 || subframe_id > 3) return {};

  auto& satellite = gps_subframes[msg->sv_id()];
  satellite[subframe_id] = std::move(subframe_data);
  if (satellite.size() < 3) return {};

  MessageBuilder msg_builder(space_);
  auto eph = msg_builder.initEvent().initUbloxGnss().initEphemeris();
  eph.setSvId(msg->sv_id());

  uint64_t iodc_lsb, iode_s2, iode_s3;
  int week;
  {
    ByteStream stream(satellite[1]);
    gps_t subframe(&stream);
    auto* s1 = static_cast<gps_t::subframe_1_t*>(subframe.body());
    eph.setTgd(s1->t_gd() * std::pow(2, -31));
    eph.setToc(s1->t_oc() * std::pow(2, 4));
    eph.setAf2(s1->af_2() * std::pow(2, -55));
    eph.setAf1(s1->af_1() * std::pow(2, -43));
    eph.setAf0(s1->af_0() * std::pow(2, -31));
    eph.setSvHealth(s1->sv_health());
    eph.setTowCount(subframe.how()->tow_count());
    // Ten received bits: place them in GPS weeks 1877 to 2900.
    week = static_cast<int>(s1->week_no()) + 1024;
    if (week < 1877) week = static_cast<int>(s1->week_no()) + 2048;
    iodc_lsb = s1->iodc_lsb();
  }
  {
    ByteStream stream(satellite[2]);
    gps_t subframe(&stream);
    auto* s2 = static_cast<gps_t::subframe_2_t*>(subframe.body());
    // Sent in the last two hours of a week, referring to the start of the next.
    if (s2->t_oe() == 0 && subframe.how()->tow_count() * 6 > 597599) week += 1;
    eph.setCrs(s2->c_rs() * std::pow(2, -5));
    eph.setDeltaN(s2->delta_n() * std::pow(2, -43) * kGpsPi);
    eph.setM0(s2->m_0() * std::pow(2, -31) * kGpsPi);
    eph.setCuc(s2->c_uc() * std::pow(2, -29));
    eph.setEcc(s2->e() * std::pow(2, -33));
    eph.setCus(s2->c_us() * std::pow(2, -29));
    eph.setA(std::pow(s2->sqrt_a() * std::pow(2, -19), 2.0));
    eph.setToe(s2->t_oe() * std::pow(2, 4));
    iode_s2 = s2->iode();
  }
  {
    ByteStream stream(satellite[3]);
    gps_t subframe(&stream);
    auto* s3 = static_cast<gps_t::subframe_3_t*>(subframe.body());
    eph.setCic(s3->c_ic() * std::pow(2, -29));
    eph.setOmega0(s3->omega_0() * std::pow(2, -31) * kGpsPi);
    eph.setCis(s3->c_is() * std::pow(2, -29));
    eph.setI0(s3->i_0() * std::pow(2, -31) * kGpsPi);
    eph.setCrc(s3->c_rc() * std::pow(2, -5));
    eph.setOmega(s3->omega() * std::pow(2, -31) * kGpsPi);
    eph.setOmegaDot(s3->omega_dot() * std::pow(2, -43) * kGpsPi);
    eph.setIode(s3->iode());
    eph.setIDot(s3->idot() * std::pow(2, -43) * kGpsPi);
    iode_s3 = s3->iode();
  }
  eph.setToeWeek(week);
  eph.setTocWeek(week);

  gps_subframes.erase(msg->sv_id());
  // Subframes of different data sets are dropped.
  if (iodc_lsb != iode_s2 || iode_s2 != iode_s3) return {};
  return space_.flatten(msg_builder);
}

}  // namespace gnssd
