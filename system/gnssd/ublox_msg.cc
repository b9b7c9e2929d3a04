// Decoding of a complete frame and the choice of its handler.
#include "system/gnssd/ublox_msg.h"

#include "common/swaglog.h"

namespace gnssd {

namespace {

bool has_handler(uint16_t type) {
  switch (type) {
    case kNavPvt: case kNavSat: case kRxmSfrbx: case kRxmRawx: case kMonHw: case kMonHw2: return true;
    default: return false;
  }
}

}  // namespace

std::pair<const char*, kj::ArrayPtr<capnp::word>> UbloxMsgParser::gen_msg() {
  // Most frames of a receiver are of kinds without a handler: their type is
  // read from the checked header without running the decoder.
  const uint16_t type = static_cast<uint16_t>(msg_parse_buf[2] << 8 | msg_parse_buf[3]);
  if (!has_handler(type)) {
    LOGE("Unknown message type %x", type);
    return {"ubloxGnss", {}};
  }
  // The decoder reads the frame where it lies; nothing of it outlives this call.
  ByteStream stream(msg_parse_buf, bytes_in_parse_buf);
  ubx_t ubx(&stream);
  DecodedStruct* body = ubx.body();
  switch (ubx.msg_type()) {
    case kNavPvt:
      return {"gpsLocationExternal", gen_nav_pvt(static_cast<ubx_t::nav_pvt_t*>(body))};
    case kNavSat:
      return {"ubloxGnss", gen_nav_sat(static_cast<ubx_t::nav_sat_t*>(body))};
    case kRxmSfrbx:
      return {"ubloxGnss", gen_rxm_sfrbx(static_cast<ubx_t::rxm_sfrbx_t*>(body))};
    case kRxmRawx:
      return {"ubloxGnss", gen_rxm_rawx(static_cast<ubx_t::rxm_rawx_t*>(body))};
    case kMonHw:
      return {"ubloxGnss", gen_mon_hw(static_cast<ubx_t::mon_hw_t*>(body))};
    case kMonHw2:
      return {"ubloxGnss", gen_mon_hw2(static_cast<ubx_t::mon_hw2_t*>(body))};
    default:
      LOGE("Unknown message type %x", ubx.msg_type());
      return {"ubloxGnss", {}};
  }
}

kj::ArrayPtr<capnp::word> UbloxMsgParser::gen_rxm_sfrbx(ubx_t::rxm_sfrbx_t* msg) {
  switch (msg->gnss_id()) {
    case ubx_t::GNSS_TYPE_GPS: return parse_gps_ephemeris(msg);
    case ubx_t::GNSS_TYPE_GLONASS: return parse_glonass_ephemeris(msg);
    default: return {};
  }
}

}  // namespace gnssd
