#pragma once

#include <cstddef>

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
