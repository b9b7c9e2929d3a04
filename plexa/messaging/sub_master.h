#pragma once

// Subscribes to a list of services and keeps, per service, the newest
// message with its arrival time and frame, and whether the service counts as
// alive and valid.

#include <capnp/serialize.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plexa/messaging/event.capnp.h"
#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"

class SubMaster {
 public:
  SubMaster(const std::vector<const char*>& service_list,
            const std::vector<const char*>& poll = {}, const char* address = nullptr,
            const std::vector<const char*>& ignore_alive = {});
  ~SubMaster();
  SubMaster(const SubMaster&) = delete;
  SubMaster& operator=(const SubMaster&) = delete;

  void update(int timeout = 1000);
  void update_msgs(uint64_t current_time,
                   const std::vector<std::pair<std::string, plexa::Event::Reader>>& messages);

  bool allAlive(const std::vector<const char*>& service_list = {});
  bool allValid(const std::vector<const char*>& service_list = {});
  bool allAliveAndValid(const std::vector<const char*>& service_list = {});
  void drain();

  bool updated(const char* name) const;
  bool alive(const char* name) const;
  bool valid(const char* name) const;
  uint64_t rcv_frame(const char* name) const;
  uint64_t rcv_time(const char* name) const;
  plexa::Event::Reader& operator[](const char* name) const;

  uint64_t frame = 0;

 private:
  struct SubMessage {
    std::string name;
    std::unique_ptr<SubSocket> socket;
    int freq = 0;
    bool updated = false, alive = false, valid = true, ignore_alive = false;
    uint64_t rcv_time = 0, rcv_frame = 0;
    bool is_polled = false;
    // Two buffers and readers, rebuilt in place without allocating: a new
    // message goes into the one not in use, so that a message the reader
    // rejects leaves the last good one readable.
    std::optional<capnp::FlatArrayMessageReader> msg_reader[2];
    AlignedBuffer aligned_buf[2];
    int current = 0;
    plexa::Event::Reader event;
  };

  bool all_(const std::vector<const char*>& service_list, bool valid, bool alive);

  std::unique_ptr<Poller> poller_;
  std::map<SubSocket*, std::unique_ptr<SubMessage>> messages_;
  std::map<std::string, SubMessage*> services_;
};
