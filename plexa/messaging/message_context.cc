/*
 * Holds the process-wide context, created on the first context() call; std::call_once makes
 * concurrent first calls create it only once.
 */
#include "plexa/messaging/message_context.h"

#include <cstdlib>
#include <cstring>

MessageContext message_context;

const bool SIMULATION = [] {
  const char* value = std::getenv("SIMULATION");
  return value != nullptr && std::strcmp(value, "1") == 0;
}();

Context* MessageContext::context() {
  std::call_once(init_flag, [this] { ctx_.reset(Context::create()); });
  return ctx_.get();
}
