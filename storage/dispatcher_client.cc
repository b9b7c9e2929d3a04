/*
 * Connects a process to the dispatcher and speaks its request protocol. The constructor ignores
 * SIGPIPE, opens the shared record as a plain file under the installation prefix, maps it
 * read-only and parses the database folder and shadow name from it. It then connects a Unix socket
 * in that folder and sends the process id. Every request is sent with send_message and answered by
 * 4-byte replies that receive_reply reads whole and in order, so each reply must be read before
 * the next request's replies can be matched. Write state is judged by whether the shadow name's
 * ".lock" file holds this process's pid, checked between replies.
 */
#include "storage/dispatcher_client.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef TESSEL_INSTALL_PREFIX
// Used only when the build names no prefix; set_installation_prefix() replaces it at run time.
#define TESSEL_INSTALL_PREFIX "/usr/local"
#endif

namespace {

// A function-local static, so the string exists on first use and installation_prefix() and
// set_installation_prefix() share one value.
std::string& prefix_setting() {
  static std::string prefix = TESSEL_INSTALL_PREFIX;
  return prefix;
}

const std::string client_origin = "Dispatcher_Client::";

// Builds the origin of each File_Error raised here, e.g. origin_of("3") gives
// "Dispatcher_Client::3".
std::string origin_of(const std::string& step) { return client_origin + step; }

// memcpy reads a value at any offset, such as 16 plus a directory length, without alignment
// faults; the byte order is the host's.
uint32_t read_u32(const unsigned char* data) {
  uint32_t value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so changes to the wall clock neither shorten nor stretch a wait.
uint64_t elapsed_ms(Clock::time_point start) {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

const std::string& installation_prefix() { return prefix_setting(); }

void set_installation_prefix(const std::string& prefix) { prefix_setting() = prefix; }

// Not the POSIX call: the shared name, stripped of leading slashes, names a plain file under the
// prefix's tmp folder. "/tessel" with prefix "/usr/local" opens "/usr/local/tmp/tessel". An empty
// name or one of slashes only returns -1 with EINVAL, as a failed open would.
int shm_open(const std::string& shared_name) {
  std::string::size_type start = shared_name.find_first_not_of('/');
  if (start == std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // The client only reads the record, so it never needs write access to it.
  std::string path = installation_prefix() + "/tmp/" + shared_name.substr(start);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// stat() follows links, and any failure, a missing permission included, counts as absent.
bool file_present(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// A backlog of 0 makes open() connect as a client; any other value binds and listens. An empty
// path leaves the socket unopened.
Unix_Socket::Unix_Socket(const std::string& path, uint32_t backlog) : backlog(backlog) {
  if (!path.empty())
    open(path);
}

Unix_Socket::~Unix_Socket() { close(); }

// Resetting to -1 makes repeated calls harmless, so the destructor after a failed open() closes
// nothing twice.
void Unix_Socket::close() {
  if (socket_descriptor >= 0)
    ::close(socket_descriptor);
  socket_descriptor = -1;
}

// Any earlier descriptor is released first. A listening socket is made non-blocking, bound, opened
// to every user by chmod 0666 and given a backlog capped at SOMAXCONN.
void Unix_Socket::open(const std::string& path) {
  close();
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw File_Error(errno, path, "Unix_Socket::1");
  // From here on the descriptor is ours to release on every failure.
  socket_descriptor = fd;
  // errno is saved before close(), which may change it, so the File_Error carries the failing
  // call's error.
  auto fail = [this, &path](const char* origin) {
    int error = errno;
    close();
    throw File_Error(error, path, origin);
  };

  if (backlog != 0) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
      fail("Unix_Socket::2");
  }

  if (path.size() > max_path_length) {
    close();
    throw File_Error(0, path, "Unix_Socket::3");
  }
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path is copied without its terminator; the zeroed address supplies the byte after it.
  std::memcpy(address.sun_path, path.data(), path.size());
  const sockaddr* generic = reinterpret_cast<const sockaddr*>(&address);

  if (backlog != 0) {
    if (bind(fd, generic, sizeof address) < 0)
      fail("Unix_Socket::4");
    if (chmod(path.c_str(), 0666) < 0)
      fail("Unix_Socket::5");
    if (listen(fd, int(std::min<uint32_t>(backlog, SOMAXCONN))) < 0)
      fail("Unix_Socket::6");
  } else {
    if (connect(fd, generic, sizeof address) < 0)
      fail("Unix_Socket::7");
  }
}

// Layout read here: a u32 directory length L at offset 12, the directory at 16, a u32 shadow
// length S at 16 + L and the shadow name at 20 + L. With L = 10 and S = 5 the record needs at
// least 35 bytes. Bytes 0 to 11 are not read.
Dispatcher_Record parse_dispatcher_record(const unsigned char* data, std::size_t size,
                                          const std::string& shared_name) {
  const std::string bad_record = origin_of("3");
  // Offsets are computed in 64 bits so that no length can wrap them.
  if (size < 16)
    throw File_Error(0, shared_name, bad_record);
  uint64_t db_dir_length = read_u32(data + 12);
  if (20 + db_dir_length > size)
    throw File_Error(0, shared_name, bad_record);
  uint64_t shadow_length = read_u32(data + 16 + db_dir_length);
  if (20 + db_dir_length + shadow_length > size)
    throw File_Error(0, shared_name, bad_record);

  Dispatcher_Record record;
  record.db_dir.assign(reinterpret_cast<const char*>(data + 16), db_dir_length);
  record.shadow_name.assign(reinterpret_cast<const char*>(data + 20 + db_dir_length),
                            shadow_length);
  // A relative directory would depend on where the process happens to run.
  if (record.db_dir.empty() || record.db_dir[0] != '/' ||
      record.db_dir.find('\0') != std::string::npos ||
      record.shadow_name.find('\0') != std::string::npos)
    throw File_Error(0, shared_name, bad_record);
  return record;
}

Dispatcher_Client::Descriptor::~Descriptor() {
  if (fd_ >= 0)
    ::close(fd_);
}

// The whole file is mapped read-only and shared. An empty file is refused with the bad-record
// origin, since a zero-length mmap fails.
Dispatcher_Client::Mapping::Mapping(int fd, const std::string& shared_name) {
  struct stat status;
  if (fstat(fd, &status) < 0)
    throw File_Error(errno, shared_name, origin_of("2"));
  if (status.st_size <= 0)
    throw File_Error(0, shared_name, origin_of("3"));
  void* address = mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED)
    throw File_Error(errno, shared_name, origin_of("2"));
  address_ = address;
  size_ = std::size_t(status.st_size);
}

Dispatcher_Client::Mapping::~Mapping() {
  if (address_)
    munmap(address_, size_);
}

namespace {

// Runs before any member that may send: a closed connection must give EPIPE.
int ignore_sigpipe_then_open(const std::string& shared_name) {
  // The setting is process-wide and outlasts the client.
  signal(SIGPIPE, SIG_IGN);
  int fd = shm_open(shared_name);
  if (fd < 0)
    throw File_Error(errno, shared_name, origin_of("1"));
  return fd;
}

}  // namespace

Dispatcher_Client::Dispatcher_Client(const std::string& shared_name,
                                     const Dispatcher_Timing& timing)
    : shared_name(shared_name),
      shm_fd(ignore_sigpipe_then_open(shared_name)),
      shm(shm_fd.get(), shared_name),
      timing(timing) {
  // assign() copies the strings, so the record's fields do not point into the mapping.
  Dispatcher_Record record = parse_dispatcher_record(shm.data(), shm.size(), shared_name);
  db_dir = record.db_dir;
  shadow_name = record.shadow_name;

  // The shared name is appended with no slash added: "/db/" and "tessel" give "/db/tessel". The
  // pid is sent without waiting for a reply.
  socket.open(db_dir + shared_name);
  send_message(uint32_t(getpid()), origin_of("4"));
}

Dispatcher_Client::~Dispatcher_Client() = default;

// Adds a trailing slash only when missing: "/db" gives "/db/".
std::string Dispatcher_Client::get_db_dir() const {
  if (!db_dir.empty() && db_dir.back() == '/')
    return db_dir;
  return db_dir + "/";
}

// send() may take fewer bytes than asked, so the loop resends the rest; EINTR is retried, and
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void Dispatcher_Client::send_bytes(const unsigned char* bytes, std::size_t count,
                                   const std::string& origin) {
  std::size_t sent = 0;
  while (sent < count) {
    ssize_t result = ::send(socket.descriptor(), bytes + sent, count - sent, MSG_NOSIGNAL);
    if (result < 0) {
      if (errno == EINTR)
        continue;
      throw File_Error(errno, shared_name, origin);
    }
    sent += std::size_t(result);
  }
}

// A timeout of 0 waits without limit (poll with -1). Otherwise one deadline from start covers all
// partial reads, and running out returns false with reply left at 0. A poll timeout loops back to
// that deadline check, and EAGAIN is retried through poll.
bool Dispatcher_Client::receive_reply(uint32_t& reply, const std::string& origin,
                                      uint32_t timeout_ms) {
  reply = 0;
  unsigned char bytes[sizeof reply];
  std::size_t received = 0;
  Clock::time_point start = Clock::now();
  // The reply is collected whole: a reply split in transit would otherwise
  // shift every later reply on the connection.
  while (received < sizeof bytes) {
    int wait = -1;
    if (timeout_ms != 0) {
      uint64_t spent = elapsed_ms(start);
      if (spent >= timeout_ms)
        return false;
      wait = int(timeout_ms - spent);
    }
    struct pollfd ready = {socket.descriptor(), POLLIN, 0};
    int polled = poll(&ready, 1, wait);
    if (polled < 0) {
      if (errno == EINTR)
        continue;
      throw File_Error(errno, shared_name, origin);
    }
    if (polled == 0)
      continue;
    ssize_t result = ::recv(socket.descriptor(), bytes + received, sizeof bytes - received, 0);
    if (result < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      throw File_Error(errno, shared_name, origin);
    }
    // The dispatcher has gone away: no further reply can come.
    if (result == 0)
      throw File_Error(ECONNRESET, shared_name, origin);
    received += std::size_t(result);
  }
  std::memcpy(&reply, bytes, sizeof reply);
  return true;
}

// Only a timeout is an error (ETIMEDOUT); a zero reply is returned to the caller.
uint32_t Dispatcher_Client::await_reply(const std::string& origin) {
  uint32_t reply = 0;
  if (!receive_reply(reply, origin, timing.reply_timeout_ms))
    throw File_Error(ETIMEDOUT, shared_name, origin);
  return reply;
}

uint32_t Dispatcher_Client::ack_arrived() { return await_reply(origin_of("ack_arrived")); }

// Compares the first number in the lock file with this process's pid.
bool Dispatcher_Client::lock_held_by_us() const {
  std::string lock_name = shadow_name + ".lock";
  if (!file_present(lock_name))
    return false;
  // An unreadable lock file or one without a number names nobody.
  long long holder = 0;
  std::ifstream lock(lock_name);
  if (!(lock >> holder))
    holder = 0;
  return holder == (long long)getpid();
}

// Waits for whichever ends first, the write wait limit or the reply timeout. With limit 10000,
// 9500 spent and reply timeout 1000, it waits 500 and reports a timeout under timeout_origin with
// error 0. With 2000 spent it waits 1000 and reports ETIMEDOUT under origin. A reply timeout of 0
// waits out the remaining limit.
uint32_t Dispatcher_Client::await_write_reply(Clock::time_point start,
                                              const std::string& origin,
                                              const std::string& timeout_origin) {
  uint64_t spent = elapsed_ms(start);
  if (spent >= timing.write_wait_limit_ms)
    throw File_Error(0, shared_name, timeout_origin);
  uint64_t left = timing.write_wait_limit_ms - spent;
  bool limited_by_write_wait = timing.reply_timeout_ms == 0 || left <= timing.reply_timeout_ms;
  uint32_t timeout = limited_by_write_wait ? uint32_t(left) : timing.reply_timeout_ms;

  uint32_t reply = 0;
  if (!receive_reply(reply, origin, timeout)) {
    if (limited_by_write_wait)
      throw File_Error(0, shared_name, timeout_origin);
    throw File_Error(ETIMEDOUT, shared_name, origin);
  }
  return reply;
}

// Each round reads one more reply without sending again, so it depends on further replies
// arriving. The whole wait is bounded by the write wait limit from start.
void Dispatcher_Client::await_write_state(bool held_by_us, const std::string& origin,
                                          const std::string& timeout_origin) {
  Clock::time_point start = Clock::now();
  while (true) {
    uint32_t reply = await_write_reply(start, origin, timeout_origin);
    if (reply != 0 && lock_held_by_us() == held_by_us)
      return;
    millisleep(timing.write_wait_pause_ms);
  }
}

void Dispatcher_Client::write_start() {
  const std::string origin = origin_of("write_start::socket");
  send_message(uint32_t(WRITE_START), origin);
  await_write_state(true, origin, origin_of("write_start::timeout"));
}

void Dispatcher_Client::write_rollback() {
  const std::string origin = origin_of("write_rollback::socket");
  send_message(uint32_t(WRITE_ROLLBACK), origin);
  await_write_state(false, origin, origin_of("write_rollback::timeout"));
}

// Unlike write_start, it resends the command each round and pauses before each wait. It ends on a
// nonzero reply once the lock file no longer names this pid.
void Dispatcher_Client::write_commit() {
  const std::string origin = origin_of("write_commit::socket");
  const std::string timeout_origin = origin_of("write_commit::timeout");
  Clock::time_point start = Clock::now();
  while (true) {
    send_message(uint32_t(WRITE_COMMIT), origin);
    millisleep(timing.commit_pause_ms);
    uint32_t reply = await_write_reply(start, origin, timeout_origin);
    if (reply != 0 && !lock_held_by_us())
      return;
  }
}

// Each attempt sends four values. A reply equal to the command grants the request, RATE_LIMITED
// and any other nonzero reply raise at once, and 0 retries. The pause comes before either raise.
void Dispatcher_Client::request_read_and_idx(uint32_t max_allowed_time,
                                             uint64_t max_allowed_space,
                                             uint32_t client_token) {
  const std::string timeout_origin = origin_of("request_read_and_idx::timeout");
  for (uint32_t attempt = 1; attempt <= timing.read_request_attempts; ++attempt) {
    send_message(uint32_t(REQUEST_READ_AND_IDX), origin_of("request_read_and_idx::socket::1"));
    send_message(max_allowed_time, origin_of("request_read_and_idx::socket::2"));
    send_message(max_allowed_space, origin_of("request_read_and_idx::socket::3"));
    send_message(client_token, origin_of("request_read_and_idx::socket::4"));

    uint32_t reply = await_reply(origin_of("request_read_and_idx::socket"));
    if (reply == REQUEST_READ_AND_IDX)
      return;
    millisleep(timing.read_request_pause_ms);
    if (reply == RATE_LIMITED)
      throw File_Error(0, shared_name, origin_of("request_read_and_idx::rate_limited"));
    if (reply != 0)
      throw File_Error(0, shared_name, timeout_origin);
  }
  throw File_Error(0, shared_name, timeout_origin);
}

// A zero reply leads to a resend, up to report_sends times; with report_sends 0 it raises at once.
void Dispatcher_Client::report(uint32_t command, const std::string& origin,
                               const std::string& timeout_origin) {
  for (uint32_t sends = 0; sends < timing.report_sends; ++sends) {
    send_message(command, origin);
    if (await_reply(origin) != 0)
      return;
  }
  throw File_Error(0, shared_name, timeout_origin);
}

void Dispatcher_Client::read_idx_finished() {
  report(READ_IDX_FINISHED, origin_of("read_idx_finished::socket"),
         origin_of("read_idx_finished::timeout"));
}

void Dispatcher_Client::read_finished() {
  report(READ_FINISHED, origin_of("read_finished::socket"),
         origin_of("read_finished::timeout"));
}

// The rounds have no limit; each one is bounded only by the reply timeout.
void Dispatcher_Client::send_until_answered(const std::function<void()>& send_message_once,
                                            const std::string& origin) {
  do
    send_message_once();
  while (await_reply(origin) == 0);
}

void Dispatcher_Client::purge(uint32_t pid) {
  send_until_answered(
      [&] {
        send_message(uint32_t(PURGE), origin_of("purge::socket::1"));
        send_message(pid, origin_of("purge::socket::2"));
      },
      origin_of("purge::socket"));
}

void Dispatcher_Client::set_global_limits(uint64_t max_allowed_space,
                                          uint64_t max_allowed_time_units, int32_t rate_limit) {
  send_until_answered(
      [&] {
        send_message(uint32_t(SET_GLOBAL_LIMITS), origin_of("set_global_limits::1"));
        send_message(max_allowed_space, origin_of("set_global_limits::2"));
        send_message(max_allowed_time_units, origin_of("set_global_limits::3"));
        send_message(rate_limit, origin_of("set_global_limits::4"));
      },
      origin_of("set_global_limits"));
}

void Dispatcher_Client::terminate() {
  const std::string origin = origin_of("terminate::socket");
  send_until_answered([&] { send_message(uint32_t(TERMINATE), origin); }, origin);
}

void Dispatcher_Client::output_status() {
  const std::string origin = origin_of("output_status::socket");
  send_until_answered([&] { send_message(uint32_t(OUTPUT_STATUS), origin); }, origin);

  // Read after the dispatcher has answered; a missing file prints nothing.
  std::ifstream status(shadow_name + ".status");
  std::string line;
  // A last line without its line end is still being written; leave it out.
  while (std::getline(status, line) && !status.eof())
    std::cout << line << '\n';
  std::cout.flush();
}

uint32_t Dispatcher_Client::query_by_token(uint32_t token) {
  send_message(uint32_t(QUERY_BY_TOKEN), origin_of("query_by_token::socket::1"));
  send_message(token, origin_of("query_by_token::socket::2"));
  return await_reply(origin_of("query_by_token::socket"));
}

// Replies arrive as the status, then one record per running query, then numbers. Each record is
// first, second, third, fourth in two halves and fifth, and a first of 0 ends the list. The
// numbers run until a 0 and are sorted ascending, so no list can hold a real 0.
Dispatcher_Status Dispatcher_Client::query_my_status(uint32_t token) {
  send_message(uint32_t(QUERY_MY_STATUS), origin_of("query_my_status::socket::1"));
  send_message(token, origin_of("query_my_status::socket::2"));

  const std::string origin = origin_of("query_my_status::socket");
  Dispatcher_Status result;
  result.status = await_reply(origin);
  while (true) {
    Running_Query query;
    query.first = await_reply(origin);
    if (query.first == 0)
      break;
    query.second = await_reply(origin);
    query.third = await_reply(origin);
    uint64_t high = await_reply(origin);
    // The high half comes first: high 1 and low 5 give 4294967301.
    query.fourth = (high << 32) | await_reply(origin);
    query.fifth = await_reply(origin);
    result.running.push_back(query);
  }
  while (uint32_t number = await_reply(origin))
    result.numbers.push_back(int64_t(number));
  std::sort(result.numbers.begin(), result.numbers.end());
  return result;
}
