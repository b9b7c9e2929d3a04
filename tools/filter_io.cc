/*
 * Streams standard input through a filter to standard output. run_filter reads up to 64 KiB at a
 * time with read_some, filters that block, and hands the whole result to write_all before the next
 * read. Both helpers retry calls interrupted by a signal.
 */
#include "tools/filter_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Reads what is available, up to `size` bytes: 0 at the end, -1 on failure.
ssize_t read_some(int fd, char* buffer, std::size_t size)
{
  ssize_t length;
  do
    length = read(fd, buffer, size);
  while (length < 0 && errno == EINTR);
  return length;
}

bool write_all(int fd, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size())
  {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
    if (written <= 0)
      return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int run_filter(std::string (*filter)(const std::string&))
{
  char buffer[65536];
  for (;;)
  {
    const ssize_t length = read_some(STDIN_FILENO, buffer, sizeof buffer);
    if (length == 0)
      return 0;
    if (length < 0)
    {
      std::fprintf(stderr, "Read error: %s\n", std::strerror(errno));
      return 1;
    }
    if (!write_all(STDOUT_FILENO, filter(std::string(buffer, static_cast<std::size_t>(length)))))
    {
      std::fprintf(stderr, "Write error: %s\n", std::strerror(errno));
      return 1;
    }
  }
}
