#pragma once

// Socket event files: a controlling process decides when a fake subscriber
// of another process may take its next message. The two event counters of a
// socket are published to the subscriber through a 12-byte shared file.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

enum EventPurpose { RECV_CALLED = 0, RECV_READY = 1 };

struct EventState {
  int fds[2];
  uint8_t enabled;  // 1: the handshake is on
};
static_assert(sizeof(EventState) == 12, "the event file is 12 bytes");

// Maps the event file of `endpoint` (under plexa_events/ and the identifier's
// directory) and returns the mapping; throws std::runtime_error on failure.
void* event_state_shm_mmap(const std::string& endpoint, const std::string& identifier,
                           std::string* shm_path = nullptr);

// Makes `path` and every missing parent directory. True when it exists as a
// directory afterwards.
bool createDirectory(std::string path, mode_t mode);

// A view of an event counter descriptor; it does not own the descriptor.
class Event {
 public:
  explicit Event(int fd = -1) : event_fd(fd) {}

  void set() const;
  int clear() const;
  void wait(int timeout_sec = -1) const;
  bool peek() const;
  bool is_valid() const { return event_fd != -1; }
  int fd() const { return event_fd; }

  static int wait_for_one(const std::vector<Event>& events, int timeout_sec = -1);

 private:
  void throw_if_invalid() const;
  int event_fd;
};

// The controller's side of one socket's event file.
class SocketEventHandle {
 public:
  SocketEventHandle(const std::string& endpoint, const std::string& identifier = "",
                    bool override = true);
  ~SocketEventHandle();
  SocketEventHandle(const SocketEventHandle&) = delete;
  SocketEventHandle& operator=(const SocketEventHandle&) = delete;

  bool is_enabled() const;
  void set_enabled(bool enabled);
  Event recv_called() const;
  Event recv_ready() const;

  static void toggle_fake_events(bool enabled);
  static void set_fake_prefix(const std::string& prefix);
  static std::string fake_prefix();

 private:
  std::string shm_path;
  EventState* state = nullptr;
  // Descriptor numbers found in the file belong to whoever wrote them.
  bool owns_fds = false;
};
