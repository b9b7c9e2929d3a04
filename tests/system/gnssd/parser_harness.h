#pragma once

// Drives a UbloxMsgParser the way the daemon loop does and keeps what it
// publishes, readable as plexa::Event messages.

#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plexa/messaging/event.capnp.h"
#include "system/gnssd/raw_input.h"
#include "system/gnssd/ublox_msg.h"

namespace gnssd {

struct Published {
  std::string service;
  kj::Array<capnp::word> words;
  std::unique_ptr<capnp::FlatArrayMessageReader> reader;

  plexa::Event::Reader event() {
    if (!reader) reader = std::make_unique<capnp::FlatArrayMessageReader>(words);
    return reader->getRoot<plexa::Event>();
  }
};

class ParserHarness {
 public:
  // Offers one chunk at the given boot-time second; returns how many
  // messages it published.
  size_t feed(const std::string& chunk, double log_time = 1.0) {
    size_t before = published.size();
    process_chunk(
        parser, log_time, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
        [] { return false; },
        [this](const std::string& service, kj::ArrayPtr<capnp::word> words) {
          auto copy = kj::heapArray<capnp::word>(words.size());
          // Words are not assignable in every library edition: copy the bytes.
          if (words.size() != 0) std::memcpy(copy.begin(), words.begin(), words.size() * sizeof(capnp::word));
          published.push_back(Published{service, std::move(copy), nullptr});
        });
    return published.size() - before;
  }

  // The ubloxGnss content of the last published message.
  plexa::UbloxGnss::Reader last_gnss() {
    EXPECT_FALSE(published.empty());
    Published& p = published.back();
    EXPECT_EQ(p.service, "ubloxGnss");
    EXPECT_EQ(p.event().which(), plexa::Event::UBLOX_GNSS);
    return p.event().getUbloxGnss();
  }

  UbloxMsgParser parser;
  std::vector<Published> published;
};

// Everything the log client echoes on standard output while `body` runs.
// The client echoes every level once LOGPRINT is "debug" (see log_all.cc).
template <typename F>
std::string captured_log(F body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace gnssd
