/*
 * Picks a backend by reading ZMQ and PLEXA_FAKE at each factory call and returns new objects that
 * the caller owns. The connecting factories print errno's message and return nullptr when connect
 * fails. A context and its sockets must come from the same backend, since a socket uses its
 * context's raw handle.
 */
#include "plexa/messaging/messaging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plexa/messaging/impl_fake.h"
#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/impl_zmq.h"
#include "plexa/messaging/plexa_assert.h"

bool messaging_use_zmq() {
  if (std::getenv("ZMQ") == nullptr) return false;
  // With ZMQ set, a set VORANT_PREFIX aborts the process through PLEXA_ASSERT after the message.
  if (std::getenv("VORANT_PREFIX") != nullptr) {
    std::fprintf(stderr, "VORANT_PREFIX not supported with ZMQ backend\n");
    PLEXA_ASSERT(false);
  }
  return true;
}

bool messaging_use_fake() { return std::getenv("PLEXA_FAKE") != nullptr; }

Context* Context::create() {
  // PLEXA_FAKE is not consulted here, so the context is always a ZeroMQ or shared-memory one.
  if (messaging_use_zmq()) return new ZMQContext();
  return new SHMQContext();
}

SubSocket* SubSocket::create() {
  bool fake = messaging_use_fake();
  bool zmq = messaging_use_zmq();
  if (fake) {
    if (zmq) return new FakeSubSocket<ZMQSubSocket>();
    return new FakeSubSocket<SHMQSubSocket>();
  }
  if (zmq) return new ZMQSubSocket();
  return new SHMQSubSocket();
}

SubSocket* SubSocket::create(Context* context, std::string endpoint, std::string address,
                             bool conflate, bool check_endpoint) {
  SubSocket* socket = SubSocket::create();
  int r = socket->connect(context, endpoint, address, conflate, check_endpoint);
  if (r == 0) return socket;
  std::fprintf(stderr, "Error, failed to connect SubSocket to %s: %s\n", endpoint.c_str(),
               std::strerror(errno));
  // The failed socket is deleted here, so callers must check for nullptr.
  delete socket;
  return nullptr;
}

PubSocket* PubSocket::create() {
  if (messaging_use_zmq()) return new ZMQPubSocket();
  return new SHMQPubSocket();
}

PubSocket* PubSocket::create(Context* context, std::string endpoint, bool check_endpoint) {
  PubSocket* socket = PubSocket::create();
  int r = socket->connect(context, endpoint, check_endpoint);
  if (r == 0) return socket;
  std::fprintf(stderr, "Error, failed to bind PubSocket to %s: %s\n", endpoint.c_str(),
               std::strerror(errno));
  delete socket;
  return nullptr;
}

Poller* Poller::create() {
  if (messaging_use_fake()) return new FakePoller();
  if (messaging_use_zmq()) return new ZMQPoller();
  return new SHMQPoller();
}

Poller* Poller::create(std::vector<SubSocket*> sockets) {
  Poller* poller = Poller::create();
  for (SubSocket* socket : sockets) poller->registerSocket(socket);
  return poller;
}
