#include "plexa/messaging/impl_shm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/services.h"
#include "plexa/messaging/spare_message_memory.h"

volatile sig_atomic_t shmq_do_exit = 0;

namespace {

void exit_signal_handler(int signal) {
  PLEXA_ASSERT(signal == SIGINT || signal == SIGTERM);
  shmq_do_exit = 1;
}

void warn_if_unknown(const std::string& endpoint, bool check_endpoint) {
  if (check_endpoint && services.count(endpoint) == 0) {
    std::printf("Warning, %s is not in service list.\n", endpoint.c_str());
    std::fflush(stdout);
  }
}

// Installs the exit handlers for the length of a blocking receive and puts
// the previous ones back afterwards.
class ExitSignalScope {
 public:
  ExitSignalScope() {
    struct sigaction action {};
    action.sa_handler = exit_signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }
  ~ExitSignalScope() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
  }
  ExitSignalScope(const ExitSignalScope&) = delete;
  ExitSignalScope& operator=(const ExitSignalScope&) = delete;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

// The buffer a receive copies into: a spare of this thread, replaced by a
// bigger one when the next message does not fit. Given back unless a message
// takes it.
class ReceiveBuffer {
 public:
  ReceiveBuffer() { data_ = spare_message_memory::take_any_buffer(&capacity_); }
  ~ReceiveBuffer() { spare_message_memory::give_buffer(data_, capacity_); }
  ReceiveBuffer(const ReceiveBuffer&) = delete;
  ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

  // As shmq_msg_recv: the size received, 0 for none, -1 on failure.
  int receive(shmq_queue_t* q) {
    for (;;) {
      shmq_msg_t msg;
      const int rc = shmq_msg_recv_into(&msg, q, data_, capacity_);
      if (rc >= 0 || errno != ENOBUFS) return rc;
      spare_message_memory::give_buffer(data_, capacity_);
      data_ = spare_message_memory::take_buffer(msg.size, &capacity_);
      if (data_ == nullptr) return -1;
    }
  }
  // The message of the last receive of `size` bytes, owning the buffer.
  Message* to_message(size_t size) {
    auto* message = new SHMQMessage(data_, size, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    return message;
  }

 private:
  char* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace

void* SHMQMessage::operator new(size_t size) { return spare_message_memory::take_object(size); }

void SHMQMessage::operator delete(void* memory) { spare_message_memory::give_object(memory); }

void SHMQMessage::init(size_t size) {
  close();
  data_ = spare_message_memory::take_buffer(size, &capacity_);
  if (data_ == nullptr) throw std::bad_alloc();
  size_ = size;
}

void SHMQMessage::init(char* data, size_t size) {
  init(size);
  if (size > 0) std::memcpy(data_, data, size);
}

void SHMQMessage::close() {
  spare_message_memory::give_buffer(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

int SHMQSubSocket::connect(Context* context, std::string endpoint, std::string address,
                           bool conflate, bool check_endpoint) {
  PLEXA_ASSERT(context);
  PLEXA_ASSERT(address == "127.0.0.1");
  warn_if_unknown(endpoint, check_endpoint);

  q = std::make_unique<shmq_queue_t>();
  int r = shmq_new_queue(q.get(), endpoint.c_str(), DEFAULT_SEGMENT_SIZE);
  if (r != 0) return r;
  shmq_init_subscriber(q.get());
  if (conflate) q->read_conflate = true;
  timeout = -1;
  return 0;
}

Message* SHMQSubSocket::receive(bool non_blocking) {
  shmq_do_exit = 0;
  ReceiveBuffer buffer;
  int rc = buffer.receive(q.get());

  shmq_pollitem_t items[1];
  items[0].q = q.get();
  // A publisher that streams sends the next message within microseconds: it
  // is awaited first by re-testing, without the exit handlers. They are
  // needed only for a sleep, and would cost four system calls per message.
  if (!non_blocking && rc == 0 && timeout != 0 && shmq_spin(items, 1) > 0) {
    rc = buffer.receive(q.get());
  }
  if (!non_blocking && rc == 0) {
    ExitSignalScope signals;
    while (rc == 0 && !shmq_do_exit) {
      int t = timeout != -1 ? timeout : 100;
      int n = shmq_sleep_poll(items, 1, t);
      rc = buffer.receive(q.get());
      // A wake-up can report a message that another pass already took.
      if (n > 0 && rc == 0) continue;
      if (timeout != -1) break;
    }
  }

  errno = shmq_do_exit ? EINTR : 0;
  if (rc <= 0 || shmq_do_exit) return nullptr;
  return buffer.to_message(size_t(rc));
}

SHMQSubSocket::~SHMQSubSocket() {
  if (q) shmq_close_queue(q.get());
}

int SHMQPubSocket::connect(Context* context, std::string endpoint, bool check_endpoint) {
  PLEXA_ASSERT(context);
  warn_if_unknown(endpoint, check_endpoint);

  q = std::make_unique<shmq_queue_t>();
  int r = shmq_new_queue(q.get(), endpoint.c_str(), DEFAULT_SEGMENT_SIZE);
  if (r == 0) shmq_init_publisher(q.get());
  return r;
}

int SHMQPubSocket::sendMessage(Message* message) {
  return send(message->getData(), message->getSize());
}

int SHMQPubSocket::send(char* data, size_t size) {
  shmq_msg_t msg;
  msg.data = data;
  msg.size = size;
  return shmq_msg_send(&msg, q.get());
}

bool SHMQPubSocket::all_readers_updated() { return shmq_all_readers_updated(q.get()) == 1; }

SHMQPubSocket::~SHMQPubSocket() {
  if (q) shmq_close_queue(q.get());
}

void SHMQPoller::registerSocket(SubSocket* socket) {
  PLEXA_ASSERT(num_polls + 1 < MAX_POLLERS);
  polls[num_polls].q = static_cast<shmq_queue_t*>(socket->getRawSocket());
  polls[num_polls].revents = 0;
  ++num_polls;
  sockets.push_back(socket);
}

std::vector<SubSocket*> SHMQPoller::poll(int timeout) {
  std::vector<SubSocket*> ready;
  shmq_poll(polls, num_polls, timeout);
  for (size_t i = 0; i < num_polls; ++i) {
    if (polls[i].revents) ready.push_back(sockets[i]);
  }
  return ready;
}
