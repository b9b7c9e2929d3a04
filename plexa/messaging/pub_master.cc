/*
 * Opens one publisher per named service on the process's shared context at construction. It then
 * sends either raw bytes or a builder's flat encoding, looked up by service name.
 */
#include "plexa/messaging/pub_master.h"

#include <stdexcept>
#include <string>

#include "plexa/messaging/message_context.h"
#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/services.h"

PubMaster::PubMaster(const std::vector<const char*>& service_list) {
  for (const char* name : service_list) {
    PLEXA_ASSERT(services.count(name) > 0);
    PubSocket* socket = PubSocket::create(message_context.context(), name);
    PLEXA_ASSERT(socket);
    // A name listed twice replaces, and so deletes, its earlier socket.
    sockets_[name].reset(socket);
  }
}

int PubMaster::send(const char* name, capnp::byte* data, size_t size) {
  auto it = sockets_.find(name);
  if (it == sockets_.end()) throw std::out_of_range(std::string("not a service of this publisher: ") + name);
  return it->second->send(reinterpret_cast<char*>(data), size);
}

int PubMaster::send(const char* name, MessageBuilder& msg) {
  // bytes point into msg's own buffer and stay valid until its next toBytes.
  auto bytes = msg.toBytes();
  return send(name, bytes.begin(), bytes.size());
}
