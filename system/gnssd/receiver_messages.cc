// Handlers that turn one decoded payload into one published message; none
// keeps state between frames.
#include <capnp/serialize.h>

#include "plexa/messaging/message_builder.h"
#include "system/gnssd/ublox_msg.h"
#include "system/gnssd/utc_seconds.h"

namespace gnssd {

// Builds a gpsLocationExternal event from a position fix; latitude and longitude are scaled by
// 1e-7, e.g. 473977418 becomes 47.3977418, and height, speed and accuracy by 1e-3.
kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_nav_pvt(ubx_t::nav_pvt_t* msg) {
  MessageBuilder msg_builder(space_);
  auto loc = msg_builder.initEvent().initGpsLocationExternal();
  loc.setSource(plexa::SensorSource::UBLOX);
  loc.setFlags(msg->flags());
  loc.setLatitude(msg->lat() * 1e-07);
  loc.setLongitude(msg->lon() * 1e-07);
  loc.setAltitude(msg->height() * 1e-03);
  loc.setSpeed(msg->g_speed() * 1e-03);
  // Heading uses 1e-5, so 9000000 becomes 90.
  loc.setBearingDeg(msg->head_mot() * 1e-5);
  loc.setAccuracy(msg->h_acc() * 1e-03);

  double seconds = static_cast<double>(
      utc_seconds(msg->year(), msg->month(), msg->day(), msg->hour(), msg->min(), msg->sec()));
  // Whole seconds become milliseconds, then nano adds its share: nano 250000000 adds 250, and the
  // sum is truncated to an integer.
  loc.setUnixTimestampMillis(static_cast<int64_t>(seconds * 1e+03 + msg->nano() * 1e-06));

  // Three entries taken from vel_n, vel_e and vel_d in that order, each scaled by 1e-3.
  auto vned = loc.initVNED(3);
  vned.set(0, static_cast<float>(msg->vel_n()) * 1e-03f);
  vned.set(1, static_cast<float>(msg->vel_e()) * 1e-03f);
  vned.set(2, static_cast<float>(msg->vel_d()) * 1e-03f);
  loc.setVerticalAccuracy(msg->v_acc() * 1e-03);
  loc.setBearingAccuracyDeg(msg->head_acc() * 1e-05);
  loc.setSpeedAccuracy(msg->s_acc() * 1e-03);
  // Each handler flattens through space_ and returns the result for gen_msg to pair with a service
  // name.
  return space_.flatten(msg_builder);
}

kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_rxm_rawx(ubx_t::rxm_rawx_t* msg) {
  MessageBuilder msg_builder(space_);
  auto report = msg_builder.initEvent().initUbloxGnss().initMeasurementReport();
  report.setRcvTow(msg->rcv_tow());
  report.setGpsWeek(msg->week());
  // Passing through int16_t keeps a negative count as its 16-bit pattern: -1 is stored as 65535,
  // while 18 stays 18.
  report.setLeapSeconds(static_cast<uint16_t>(static_cast<int16_t>(msg->leap_s())));

  const auto& meas = msg->meas();
  // The list is sized from the decoded entries; num_meas, set below, is copied as received.
  auto list = report.initMeasurements(meas.size());
  for (size_t i = 0; i < meas.size(); ++i) {
    const ubx_t::measurement_t& m = *meas[i];
    auto out = list[i];
    out.setSvId(m.sv_id());
    out.setGnssId(m.gnss_id());
    out.setGlonassFrequencyIndex(m.freq_id());
    out.setCno(m.cno());
    out.setLocktime(m.lock_time());
    out.setPseudorange(m.pr_mes());
    out.setCarrierCycles(m.cp_mes());
    out.setDoppler(m.do_mes());
    // 2^n for n below 16, exactly, without a call to pow per measurement.
    out.setPseudorangeStdev(0.01 * static_cast<double>(1u << (m.pr_stdev() & 15)));
    // Carrier phase is linear instead: cp_stdev 5 gives 0.004 * 5 = 0.02.
    out.setCarrierPhaseStdev(0.004 * (m.cp_stdev() & 15));
    out.setDopplerStdev(0.002 * static_cast<double>(1u << (m.do_stdev() & 15)));
    auto ts = out.initTrackingStatus();
    // Bits 0 to 3 of trk_stat each set one flag; higher bits are ignored.
    ts.setPseudorangeValid(m.trk_stat() & 1);
    ts.setCarrierPhaseValid(m.trk_stat() & 2);
    ts.setHalfCycleValid(m.trk_stat() & 4);
    ts.setHalfCycleSubtracted(m.trk_stat() & 8);
  }
  report.setNumMeas(msg->num_meas());

  auto status = report.initReceiverStatus();
  // Only bits 0 and 1 of rec_stat are used.
  status.setLeapSecValid(msg->rec_stat() & 1);
  status.setClkReset(msg->rec_stat() & 2);
  return space_.flatten(msg_builder);
}

// Copies the id and raw flags of each satellite entry without unpacking the flags.
kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_nav_sat(ubx_t::nav_sat_t* msg) {
  MessageBuilder msg_builder(space_);
  auto report = msg_builder.initEvent().initUbloxGnss().initSatReport();
  report.setITow(msg->itow());
  const auto& svs = msg->svs();
  auto list = report.initSvs(svs.size());
  for (size_t i = 0; i < svs.size(); ++i) {
    list[i].setSvId(svs[i]->sv_id());
    list[i].setGnssId(svs[i]->gnss_id());
    list[i].setFlagsBitfield(svs[i]->flags());
  }
  return space_.flatten(msg_builder);
}

kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_mon_hw(ubx_t::mon_hw_t* msg) {
  MessageBuilder msg_builder(space_);
  auto hw = msg_builder.initEvent().initUbloxGnss().initHwStatus();
  hw.setNoisePerMS(msg->noise_per_ms());
  hw.setAgcCnt(msg->agc_cnt());
  // The numeric codes carry over unchanged, known or not.
  hw.setAStatus(static_cast<plexa::AntennaSupervisorState>(msg->a_status()));
  hw.setAPower(static_cast<plexa::AntennaPowerStatus>(msg->a_power()));
  hw.setJamInd(msg->jam_ind());
  hw.setFlags(msg->flags());
  return space_.flatten(msg_builder);
}

kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_mon_hw2(ubx_t::mon_hw2_t* msg) {
  MessageBuilder msg_builder(space_);
  auto hw = msg_builder.initEvent().initUbloxGnss().initHwStatus2();
  hw.setOfsI(msg->ofs_i());
  hw.setMagI(msg->mag_i());
  hw.setOfsQ(msg->ofs_q());
  hw.setMagQ(msg->mag_q());
  // Four known sources map to their counterparts; any other value becomes UNDEFINED, unlike the
  // antenna codes above, which are cast unchanged.
  switch (msg->cfg_source()) {
    case ubx_t::mon_hw2_t::CONFIG_SOURCE_FLASH: hw.setCfgSource(plexa::ConfigSource::FLASH); break;
    case ubx_t::mon_hw2_t::CONFIG_SOURCE_OTP: hw.setCfgSource(plexa::ConfigSource::OTP); break;
    case ubx_t::mon_hw2_t::CONFIG_SOURCE_CONFIG_PINS:
      hw.setCfgSource(plexa::ConfigSource::CONFIGPINS);
      break;
    case ubx_t::mon_hw2_t::CONFIG_SOURCE_ROM: hw.setCfgSource(plexa::ConfigSource::ROM); break;
    default: hw.setCfgSource(plexa::ConfigSource::UNDEFINED); break;
  }
  hw.setLowLevCfg(msg->low_lev_cfg());
  hw.setPostStatus(msg->post_status());
  return space_.flatten(msg_builder);
}

}  // namespace gnssd
