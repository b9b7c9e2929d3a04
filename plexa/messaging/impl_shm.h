#pragma once

// Shared-memory backend: sockets and a poller over the queues of shmq.h.

#include <csignal>
#include <memory>
#include <vector>

#include "plexa/messaging/heap_message.h"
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

class SHMQMessage : public HeapMessage {
 public:
  // Adopts bytes allocated with new[].
  void takeOwnership(char* data, size_t size) { adopt(data, size); }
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
