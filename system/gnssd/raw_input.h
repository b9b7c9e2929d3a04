#pragma once

#include <capnp/common.h>
#include <kj/array.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "system/gnssd/ublox_msg.h"

namespace gnssd {

// Sends one flattened message on a service.
using PublishFn = std::function<void(const char* service, kj::ArrayPtr<capnp::word> words)>;

// Feeds one chunk of receiver bytes through the parser and publishes the
// message of every complete frame. A frame that cannot be decoded or sent is
// logged and dropped. Stops early when should_stop turns true.
void process_chunk(UbloxMsgParser& parser, double log_time, const uint8_t* data, size_t size,
                   const std::function<bool()>& should_stop, const PublishFn& publish);

// Reads one received message as a ubloxRaw event and processes its bytes.
// Anything else, or a damaged message, is logged and skipped; returns
// whether the message was processed.
bool process_raw_event(UbloxMsgParser& parser, kj::ArrayPtr<const capnp::word> message,
                       const std::function<bool()>& should_stop, const PublishFn& publish);

}  // namespace gnssd
