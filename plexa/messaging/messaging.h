#pragma once

// The interfaces through which the vehicle services talk to message
// services. The factories pick a backend from the environment at every call:
// shared-memory queues by default, ZeroMQ when ZMQ is set, and the fake
// (controlled) subscriber when PLEXA_FAKE is set.

#include <cstddef>
#include <string>
#include <vector>

constexpr int MAX_POLLERS = 128;

class Context {
 public:
  virtual void* getRawContext() = 0;
  static Context* create();
  virtual ~Context() = default;
};

class Message {
 public:
  virtual void init(size_t size) = 0;
  virtual void init(char* data, size_t size) = 0;
  virtual void close() = 0;
  virtual size_t getSize() = 0;
  virtual char* getData() = 0;
  virtual ~Message() = default;
};

class SubSocket {
 public:
  virtual int connect(Context* context, std::string endpoint, std::string address,
                      bool conflate = false, bool check_endpoint = true) = 0;
  virtual void setTimeout(int timeout) = 0;
  virtual Message* receive(bool non_blocking = false) = 0;
  virtual void* getRawSocket() = 0;
  static SubSocket* create();
  static SubSocket* create(Context* context, std::string endpoint,
                           std::string address = "127.0.0.1", bool conflate = false,
                           bool check_endpoint = true);
  virtual ~SubSocket() = default;
};

class PubSocket {
 public:
  virtual int connect(Context* context, std::string endpoint, bool check_endpoint = true) = 0;
  virtual int sendMessage(Message* message) = 0;
  virtual int send(char* data, size_t size) = 0;
  virtual bool all_readers_updated() = 0;
  static PubSocket* create();
  static PubSocket* create(Context* context, std::string endpoint, bool check_endpoint = true);
  virtual ~PubSocket() = default;
};

class Poller {
 public:
  virtual void registerSocket(SubSocket* socket) = 0;
  virtual std::vector<SubSocket*> poll(int timeout) = 0;
  static Poller* create();
  static Poller* create(std::vector<SubSocket*> sockets);
  virtual ~Poller() = default;
};

bool messaging_use_zmq();
bool messaging_use_fake();
