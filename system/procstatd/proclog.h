#pragma once

#include <cstddef>
#include <functional>

#include "plexa/messaging/event.capnp.h"
#include "plexa/messaging/message_builder.h"

// Kernel clock ticks per second and the memory page size, read at start.
extern const double jiffy;
extern const size_t page_size;

// The largest message the shared-memory queue accepts: a third of its 10 MiB
// ring, less the size word and alignment.
constexpr size_t kMaxProcLogBytes = 3495240;

void buildCPUTimes(plexa::ProcLog::Builder& builder);
void buildMemInfo(plexa::ProcLog::Builder& builder);
void buildProcs(plexa::ProcLog::Builder& builder);
void buildProcLogMessage(MessageBuilder& msg);

// Hands the flat message to `send` unless it is larger than the queue takes;
// an oversized message is logged as an error and dropped, so the daemon goes
// on with its next cycle. Returns whether it was handed on.
bool send_bounded(MessageBuilder& msg, const std::function<void(capnp::byte*, size_t)>& send);
