/*
 * Maps one small file per endpoint under the shared-memory base directory's plexa_events/ tree and
 * wraps eventfd counters as Event views. SocketEventHandle maps the file, creating missing
 * directories along the way. With override it makes two non-blocking eventfds and stores their
 * numbers in the file, then closes them when destroyed; it always unmaps and unlinks the file on
 * destruction. Blocking waits go through wait_readable, which turns errors and timeouts into
 * exceptions. The fake-mode switches are environment variables of the calling process.
 */
#include "plexa/messaging/socket_event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/shm_file.h"

namespace {

// Directories are searched as well as read, so they need the execute bits.
constexpr mode_t kEventDirMode = 0775;

std::string event_dir(const std::string& identifier) {
  // An identifier with a parent reference yields an empty string, which event_state_shm_mmap turns
  // into an exception.
  if (has_parent_reference(identifier)) return "";
  std::string base = shm_base_dir();
  if (base.empty()) return "";
  std::string dir = base + "plexa_events/";
  if (!identifier.empty()) dir += identifier + "/";
  return dir;
}

std::string pid_text() { return std::to_string(getpid()); }

// Waits on the descriptors with every signal blocked except those that
// should still end the program.
int wait_readable(std::vector<pollfd>& fds, int timeout_sec) {
  sigset_t mask;
  sigfillset(&mask);
  // These four stay deliverable so the program can still be stopped or alarmed; every other signal
  // is blocked only for the ppoll call.
  sigdelset(&mask, SIGALRM);
  sigdelset(&mask, SIGINT);
  sigdelset(&mask, SIGTERM);
  sigdelset(&mask, SIGQUIT);

  struct timespec timeout {};
  // Whole seconds only; a negative timeout passes a null pointer, so ppoll waits without limit.
  timeout.tv_sec = timeout_sec;
  int r = ppoll(fds.data(), fds.size(), timeout_sec < 0 ? nullptr : &timeout, &mask);
  if (r < 0) {
    throw std::runtime_error("Event poll failed, errno: " + std::to_string(errno) +
                             " pid: " + pid_text());
  }
  // A timeout is thrown, not returned, so callers of wait never see it as a normal result.
  if (r == 0) throw std::runtime_error("Event timed out pid: " + pid_text());
  return r;
}

}  // namespace

bool createDirectory(std::string path, mode_t mode) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), mode) == 0) return true;
  // An existing path counts only if it is a directory.
  if (errno == EEXIST) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Only a missing parent justifies the recursive retry; other errors fail at once.
  if (errno != ENOENT) return false;

  size_t slash = path.rfind('/');
  // A slash at index 0 would make the root the parent, which is not created.
  if (slash == std::string::npos || slash == 0) return false;
  if (!createDirectory(path.substr(0, slash), mode)) return false;
  if (mkdir(path.c_str(), mode) == 0) return true;
  // EEXIST here covers another process creating the directory between the two mkdir calls.
  return errno == EEXIST;
}

void* event_state_shm_mmap(const std::string& endpoint, const std::string& identifier,
                           std::string* shm_path) {
  std::string dir = event_dir(identifier);
  if (dir.empty()) throw std::runtime_error("Could not open shared memory file.");
  // The result is ignored; a missing directory makes open_shm_file fail below.
  createDirectory(dir, kEventDirMode);

  std::string path = dir + endpoint;
  int fd = open_shm_file(path, sizeof(EventState));
  if (fd < 0) throw std::runtime_error("Could not open shared memory file.");
  // Sizing the file to sizeof(EventState) ensures the whole mapping is backed.
  if (ftruncate(fd, sizeof(EventState)) < 0) {
    close(fd);
    throw std::runtime_error("Could not truncate shared memory file.");
  }
  void* mem = mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (mem == MAP_FAILED) throw std::runtime_error("Could not map shared memory file.");
  if (shm_path != nullptr) *shm_path = path;
  return mem;
}

void Event::throw_if_invalid() const {
  if (event_fd == -1) throw std::runtime_error("Event does not have valid file descriptor.");
}

void Event::set() const {
  throw_if_invalid();
  uint64_t value = 1;
  // An eventfd write adds the value to the counter, making the descriptor readable.
  ssize_t count = write(event_fd, &value, sizeof(value));
  PLEXA_ASSERT(count == sizeof(uint64_t));
}

int Event::clear() const {
  throw_if_invalid();
  uint64_t value = 0;
  // Non-blocking counter: a read of an unset counter just leaves 0.
  ssize_t count = read(event_fd, &value, sizeof(value));
  (void)count;
  // The counter's value before the read reset it, or 0 when it was unset.
  return int(value);
}

void Event::wait(int timeout_sec) const {
  throw_if_invalid();
  std::vector<pollfd> fds = {{event_fd, POLLIN, 0}};
  wait_readable(fds, timeout_sec);
}

bool Event::peek() const {
  throw_if_invalid();
  pollfd fds = {event_fd, POLLIN, 0};
  // A zero timeout only tests readability.
  return poll(&fds, 1, 0) != 0;
}

int Event::wait_for_one(const std::vector<Event>& events, int timeout_sec) {
  std::vector<pollfd> fds;
  for (const Event& event : events) {
    event.throw_if_invalid();
    fds.push_back({event.fd(), POLLIN, 0});
  }
  wait_readable(fds, timeout_sec);
  for (size_t i = 0; i < fds.size(); ++i) {
    // When several are readable, the lowest index wins.
    if (fds[i].revents & POLLIN) return int(i);
  }
  throw std::runtime_error("Event poll failed, no events ready");
}

SocketEventHandle::SocketEventHandle(const std::string& endpoint, const std::string& identifier,
                                     bool override) {
  state = static_cast<EventState*>(event_state_shm_mmap(endpoint, identifier, &shm_path));
  if (override) {
    state->fds[RECV_CALLED] = eventfd(0, EFD_NONBLOCK);
    state->fds[RECV_READY] = eventfd(0, EFD_NONBLOCK);
    owns_fds = true;
  }
}

SocketEventHandle::~SocketEventHandle() {
  if (owns_fds) {
    close(state->fds[RECV_CALLED]);
    close(state->fds[RECV_READY]);
  }
  munmap(state, sizeof(EventState));
  // Unlinking means a later handle for the same path gets a newly created file.
  unlink(shm_path.c_str());
}

bool SocketEventHandle::is_enabled() const { return state->enabled == 1; }
void SocketEventHandle::set_enabled(bool enabled) { state->enabled = enabled; }
Event SocketEventHandle::recv_called() const { return Event(state->fds[RECV_CALLED]); }
Event SocketEventHandle::recv_ready() const { return Event(state->fds[RECV_READY]); }

void SocketEventHandle::toggle_fake_events(bool enabled) {
  if (enabled) {
    // Affects this process's environment and children started afterwards.
    setenv("PLEXA_FAKE", "1", 1);
  } else {
    unsetenv("PLEXA_FAKE");
  }
}

void SocketEventHandle::set_fake_prefix(const std::string& prefix) {
  if (prefix.empty()) {
    unsetenv("PLEXA_FAKE_PREFIX");
  } else {
    setenv("PLEXA_FAKE_PREFIX", prefix.c_str(), 1);
  }
}

std::string SocketEventHandle::fake_prefix() {
  const char* prefix = std::getenv("PLEXA_FAKE_PREFIX");
  return prefix == nullptr ? "" : prefix;
}
