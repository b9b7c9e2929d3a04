/*
 * Declares the ZeroMQ implementations of the messaging interfaces. Each class holds the raw ZeroMQ
 * handle it wraps and closes it in its destructor.
 */
#pragma once

// Network backend: each service is a ZeroMQ publisher bound to the service's
// TCP port; subscribers connect to that port on a given address.

#include <zmq.h>

#include <string>
#include <vector>

#include "plexa/messaging/heap_message.h"
#include "plexa/messaging/messaging.h"

class ZMQContext : public Context {
 public:
  ZMQContext() { context = zmq_ctx_new(); }
  void* getRawContext() override { return context; }
  // zmq_ctx_term blocks until every socket made from this context is closed, so those sockets must
  // be deleted first.
  ~ZMQContext() override { zmq_ctx_term(context); }

 private:
  void* context = nullptr;
};

class ZMQMessage : public HeapMessage {};

class ZMQSubSocket : public SubSocket {
 public:
  int connect(Context* context, std::string endpoint, std::string address,
              bool conflate = false, bool check_endpoint = true) override;
  void setTimeout(int timeout) override;
  Message* receive(bool non_blocking = false) override;
  void* getRawSocket() override { return sock; }
  ~ZMQSubSocket() override;

 private:
  void* sock = nullptr;
  // The endpoint text built by connect, kept for the socket's lifetime.
  std::string full_endpoint;
};

class ZMQPubSocket : public PubSocket {
 public:
  int connect(Context* context, std::string endpoint, bool check_endpoint = true) override;
  int sendMessage(Message* message) override;
  int send(char* data, size_t size) override;
  bool all_readers_updated() override;
  ~ZMQPubSocket() override;

 private:
  void* sock = nullptr;
  std::string full_endpoint;
};

class ZMQPoller : public Poller {
 public:
  void registerSocket(SubSocket* socket) override;
  std::vector<SubSocket*> poll(int timeout) override;

 private:
  std::vector<SubSocket*> sockets;
  // Zero-filled; only the first num_polls entries are used, and entry i belongs to sockets[i].
  zmq_pollitem_t polls[MAX_POLLERS] = {};
  size_t num_polls = 0;
};
