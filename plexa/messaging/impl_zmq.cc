#include "plexa/messaging/impl_zmq.h"

#include <cstring>

#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/services.h"

namespace {

// The port of a known service, or the endpoint text itself when unchecked.
// services.at throws std::out_of_range for an unknown service.
std::string port_text(const std::string& endpoint, bool check_endpoint) {
  // For example, "carState" checked gives "8025", while an unchecked "9000" is used as the port
  // text unchanged.
  return check_endpoint ? std::to_string(services.at(endpoint).port) : endpoint;
}

}  // namespace

int ZMQSubSocket::connect(Context* context, std::string endpoint, std::string address,
                          bool conflate, bool check_endpoint) {
  sock = zmq_socket(context->getRawContext(), ZMQ_SUB);
  if (sock == nullptr) return -1;

  // An empty subscription prefix accepts every message; a SUB socket with no subscription receives
  // nothing.
  zmq_setsockopt(sock, ZMQ_SUBSCRIBE, "", 0);
  if (conflate) {
    int on = 1;
    zmq_setsockopt(sock, ZMQ_CONFLATE, &on, sizeof(on));
  }
  int reconnect_ivl = 500;
  // Caps the reconnect back-off at 500 ms.
  zmq_setsockopt(sock, ZMQ_RECONNECT_IVL_MAX, &reconnect_ivl, sizeof(reconnect_ivl));

  full_endpoint = "tcp://" + address + ":" + port_text(endpoint, check_endpoint);
  return zmq_connect(sock, full_endpoint.c_str());
}

void ZMQSubSocket::setTimeout(int timeout) {
  zmq_setsockopt(sock, ZMQ_RCVTIMEO, &timeout, sizeof(timeout));
}

Message* ZMQSubSocket::receive(bool non_blocking) {
  zmq_msg_t msg;
  PLEXA_ASSERT(zmq_msg_init(&msg) == 0);

  int rc = zmq_msg_recv(&msg, sock, non_blocking ? ZMQ_DONTWAIT : 0);
  Message* result = nullptr;
  if (rc >= 0) {
    auto* message = new ZMQMessage();
    message->init(static_cast<char*>(zmq_msg_data(&msg)), zmq_msg_size(&msg));
    result = message;
  }
  // zmq_msg_close may change errno. Restoring it lets a caller that got nullptr see the receive's
  // cause, such as EAGAIN after a timeout or with non_blocking.
  int saved_errno = errno;
  zmq_msg_close(&msg);
  errno = saved_errno;
  return result;
}

ZMQSubSocket::~ZMQSubSocket() {
  if (sock != nullptr) zmq_close(sock);
}

int ZMQPubSocket::connect(Context* context, std::string endpoint, bool check_endpoint) {
  sock = zmq_socket(context->getRawContext(), ZMQ_PUB);
  if (sock == nullptr) return -1;
  full_endpoint = "tcp://*:" + port_text(endpoint, check_endpoint);
  return zmq_bind(sock, full_endpoint.c_str());
}

int ZMQPubSocket::sendMessage(Message* message) {
  return send(message->getData(), message->getSize());
}

int ZMQPubSocket::send(char* data, size_t size) {
  return zmq_send(sock, data, size, ZMQ_DONTWAIT);
}

bool ZMQPubSocket::all_readers_updated() {
  // ZeroMQ does not tell a publisher what its subscribers have read.
  PLEXA_ASSERT(false);
  return false;
}

ZMQPubSocket::~ZMQPubSocket() {
  if (sock != nullptr) zmq_close(sock);
}

void ZMQPoller::registerSocket(SubSocket* socket) {
  // At most 127 sockets can be registered: once num_polls is 127, the test 128 < MAX_POLLERS
  // fails.
  PLEXA_ASSERT(num_polls + 1 < MAX_POLLERS);
  polls[num_polls].socket = socket->getRawSocket();
  polls[num_polls].events = ZMQ_POLLIN;
  ++num_polls;
  sockets.push_back(socket);
}

std::vector<SubSocket*> ZMQPoller::poll(int timeout) {
  std::vector<SubSocket*> ready;
  int rc = zmq_poll(polls, int(num_polls), timeout);
  // A failed poll, such as one cut short by a signal, looks the same as a timeout: an empty list.
  if (rc < 0) return ready;
  for (size_t i = 0; i < num_polls; ++i) {
    if (polls[i].revents) ready.push_back(sockets[i]);
  }
  return ready;
}
