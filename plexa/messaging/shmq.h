#pragma once

// Lock-free shared-memory message queue: one file under /dev/shm per service,
// one writer and up to 18 readers in any processes. The file is a 456-byte
// header of 64-bit words followed by the ring. Everything read from the file
// is treated as untrusted: another process (or a damaged file) may hold any
// value in any word.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "plexa/messaging/sleep_marks.h"

constexpr int NUM_READERS = 18;
constexpr uint64_t SHMQ_HEADER_SIZE = 456;

struct shmq_queue_t {
  uint64_t* num_readers = nullptr;
  uint64_t* write_pointer = nullptr;
  uint64_t* write_uid = nullptr;
  uint64_t* read_pointers[NUM_READERS] = {};
  uint64_t* read_valids[NUM_READERS] = {};
  uint64_t* read_uids[NUM_READERS] = {};
  char* mmap_p = nullptr;
  char* data = nullptr;
  uint64_t size = 0;
  int reader_id = -1;
  uint64_t read_uid_local = 0;
  // Reader side, process-local. The reader's position is kept here and
  // stored into the file's read pointer after every move; messages up to the
  // write pointer it last loaded need no new load. So a reader that is behind
  // does not read the cache line the writer stores its pointer into.
  uint64_t read_pointer_local = 0;
  uint64_t seen_write_pointer = 0;
  uint64_t write_uid_local = 0;
  bool read_conflate = false;
  // Publisher side: readers fence for this process before they sleep, so
  // storing the write pointer needs no full fence of its own.
  bool light_publish_fence = false;
  std::string endpoint;
  // Process-local: which of this queue's readers may be asleep.
  std::shared_ptr<SleepMarks> sleep_marks;
};

struct shmq_msg_t {
  size_t size = 0;
  char* data = nullptr;  // new[]-allocated, freed by shmq_msg_close
};

struct shmq_pollitem_t {
  shmq_queue_t* q = nullptr;
  int revents = 0;
};

int shmq_new_queue(shmq_queue_t* q, const char* path, size_t size);
void shmq_close_queue(shmq_queue_t* q);
void shmq_init_publisher(shmq_queue_t* q);
void shmq_init_subscriber(shmq_queue_t* q);
int shmq_msg_send(shmq_msg_t* msg, shmq_queue_t* q);
int shmq_msg_recv(shmq_msg_t* msg, shmq_queue_t* q);
// shmq_msg_recv into the caller's buffer, which msg->data then points to.
// A message larger than `capacity` stays unread: -1 with errno ENOBUFS and
// its size in msg->size.
int shmq_msg_recv_into(shmq_msg_t* msg, shmq_queue_t* q, char* buffer, size_t capacity);
int shmq_msg_ready(shmq_queue_t* q);
// Marks the items that hold a message; the number marked. A timeout of -1
// waits without end, 0 only tests. Before it sleeps it re-tests for a few
// microseconds (shmq_spin), then sleeps (shmq_sleep_poll).
int shmq_poll(shmq_pollitem_t items[], size_t num_items, int timeout);
// The two halves of shmq_poll: re-testing for a few microseconds without
// sleeping, and testing then sleeping until a message or the timeout.
int shmq_spin(shmq_pollitem_t items[], size_t num_items);
int shmq_sleep_poll(shmq_pollitem_t items[], size_t num_items, int timeout);
int shmq_all_readers_updated(shmq_queue_t* q);
int shmq_msg_init_size(shmq_msg_t* msg, size_t size);
int shmq_msg_init_data(shmq_msg_t* msg, char* data, size_t size);
int shmq_msg_close(shmq_msg_t* msg);
void shmq_reset_reader(shmq_queue_t* q);
void shmq_wait_for_subscriber(shmq_queue_t* q);
uint64_t shmq_get_uid();

// Full path of a service's file under /dev/shm, honouring VORANT_PREFIX.
// Empty when the prefix would leave /dev/shm.
std::string shmq_queue_path(const std::string& service);
