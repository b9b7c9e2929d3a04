// The update tool's output, read by the update screen as it arrives.
#include <cstddef>
#include <cstdint>

#include "revarozur/ui/qt/setup/progress_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray output(reinterpret_cast<const char*>(data), static_cast<int>(size));
  // Sanitizers watch the number conversions; the result itself is free.
  parseProgressOutput(output);
  return 0;
}
