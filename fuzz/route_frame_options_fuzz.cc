// Options files of route-frame-query come from users: any bytes must end in
// settings or a read error, and the request must still be written.
#include "tools/expat_reader.h"
#include "tools/route_frame_request.h"
#include "tools/route_frame_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

struct File_Closer
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  std::unique_ptr<std::FILE, File_Closer> file(
      fmemopen(const_cast<uint8_t*>(data), size, "r"));
  if (!file)
    return 0;
  Route_Frame_Settings settings;
  settings.brim = 1;
  try
  {
    read_options_file(file.get(), settings);
  }
  catch (const Xml_Read_Error&)
  {
    return 0;
  }
  route_frame_request(settings);
  return 0;
}
