#include "plexa/messaging/shmq.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

#include "plexa/messaging/asymmetric_fence.h"
#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/shm_file.h"
#include "plexa/messaging/wakeup_target.h"

namespace {

// Every shared word is read and written as a whole 64-bit atomic.
uint64_t load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
void store(uint64_t* p, uint64_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

uint64_t pack(uint32_t cycle, uint32_t offset) { return (uint64_t(cycle) << 32) | offset; }
uint32_t cycle_of(uint64_t packed) { return uint32_t(packed >> 32); }
uint32_t offset_of(uint64_t packed) { return uint32_t(packed & 0xFFFFFFFFu); }

uint64_t align8(uint64_t n) { return n & ~uint64_t(7); }

// Slot count as stored in the file, bounded by the slots that exist.
int readers_in_use(const shmq_queue_t* q) {
  uint64_t n = load(q->num_readers);
  return n > NUM_READERS ? NUM_READERS : int(n);
}

void sigusr2_handler(int signal) {
  PLEXA_ASSERT(signal == SIGUSR2);
}

void install_wakeup_handler() {
  struct sigaction action {};
  action.sa_handler = sigusr2_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the signal must end a reader's sleep
  sigaction(SIGUSR2, &action, nullptr);
}

void wake(uint64_t uid) {
  // A slot with uid 0 holds no reader; a thread id may outlive its reader.
  if (!may_wake(uid)) return;
  syscall(SYS_tkill, pid_t(uid & 0xFFFFFFFFu), SIGUSR2);
}

// An offset read from the file can be used only when a size word fits there.
bool offset_in_ring(const shmq_queue_t* q, uint64_t offset) {
  return offset % 8 == 0 && q->size >= 8 && offset <= q->size - 8;
}

}  // namespace

std::string shmq_queue_path(const std::string& service) {
  return shm_path_under_prefix("", service);
}

uint64_t shmq_get_uid() {
  std::random_device device("/dev/urandom");
  std::uniform_int_distribution<uint32_t> distribution(0, 0xFFFFFFFFu);
  uint64_t random_half = distribution(device);
  uint64_t tid = uint32_t(syscall(SYS_gettid));
  return (random_half << 32) | tid;
}

int shmq_msg_init_size(shmq_msg_t* msg, size_t size) {
  msg->size = size;
  msg->data = new (std::nothrow) char[size];
  return msg->data == nullptr ? -1 : 0;
}

int shmq_msg_init_data(shmq_msg_t* msg, char* data, size_t size) {
  int r = shmq_msg_init_size(msg, size);
  if (r == 0) std::memcpy(msg->data, data, size);
  return r;
}

int shmq_msg_close(shmq_msg_t* msg) {
  if (msg->size > 0) delete[] msg->data;
  msg->data = nullptr;
  msg->size = 0;
  return 0;
}

int shmq_new_queue(shmq_queue_t* q, const char* path, size_t size) {
  PLEXA_ASSERT(size < 0xFFFFFFFF);
  install_wakeup_handler();

  std::string full_path = shmq_queue_path(path);
  const uint64_t file_size = size + SHMQ_HEADER_SIZE;
  int fd = full_path.empty() ? -1 : open_shm_file(full_path, file_size);
  if (fd < 0) {
    int saved_errno = full_path.empty() ? EINVAL : errno;
    if (full_path.empty()) full_path = std::string("/dev/shm/") + path;
    std::printf("Warning, could not open: %s\n", full_path.c_str());
    std::fflush(stdout);
    errno = saved_errno;
    return -1;
  }
  if (ftruncate(fd, off_t(file_size)) < 0) {
    close(fd);
    return -1;
  }
  void* mem = mmap(nullptr, file_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mem == MAP_FAILED) return -1;

  char* base = static_cast<char*>(mem);
  auto word = [base](size_t index) { return reinterpret_cast<uint64_t*>(base) + index; };
  q->mmap_p = base;
  q->num_readers = word(0);
  q->write_pointer = word(1);
  q->write_uid = word(2);
  for (int i = 0; i < NUM_READERS; ++i) {
    q->read_pointers[i] = word(3 + i);
    q->read_valids[i] = word(3 + NUM_READERS + i);
    q->read_uids[i] = word(3 + 2 * NUM_READERS + i);
  }
  q->data = base + SHMQ_HEADER_SIZE;
  q->size = size;
  q->reader_id = -1;
  q->read_conflate = false;
  q->endpoint = path;
  q->sleep_marks = std::make_shared<SleepMarks>();
  q->sleep_marks->open(path);
  return 0;
}

void shmq_close_queue(shmq_queue_t* q) {
  if (q->mmap_p != nullptr) {
    munmap(q->mmap_p, q->size + SHMQ_HEADER_SIZE);
    q->mmap_p = nullptr;
  }
  q->sleep_marks.reset();
}

void shmq_init_publisher(shmq_queue_t* q) {
  uint64_t uid = shmq_get_uid();
  store(q->write_uid, uid);
  store(q->num_readers, 0);
  for (int i = 0; i < NUM_READERS; ++i) {
    store(q->read_valids[i], 0);
    store(q->read_uids[i], 0);
  }
  q->write_uid_local = uid;
  q->light_publish_fence = register_light_publisher_fence();
}

void shmq_init_subscriber(shmq_queue_t* q) {
  PLEXA_ASSERT(q != NULL);
  PLEXA_ASSERT(q->num_readers != NULL);

  uint64_t uid = shmq_get_uid();
  uint64_t n;
  for (;;) {
    n = load(q->num_readers);
    if (n + 1 > NUM_READERS) {
      // Every slot is handed out: wipe them all; their holders register again.
      store(q->num_readers, 0);
      for (int i = 0; i < NUM_READERS; ++i) {
        store(q->read_valids[i], 0);
        uint64_t old_uid = load(q->read_uids[i]);
        store(q->read_uids[i], 0);
        wake(old_uid);
      }
      continue;
    }
    if (__atomic_compare_exchange_n(q->num_readers, &n, n + 1, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      break;
    }
  }

  q->reader_id = int(n);
  q->read_uid_local = uid;
  if (q->sleep_marks) q->sleep_marks->claim(int(n), uid);
  store(q->read_valids[n], 0);
  store(q->read_pointers[n], 0);
  store(q->read_uids[n], uid);
  store(q->read_valids[n], 1);
  const uint64_t write_pointer = load(q->write_pointer);
  q->seen_write_pointer = q->read_pointer_local = write_pointer;
  store(q->read_pointers[n], write_pointer);
}

void shmq_reset_reader(shmq_queue_t* q) {
  int id = q->reader_id;
  store(q->read_valids[id], 1);
  const uint64_t write_pointer = load(q->write_pointer);
  q->seen_write_pointer = q->read_pointer_local = write_pointer;
  store(q->read_pointers[id], write_pointer);
}

int shmq_msg_send(shmq_msg_t* msg, shmq_queue_t* q) {
  if (load(q->write_uid) != q->write_uid_local) {
    std::printf("Killing old publisher: %s\n", q->endpoint.c_str());
    std::fflush(stdout);
    errno = EADDRINUSE;
    return -1;
  }

  uint64_t total_msg_size = align8(msg->size + 15);
  PLEXA_ASSERT(3 * total_msg_size <= q->size);

  int num_readers = readers_in_use(q);
  uint64_t write_pointer = load(q->write_pointer);
  uint32_t cycle = cycle_of(write_pointer);
  uint64_t w = offset_of(write_pointer);

  // A write position that cannot come from a sound writer is restarted at
  // the next cycle rather than followed out of the ring.
  bool damaged = !offset_in_ring(q, w);
  int64_t remaining = int64_t(q->size) - int64_t(w) - int64_t(total_msg_size) - 8;
  if (damaged || remaining <= 0) {
    if (!damaged) {
      store(reinterpret_cast<uint64_t*>(q->data + w), uint64_t(-1));
    }
    for (int i = 0; i < num_readers; ++i) {
      uint64_t rp = load(q->read_pointers[i]);
      if (offset_of(rp) > w && cycle_of(rp) != cycle) store(q->read_valids[i], 0);
    }
    cycle += 1;
    store(q->write_pointer, pack(cycle, 0));
    w = 0;
  }

  for (int i = 0; i < num_readers; ++i) {
    uint64_t rp = load(q->read_pointers[i]);
    uint64_t r = offset_of(rp);
    if (r >= w && r < w + total_msg_size && cycle_of(rp) != cycle) {
      store(q->read_valids[i], 0);
    }
  }

  __atomic_store_n(reinterpret_cast<int64_t*>(q->data + w), int64_t(msg->size), __ATOMIC_RELEASE);
  std::memcpy(q->data + w + 8, msg->data, msg->size);
  // The store releases the copied bytes and must come before the reads of
  // the sleep marks below. A full fence here would wait for the whole copy
  // to leave the store buffer; where the kernel fences this process on a
  // reader's request before that reader sleeps, a compiler barrier does.
  const uint64_t new_write_pointer = pack(cycle, uint32_t(align8(w + msg->size + 15)));
  if (q->light_publish_fence) {
    __atomic_store_n(q->write_pointer, new_write_pointer, __ATOMIC_RELEASE);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
  } else {
    store(q->write_pointer, new_write_pointer);
  }

  // The write pointer is stored before the marks are read: a reader whose
  // mark is clear sets it later and then still sees this message.
  for (int i = 0; i < num_readers; ++i) {
    const uint64_t uid = load(q->read_uids[i]);
    if (!q->sleep_marks || q->sleep_marks->needs_signal(i, uid)) wake(uid);
  }
  return int(msg->size);
}

namespace {

// Steps shared by receive and ready: re-register a reader that lost its slot
// and jump an invalidated one to the newest message.
void take_back_slot(shmq_queue_t* q) {
  int id = q->reader_id;
  PLEXA_ASSERT(id >= 0);
  for (;;) {
    id = q->reader_id;
    if (load(q->read_uids[id]) != q->read_uid_local) {
      shmq_init_subscriber(q);
      continue;
    }
    if (load(q->read_valids[id]) == 0) {
      shmq_reset_reader(q);
      continue;
    }
    return;
  }
}

// The reader moves to `read_pointer`, in its own copy and in the file.
void move_reader(shmq_queue_t* q, uint64_t read_pointer) {
  q->read_pointer_local = read_pointer;
  store(q->read_pointers[q->reader_id], read_pointer);
}

// The write pointer as far as this reader needs it: the one it last loaded
// while there are messages before it, else the file's.
uint64_t write_pointer_for(shmq_queue_t* q, uint64_t read_pointer) {
  if (offset_of(read_pointer) == offset_of(q->seen_write_pointer) || q->read_conflate) {
    q->seen_write_pointer = load(q->write_pointer);
  }
  return q->seen_write_pointer;
}

}  // namespace

namespace {

// The receive of shmq_msg_recv and shmq_msg_recv_into: with `own_buffer` the
// bytes go into a new[] buffer of their own, else into `buffer` when they fit.
int receive(shmq_msg_t* msg, shmq_queue_t* q, bool own_buffer, char* buffer, size_t capacity) {
  int markers_followed = 0;
  for (;;) {
    take_back_slot(q);
    int id = q->reader_id;

    const uint64_t read_pointer = q->read_pointer_local;
    const uint32_t cycle = cycle_of(read_pointer);
    const uint64_t o = offset_of(read_pointer);
    uint64_t write_pointer = write_pointer_for(q, read_pointer);
    const uint64_t w = offset_of(write_pointer);
    if (o == w) {
      msg->size = 0;
      return 0;
    }
    // The read position lives in the shared file: check it before use.
    if (!offset_in_ring(q, o)) {
      shmq_reset_reader(q);
      continue;
    }

    int64_t size = __atomic_load_n(reinterpret_cast<int64_t*>(q->data + o), __ATOMIC_ACQUIRE);
    if (load(q->read_valids[id]) == 0) {
      shmq_reset_reader(q);
      continue;
    }
    if (size == -1) {
      // The writer has wrapped since; where to, only the file tells.
      write_pointer = q->seen_write_pointer = load(q->write_pointer);
      // A valid reader is at most one cycle behind the writer, so it meets
      // at most one marker on its way to the write position, never in the
      // writer's own cycle, and never at offset 0 (a sound writer does not
      // wrap there). Anything else is a chain that never reaches the writer.
      if (o == 0 || cycle == cycle_of(write_pointer) || ++markers_followed > 1) {
        shmq_reset_reader(q);
        continue;
      }
      move_reader(q, pack(cycle + 1, 0));
      continue;
    }
    // A size word that does not fit the ring is damage, not a message.
    if (size <= 0 || uint64_t(size) > q->size - o - 8) {
      shmq_reset_reader(q);
      continue;
    }

    uint32_t next = uint32_t(o + uint64_t(size) + 15) & ~uint32_t(7);
    if (q->read_conflate && next != w) {
      move_reader(q, pack(cycle, next));
      continue;
    }

    if (own_buffer) {
      buffer = new (std::nothrow) char[size];
      if (buffer == nullptr) {
        msg->size = 0;
        return -1;
      }
    } else if (uint64_t(size) > capacity) {
      // Left unread: the caller comes back with a buffer of this size.
      msg->data = nullptr;
      msg->size = size_t(size);
      errno = ENOBUFS;
      return -1;
    }
    msg->data = buffer;
    msg->size = size_t(size);
    // The copy's loads follow the acquiring loads above; the sequentially
    // consistent store keeps them before the test of the valid flag.
    std::memcpy(msg->data, q->data + o + 8, msg->size);
    move_reader(q, pack(cycle, next));

    if (load(q->read_valids[id]) == 1) return int(size);

    // The writer overtook us during the copy; these bytes may be torn.
    if (own_buffer) shmq_msg_close(msg);
    msg->data = nullptr;
    msg->size = 0;
    shmq_reset_reader(q);
  }
}

}  // namespace

int shmq_msg_recv(shmq_msg_t* msg, shmq_queue_t* q) { return receive(msg, q, true, nullptr, 0); }

int shmq_msg_recv_into(shmq_msg_t* msg, shmq_queue_t* q, char* buffer, size_t capacity) {
  return receive(msg, q, false, buffer, capacity);
}

int shmq_msg_ready(shmq_queue_t* q) {
  take_back_slot(q);
  const uint64_t read_pointer = q->read_pointer_local;
  return offset_of(read_pointer) != offset_of(write_pointer_for(q, read_pointer)) ? 1 : 0;
}

namespace {

// Tests every item that is not ready yet; returns how many became ready.
int test_items(shmq_pollitem_t items[], size_t num_items) {
  int num = 0;
  for (size_t i = 0; i < num_items; ++i) {
    if (items[i].revents == 0 && shmq_msg_ready(items[i].q)) {
      items[i].revents = 1;
      ++num;
    }
  }
  return num;
}

void mark_asleep(shmq_pollitem_t items[], size_t num_items, bool asleep) {
  for (size_t i = 0; i < num_items; ++i) {
    shmq_queue_t* q = items[i].q;
    if (q->sleep_marks) q->sleep_marks->set_asleep(q->reader_id, asleep);
  }
}

// A publisher that streams messages sends the next one within microseconds;
// re-testing that long costs less than a sleep and its wake-up signal.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(20);

}  // namespace

int shmq_spin(shmq_pollitem_t items[], size_t num_items) {
  for (size_t i = 0; i < num_items; ++i) items[i].revents = 0;
  int num = test_items(items, num_items);
  const auto spin_end = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  while (num == 0 && std::chrono::steady_clock::now() < spin_end) num = test_items(items, num_items);
  return num;
}

int shmq_sleep_poll(shmq_pollitem_t items[], size_t num_items, int timeout) {
  for (size_t i = 0; i < num_items; ++i) items[i].revents = 0;
  int num = test_items(items, num_items);
  if (num > 0 || timeout == 0) return num;

  // Without a timeout the sleep goes on in steps of 100 ms.
  using Clock = std::chrono::steady_clock;
  const auto step = std::chrono::milliseconds(timeout == -1 ? 100 : timeout);
  auto deadline = Clock::now() + step;

  // SIGUSR2 stays blocked from before the mark is set until after the sleep:
  // a signal sent after the last test waits as pending, and the sleep takes
  // it at once. Taking it with sigtimedwait rather than letting a handler run
  // spares the wake-up a signal frame and the system call that returns from
  // it. Other signals (the exit handlers of a receive) still end the wait.
  sigset_t wakeup, previous;
  sigemptyset(&wakeup);
  sigaddset(&wakeup, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &wakeup, &previous);

  while (num == 0) {
    mark_asleep(items, num_items, true);
    num = test_items(items, num_items);
    if (num > 0) break;
    const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
    const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    struct timespec ts;
    ts.tv_sec = time_t(left_ns / 1000000000);
    ts.tv_nsec = long(left_ns % 1000000000);
    const int taken = sigtimedwait(&wakeup, nullptr, &ts);
    const bool timed_out = taken == -1 && errno == EAGAIN;
    mark_asleep(items, num_items, false);
    num = test_items(items, num_items);
    if (timed_out) {
      if (timeout != -1) break;
      deadline = Clock::now() + step;
    }
  }
  mark_asleep(items, num_items, false);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return num;
}

int shmq_poll(shmq_pollitem_t items[], size_t num_items, int timeout) {
  if (timeout == 0) return shmq_sleep_poll(items, num_items, 0);
  const int num = shmq_spin(items, num_items);
  return num > 0 ? num : shmq_sleep_poll(items, num_items, timeout);
}

int shmq_all_readers_updated(shmq_queue_t* q) {
  uint64_t write_pointer = load(q->write_pointer);
  int num_readers = readers_in_use(q);
  for (int i = 0; i < num_readers; ++i) {
    if (load(q->read_valids[i]) == 1 && load(q->read_pointers[i]) != write_pointer) return 0;
  }
  return num_readers > 0 ? 1 : 0;
}

void shmq_wait_for_subscriber(shmq_queue_t* q) {
  while (load(q->num_readers) == 0) {
  }
}
