#pragma once

// Fake backend: a subscriber that, before each receive, announces itself on
// one event and waits until a controlling process releases it on another
// (see socket_event.h). Publishers and contexts stay real.

#include <sys/mman.h>

#include <memory>
#include <string>
#include <vector>

#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/impl_zmq.h"
#include "plexa/messaging/messaging.h"
#include "plexa/messaging/socket_event.h"

// The descriptor numbers come from a shared file: only a number that names
// an event counter of this process is used; anything else (including the
// 0/0 of a file nobody has filled yet) gives an invalid event, never stdin.
Event event_from_shared_fd(int fd, bool configured);

template <typename TSubSocket>
class FakeSubSocket : public TSubSocket {
 public:
  ~FakeSubSocket() override {
    if (state != nullptr) munmap(state, sizeof(EventState));
  }

  int connect(Context* context, std::string endpoint, std::string address,
              bool conflate = false, bool check_endpoint = true) override {
    std::string identifier = SocketEventHandle::fake_prefix();
    state = static_cast<EventState*>(event_state_shm_mmap(endpoint, identifier));
    int called = state->fds[RECV_CALLED];
    int ready = state->fds[RECV_READY];
    bool configured = !(called == 0 && ready == 0);
    recv_called = std::make_unique<Event>(event_from_shared_fd(called, configured));
    recv_ready = std::make_unique<Event>(event_from_shared_fd(ready, configured));
    return TSubSocket::connect(context, endpoint, address, conflate, check_endpoint);
  }

  Message* receive(bool non_blocking = false) override {
    if (state->enabled == 1) {
      recv_called->set();
      recv_ready->wait();
      recv_ready->clear();
    }
    return TSubSocket::receive(non_blocking);
  }

 private:
  std::unique_ptr<Event> recv_called;
  std::unique_ptr<Event> recv_ready;
  EventState* state = nullptr;
};

class FakePoller : public Poller {
 public:
  void registerSocket(SubSocket* socket) override { sockets.push_back(socket); }
  // Every socket at once: the receives that follow do the handshakes.
  std::vector<SubSocket*> poll(int /*timeout*/) override { return sockets; }

 private:
  std::vector<SubSocket*> sockets;
};
