#pragma once

// Shared-memory backend: sockets and a poller over the queues of shmq.h.

#include <csignal>
#include <memory>
#include <vector>

#include "plexa/messaging/messaging.h"
#include "plexa/messaging/shmq.h"

// Ring size of every service queue (10 MiB).
constexpr size_t DEFAULT_SEGMENT_SIZE = 10 * 1024 * 1024;

// Set by SIGINT/SIGTERM while a blocking receive waits.
extern volatile sig_atomic_t shmq_do_exit;

class SHMQContext : public Context {
 public:
  void* getRawContext() override { return context; }

 private:
  void* context = nullptr;
};

// A message whose buffer and object memory go back to the spare memory of
// the thread that frees it (spare_message_memory.h), for its next receive.
class SHMQMessage final : public Message {
 public:
  SHMQMessage() = default;
  // Takes a buffer of `capacity` bytes from spare_message_memory holding
  // `size` bytes of message.
  SHMQMessage(char* data, size_t size, size_t capacity) : data_(data), size_(size), capacity_(capacity) {}
  SHMQMessage(const SHMQMessage&) = delete;
  SHMQMessage& operator=(const SHMQMessage&) = delete;
  void init(size_t size) override;
  void init(char* data, size_t size) override;
  void close() override;
  size_t getSize() override { return size_; }
  char* getData() override { return data_; }
  ~SHMQMessage() override { close(); }

  static void* operator new(size_t size);
  static void operator delete(void* memory);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class SHMQSubSocket : public SubSocket {
 public:
  int connect(Context* context, std::string endpoint, std::string address,
              bool conflate = false, bool check_endpoint = true) override;
  void setTimeout(int t) override { timeout = t; }
  Message* receive(bool non_blocking = false) override;
  void* getRawSocket() override { return q.get(); }
  ~SHMQSubSocket() override;

 private:
  std::unique_ptr<shmq_queue_t> q;
  int timeout = 0;
};

class SHMQPubSocket : public PubSocket {
 public:
  int connect(Context* context, std::string endpoint, bool check_endpoint = true) override;
  int sendMessage(Message* message) override;
  int send(char* data, size_t size) override;
  bool all_readers_updated() override;
  ~SHMQPubSocket() override;

 private:
  std::unique_ptr<shmq_queue_t> q;
};

class SHMQPoller : public Poller {
 public:
  void registerSocket(SubSocket* socket) override;
  std::vector<SubSocket*> poll(int timeout) override;

 private:
  std::vector<SubSocket*> sockets;
  shmq_pollitem_t polls[MAX_POLLERS];
  size_t num_polls = 0;
};
