// Writes the compact-syntax request for a public-transport route, its stops
// and their surroundings to standard output.
#include "tools/expat_reader.h"
#include "tools/route_frame_request.h"
#include "tools/route_frame_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// This is the exit status for an options file that cannot be opened, read or parsed, and for a
// failed write of the request. 0 means success.
const int failure_status = 255;

bool starts_with(const std::string& text, const std::string& prefix)
{
  return text.compare(0, prefix.size(), prefix) == 0;
}

struct File_Closer
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Options files first, in command-line order, so that the other arguments
// override what they set.
bool read_options_files(int argc, char* argv[], Route_Frame_Settings& settings)
{
  // Each --options= argument is read in turn into the same settings, so a later file overwrites
  // the brim and appends to the display classes of the earlier ones.
  const std::string prefix = "--options=";
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    if (!starts_with(argument, prefix))
      continue;
    const std::string path = argument.substr(prefix.size());
    // File_Closer closes the file when the loop moves on or returns.
    std::unique_ptr<std::FILE, File_Closer> file(std::fopen(path.c_str(), "r"));
    if (!file)
    {
      std::cerr << "Couldn't open options file " << path << ": " << std::strerror(errno) << '\n';
      return false;
    }
    try
    {
      read_options_file(file.get(), settings);
    }
    catch (const Xml_Read_Error& error)
    {
      std::cerr << error.what() << '\n';
      return false;
    }
  }
  return true;
}

void apply_arguments(int argc, char* argv[], Route_Frame_Settings& settings)
{
  // Unknown arguments, --options= among them, are skipped. The offsets 7, 10, 6 and 11 are the
  // lengths of the matched prefixes, for example "--size=250" gives a brim of 250.
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    if (starts_with(argument, "--size="))
      settings.brim = std::atof(argument.c_str() + 7);
    else if (starts_with(argument, "--network="))
      settings.network = argument.substr(10);
    else if (starts_with(argument, "--ref="))
      settings.reference = argument.substr(6);
    else if (starts_with(argument, "--operator="))
      settings.operator_name = argument.substr(11);
  }
}

}  // namespace

int main(int argc, char* argv[])
{
  Route_Frame_Settings settings;
  if (!read_options_files(argc, argv, settings))
    return failure_status;
  apply_arguments(argc, argv, settings);

  std::cout << route_frame_request(settings) << std::flush;
  // The flush makes a failed write show in the stream state, so a cut request returns 255 instead
  // of 0.
  if (!std::cout)
  {
    std::cerr << "Write error\n";
    return failure_status;
  }
  return 0;
}
