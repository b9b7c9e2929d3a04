#pragma once

// The one messaging context of a process, created on first use.

#include <memory>
#include <mutex>

#include "plexa/messaging/messaging.h"

class MessageContext {
 public:
  Context* context();

 private:
  std::unique_ptr<Context> ctx_;
  std::once_flag init_flag;
};

extern MessageContext message_context;

// True when SIMULATION is exactly "1" at program start.
extern const bool SIMULATION;
