#include "plexa/messaging/sleep_marks.h"

#include <sys/mman.h>
#include <unistd.h>

#include "plexa/messaging/asymmetric_fence.h"
#include "plexa/messaging/shm_file.h"
#include "plexa/messaging/shmq.h"

namespace {

constexpr uint64_t kFileSize = 4096;
static_assert(NUM_READERS * 8 * sizeof(uint64_t) <= kFileSize, "one line per slot");
static_assert(SleepMarks::kSlots == NUM_READERS, "an entry per reader slot");

uint64_t load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
void store(uint64_t* p, uint64_t v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

}  // namespace

SleepMarks::~SleepMarks() {
  if (words_ != nullptr) munmap(words_, kFileSize);
}

void SleepMarks::open(const std::string& service) {
  const std::string path = shm_path_under_prefix("", service + ".sleepers");
  if (path.empty() || words_ != nullptr) return;
  int fd = open_shm_file(path, kFileSize);
  if (fd < 0) return;
  if (ftruncate(fd, off_t(kFileSize)) == 0) {
    void* mem = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem != MAP_FAILED) words_ = static_cast<uint64_t*>(mem);
  }
  close(fd);
}

void SleepMarks::claim(int slot, uint64_t uid) {
  if (words_ == nullptr || slot < 0 || slot >= NUM_READERS) return;
  store(&words_[slot * kWordsPerSlot + 1], 0);
  // A publisher may skip its full fence and count on ours before each sleep;
  // a reader that cannot fence for it keeps no entry and gets every signal.
  store(&words_[slot * kWordsPerSlot], reader_fence_available() ? uid : 0);
}

void SleepMarks::set_asleep(int slot, bool asleep) {
  if (words_ == nullptr || slot < 0 || slot >= NUM_READERS) return;
  // Sleeps are numbered from 1; 0 is awake.
  if (asleep && ++sleeps_ == 0) sleeps_ = 1;
  store(&words_[slot * kWordsPerSlot + 1], asleep ? sleeps_ : 0);
  // The mark must be seen by a publisher, or the publisher's newest write
  // pointer by our next test; a publisher with a light fence is fenced here.
  if (asleep && !reader_fence()) store(&words_[slot * kWordsPerSlot], 0);
}

bool SleepMarks::needs_signal(int slot, uint64_t uid) {
  if (words_ == nullptr || uid == 0 || slot < 0 || slot >= NUM_READERS) return true;
  if (load(&words_[slot * kWordsPerSlot]) != uid) return true;
  const uint64_t sleep = load(&words_[slot * kWordsPerSlot + 1]);
  if (sleep == 0) return false;
  if (signalled_uid_[slot] == uid && signalled_sleep_[slot] == sleep) return false;
  signalled_uid_[slot] = uid;
  signalled_sleep_[slot] = sleep;
  return true;
}
