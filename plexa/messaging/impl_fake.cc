/*
 * Turns descriptor numbers read from a shared file into events, keeping only numbers that name an
 * eventfd open in this process.
 */
#include "plexa/messaging/impl_fake.h"

#include <unistd.h>

namespace {

bool is_event_counter(int fd) {
  if (fd < 0) return false;
  char target[64] = {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
  // An eventfd descriptor links to this fixed anonymous-inode name.
  return n > 0 && std::string(target, size_t(n)) == "anon_inode:[eventfd]";
}

}  // namespace

Event event_from_shared_fd(int fd, bool configured) {
  return Event(configured && is_event_counter(fd) ? fd : -1);
}
