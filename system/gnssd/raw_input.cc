/*
 * Turns queued raw events into published messages: process_raw_event checks the event kind and
 * catches any decode failure, then process_chunk runs the parser's add_data, gen_msg and reset
 * cycle over the bytes, publishing each non-empty result.
 */
#include "system/gnssd/raw_input.h"

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <algorithm>
#include <exception>

#include "common/swaglog.h"
#include "plexa/messaging/event.capnp.h"

namespace gnssd {

void process_chunk(UbloxMsgParser& parser, double log_time, const uint8_t* data, size_t size,
                   const std::function<bool()>& should_stop, const PublishFn& publish) {
  size_t consumed = 0;
  // should_stop is checked before each slice, so a stop request can leave the rest of the chunk
  // unparsed.
  while (consumed < size && !should_stop()) {
    // add_data reports here how many bytes it took, and the loop advances by that count.
    size_t this_time = 0;
    // add_data takes a 32-bit count; offer larger chunks in slices.
    uint32_t offered = static_cast<uint32_t>(std::min<size_t>(size - consumed, UINT32_MAX));
    if (parser.add_data(log_time, data + consumed, offered, this_time)) {
      try {
        auto msg = parser.gen_msg();
        // An empty flattened message, as gen_msg returns for unhandled types, is not published.
        if (msg.second.size() > 0) publish(msg.first, msg.second);
      } catch (const std::exception& e) {
        LOGE("Error parsing ublox message %s", e.what());
      }
      // Reset follows every completed frame, including one whose handler threw.
      parser.reset();
    }
    consumed += this_time;
  }
}

bool process_raw_event(UbloxMsgParser& parser, kj::ArrayPtr<const capnp::word> message,
                       const std::function<bool()>& should_stop, const PublishFn& publish) {
  // Whoever can write the queue controls these bytes: a damaged or foreign
  // message must not end the daemon.
  try {
    capnp::FlatArrayMessageReader reader(message);
    plexa::Event::Reader event = reader.getRoot<plexa::Event>();
    if (event.which() != plexa::Event::UBLOX_RAW) {
      LOGE("Skipping message that is not ubloxRaw: %d", static_cast<int>(event.which()));
      return false;
    }
    capnp::Data::Reader bytes = event.getUbloxRaw();
    // Scales by 1e-9, e.g. 2500000000 becomes 2.5.
    double log_time = event.getLogMonoTime() * 1e-9;
    process_chunk(parser, log_time, bytes.begin(), bytes.size(), should_stop, publish);
    return true;
  } catch (const kj::Exception& e) {
    LOGE("Skipping damaged ubloxRaw message: %s", e.getDescription().cStr());
  } catch (const std::exception& e) {
    LOGE("Skipping damaged ubloxRaw message: %s", e.what());
  }
  return false;
}

}  // namespace gnssd
