#ifndef TESSEL_STORAGE_DISPATCHER_CLIENT_H
#define TESSEL_STORAGE_DISPATCHER_CLIENT_H

// Client side of the connection to the database dispatcher, the outside
// daemon that hands out read and write rights on one database directory.
// The dispatcher publishes its directory in a small shared-memory record and
// listens on a Unix-domain socket in that directory; every message is a
// sequence of host-order integers and every reply one u32.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/types.h"

// Directory under whose "tmp/" the dispatchers publish their records. Fixed
// at build time (TESSEL_INSTALL_PREFIX); tests point it at a private
// directory so that they never touch a system folder.
const std::string& installation_prefix();
void set_installation_prefix(const std::string& prefix);

// Opens the shared-memory record of `shared_name` read-only. Returns the
// descriptor, or -1 with errno set (EINVAL for a name made only of "/").
int shm_open(const std::string& shared_name);

// True when a status query on `path` succeeds.
bool file_present(const std::string& path);

// One AF_UNIX stream socket: a listening server when `backlog` is not 0,
// otherwise a connected client.
class Unix_Socket {
 public:
  static constexpr std::size_t max_path_length = 106;

  explicit Unix_Socket(const std::string& path = "", uint32_t backlog = 0);
  ~Unix_Socket();
  Unix_Socket(const Unix_Socket&) = delete;
  Unix_Socket& operator=(const Unix_Socket&) = delete;

  void open(const std::string& path);
  int descriptor() const { return socket_descriptor; }

 private:
  void close();

  int socket_descriptor = -1;
  uint32_t backlog;
};

// The record a dispatcher publishes: its database directory, exactly as
// written, and the path prefix of its lock and status files.
struct Dispatcher_Record {
  std::string db_dir;
  std::string shadow_name;
};

// Decodes a record of `size` bytes. Lengths that do not fit the record, a
// directory that is not absolute or names with NUL bytes raise File_Error
// naming `shared_name`: the record steers where this process reads and writes.
Dispatcher_Record parse_dispatcher_record(const unsigned char* data, std::size_t size,
                                          const std::string& shared_name);

// Attempt counts, pauses and bounds of the client's waits. The defaults are
// the protocol's own; tests shorten the pauses.
struct Dispatcher_Timing {
  uint32_t read_request_attempts = 100;
  uint32_t read_request_pause_ms = 300;
  uint32_t report_sends = 300;
  uint32_t write_wait_pause_ms = 500;
  uint32_t commit_pause_ms = 200;
  // No write wait goes on longer than this, however the dispatcher answers.
  uint32_t write_wait_limit_ms = 3600 * 1000;
  // Longest silence accepted while one reply is awaited.
  uint32_t reply_timeout_ms = 600 * 1000;
};

// One query that the dispatcher reports as running. The dispatcher gives the
// values their meaning; this system only passes them on.
struct Running_Query {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t third = 0;
  uint64_t fourth = 0;
  uint64_t fifth = 0;

  bool operator==(const Running_Query& other) const {
    return first == other.first && second == other.second && third == other.third &&
           fourth == other.fourth && fifth == other.fifth;
  }
};

struct Dispatcher_Status {
  uint32_t status = 0;
  std::vector<Running_Query> running;
  // Ascending.
  std::vector<int64_t> numbers;
};

class Dispatcher_Client {
 public:
  // Command codes on the wire.
  enum Command : uint32_t {
    TERMINATE = 1,
    OUTPUT_STATUS = 2,
    PURGE = 4,
    SET_GLOBAL_LIMITS = 5,
    QUERY_MY_STATUS = 15,
    QUERY_BY_TOKEN = 20,
    WRITE_START = 101,
    WRITE_ROLLBACK = 102,
    WRITE_COMMIT = 103,
    REQUEST_READ_AND_IDX = 201,
    READ_IDX_FINISHED = 202,
    READ_FINISHED = 203,
  };
  static constexpr uint32_t RATE_LIMITED = 31;

  // Connects to the dispatcher that publishes `shared_name` and introduces
  // this process by its id. Ignores SIGPIPE for the whole process, so that a
  // closed connection fails a send instead of ending the process.
  explicit Dispatcher_Client(const std::string& shared_name,
                             const Dispatcher_Timing& timing = Dispatcher_Timing());
  // Ends the connection without a farewell command.
  ~Dispatcher_Client();
  Dispatcher_Client(const Dispatcher_Client&) = delete;
  Dispatcher_Client& operator=(const Dispatcher_Client&) = delete;

  // Waits until the write right is granted to this process.
  void write_start();
  void write_rollback();
  void write_commit();
  void request_read_and_idx(uint32_t max_allowed_time, uint64_t max_allowed_space,
                            uint32_t client_token);
  void read_idx_finished();
  void read_finished();
  void purge(uint32_t pid);
  uint32_t query_by_token(uint32_t token);
  Dispatcher_Status query_my_status(uint32_t token);
  void set_global_limits(uint64_t max_allowed_space, uint64_t max_allowed_time_units,
                         int32_t rate_limit);
  void terminate();
  // Copies the dispatcher's status file to standard output.
  void output_status();

  // Keep-alive hook of the query runtime's watchdog; sends nothing.
  void ping() const {}

  // Waits for one reply.
  uint32_t ack_arrived();

  template <typename T>
  void send_message(T value, const std::string& origin) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    send_bytes(bytes, sizeof(T), origin);
  }

  // The database directory, ending in "/".
  std::string get_db_dir() const;
  const std::string& get_shadow_name() const { return shadow_name; }

 private:
  // Owns the descriptor of the shared-memory record.
  class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

   private:
    int fd_;
  };

  // Owns a read-only mapping of a whole file.
  class Mapping {
   public:
    Mapping(int fd, const std::string& shared_name);
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    const unsigned char* data() const { return static_cast<const unsigned char*>(address_); }
    std::size_t size() const { return size_; }

   private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
  };

  void send_bytes(const unsigned char* bytes, std::size_t count, const std::string& origin);
  // Receives one u32 reply within `timeout_ms` (0: no limit). Returns false
  // when the time runs out; a closed connection or a receive error raises
  // File_Error with `origin`.
  bool receive_reply(uint32_t& reply, const std::string& origin, uint32_t timeout_ms);
  uint32_t await_reply(const std::string& origin);
  // Repeats a whole message until a non-zero reply arrives.
  void send_until_answered(const std::function<void()>& send_message_once,
                           const std::string& origin);
  // Receives one reply of a write wait that started at `start`.
  uint32_t await_write_reply(std::chrono::steady_clock::time_point start,
                             const std::string& origin, const std::string& timeout_origin);
  // Waits, without resending, until a non-zero reply arrives while the lock
  // file shows `held_by_us` as its state.
  void await_write_state(bool held_by_us, const std::string& origin,
                         const std::string& timeout_origin);
  void report(uint32_t command, const std::string& origin, const std::string& timeout_origin);
  bool lock_held_by_us() const;

  std::string shared_name;
  Descriptor shm_fd;
  Mapping shm;
  std::string db_dir;
  std::string shadow_name;
  Unix_Socket socket;
  Dispatcher_Timing timing;
};

#endif
