#pragma once

// Publishes on a fixed list of services.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"

class PubMaster {
 public:
  explicit PubMaster(const std::vector<const char*>& service_list);
  // The size sent or -1; a service not given to the constructor throws
  // std::out_of_range.
  int send(const char* name, capnp::byte* data, size_t size);
  int send(const char* name, MessageBuilder& msg);

 private:
  // Looked up by the caller's name as it is: no string per message.
  std::map<std::string, std::unique_ptr<PubSocket>, std::less<>> sockets_;
};
