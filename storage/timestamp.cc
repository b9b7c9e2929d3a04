/*
 * Defines Timestamp's one out-of-line member, which always throws instead of answering.
 */
#include "storage/timestamp.h"

#include "storage/settings.h"

uint32_t Timestamp::max_size_of() {
  throw Unsupported_Error("static uint32 Timestamp::max_size_of()");
}
