// Feeds arbitrary bytes to the decoder of the dispatcher's shared-memory
// record. A record is either refused with File_Error or yields names that lie
// inside the bytes and satisfy the checks the client relies on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/dispatcher_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Dispatcher_Record record = parse_dispatcher_record(data, size, "/fuzz");
    if (record.db_dir.empty() || record.db_dir[0] != '/')
      __builtin_trap();
    if (record.db_dir.find('\0') != std::string::npos ||
        record.shadow_name.find('\0') != std::string::npos)
      __builtin_trap();
    if (20 + record.db_dir.size() + record.shadow_name.size() > size)
      __builtin_trap();
  } catch (const File_Error&) {
  }
  return 0;
}
