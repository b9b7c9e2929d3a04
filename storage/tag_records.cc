/*
 * Both tag keys hold strings of variable length, so asking either for a fixed maximum size throws.
 */
#include "storage/tag_records.h"

#include "storage/settings.h"

uint32_t Tag_Index_Local::max_size_of() {
  throw Unsupported_Error("static uint32 Tag_Index_Local::max_size_of()");
}

uint32_t Tag_Index_Global::max_size_of() {
  throw Unsupported_Error("static uint32 Tag_Index_Global::max_size_of()");
}
