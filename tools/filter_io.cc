#include "tools/filter_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool read_all(std::FILE* in, std::string& text)
{
  char buffer[65536];
  std::size_t length;
  while ((length = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    text.append(buffer, length);
  return !std::ferror(in);
}

bool write_all(std::FILE* out, const std::string& text)
{
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

}  // namespace

int run_filter(std::string (*filter)(const std::string&))
{
  std::string input;
  if (!read_all(stdin, input))
  {
    std::fprintf(stderr, "Read error: %s\n", std::strerror(errno));
    return 1;
  }
  if (!write_all(stdout, filter(input)))
  {
    std::fprintf(stderr, "Write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
