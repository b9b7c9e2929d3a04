#pragma once

// Which readers of a queue may be asleep. Beside each queue file lies a
// small file "<service>.sleepers" with one entry per reader slot: the uid of
// the reader that keeps the entry and a mark that the reader sets before its
// last test for messages and clears after its sleep. Such a reader sleeps
// with SIGUSR2 blocked everywhere but inside the sleep itself, so a wake-up
// signal sent after its last test is never lost, and a publisher that sees
// the mark cleared after writing a message knows the reader will still see
// that message without a signal. The mark numbers the reader's sleeps: one
// signal per sleep is enough, since the reader clears the mark and tests
// again after that signal ends its sleep, so the publisher signals a sleep
// it has signalled before no more. A reader that keeps no entry (one that
// tests and then sleeps without the mark) is signalled after every message.
// The queue file itself is untouched.

#include <cstdint>
#include <string>

class SleepMarks {
 public:
  SleepMarks() = default;
  ~SleepMarks();
  SleepMarks(const SleepMarks&) = delete;
  SleepMarks& operator=(const SleepMarks&) = delete;

  // Maps the marks file of the service; without it (it cannot be opened)
  // every reader counts as unmarked and is always signalled.
  void open(const std::string& service);
  bool is_open() const { return words_ != nullptr; }

  // Reader side: the slot now belongs to the reader with this uid.
  void claim(int slot, uint64_t uid);
  void set_asleep(int slot, bool asleep);
  static constexpr int kSlots = 18;  // NUM_READERS of shmq.h

  // Publisher side, called after each message: false only when the slot's
  // entry belongs to the reader with `uid` and its mark is clear, or shows
  // the sleep that an earlier call already answered true for (the caller
  // then sent the signal).
  bool needs_signal(int slot, uint64_t uid);

 private:
  // One cache line per slot: uid, mark.
  static constexpr int kWordsPerSlot = 8;
  uint64_t* words_ = nullptr;
  // Reader side: the number of this reader's last sleep.
  uint64_t sleeps_ = 0;
  // Publisher side: per slot the reader and sleep last signalled.
  uint64_t signalled_uid_[kSlots] = {};
  uint64_t signalled_sleep_[kSlots] = {};
};
