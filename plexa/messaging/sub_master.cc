/*
 * Subscribes one socket per named service and, on each update, reads at most one message from each
 * ready socket into an Event reader. Per service it records the newest event, its receive time and
 * frame, its valid flag, and whether the service counts as alive. Each SubMessage is owned by
 * messages_, keyed by socket, while services_ maps the service name to the same object, so lookups
 * by socket and by name reach one record. update collects the polled and unpolled sockets and
 * hands the parsed events to update_msgs, which advances frame and sets the flags; the accessors
 * only read what the last update left.
 */
#include "plexa/messaging/sub_master.h"

#include <kj/exception.h>

#include <algorithm>
#include <limits>

#include "plexa/messaging/message_context.h"
#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/services.h"

namespace {

bool listed(const std::vector<const char*>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const char* n) { return name == n; });
}

}  // namespace

SubMaster::SubMaster(const std::vector<const char*>& service_list,
                     const std::vector<const char*>& poll, const char* address,
                     const std::vector<const char*>& ignore_alive) {
  poller_.reset(Poller::create());
  for (const char* name : service_list) {
    // An unknown service name stops here, before the at() lookup below could throw.
    PLEXA_ASSERT(services.count(std::string(name)) > 0);
    const service& row = services.at(name);
    SubSocket* socket = SubSocket::create(message_context.context(), name,
                                          address ? address : "127.0.0.1", true);
    PLEXA_ASSERT(socket != 0);

    auto sub = std::make_unique<SubMessage>();
    sub->name = name;
    sub->socket.reset(socket);
    sub->freq = row.frequency;
    sub->ignore_alive = listed(ignore_alive, name);
    // An empty poll list makes every service polled; a service left out of a non-empty list is
    // read without waiting on each update.
    sub->is_polled = poll.empty() || listed(poll, name);
    if (sub->is_polled) poller_->registerSocket(socket);
    // Slot current holds a reader over no words until the first message for this service is
    // accepted.
    sub->msg_reader[sub->current].emplace(kj::ArrayPtr<const capnp::word>());

    // services_ keeps a raw pointer to the object that messages_ owns, so the two maps must always
    // change together.
    services_[name] = sub.get();
    messages_[socket] = std::move(sub);
  }
}

void SubMaster::update(int timeout) {
  // updated reports only this call, so every flag is cleared before any receive.
  for (auto& entry : messages_) entry.second->updated = false;

  std::vector<SubSocket*> sockets = poller_->poll(timeout);
  for (auto& entry : messages_) {
    // Unpolled sockets are tried on every call with a non-blocking receive; when nothing is
    // waiting, the receive gives null and the socket is skipped.
    if (!entry.second->is_polled) sockets.push_back(entry.first);
  }

  // All messages of one update share one timestamp, taken after the poll has returned.
  uint64_t current_time = boot_time_nanos();
  std::vector<std::pair<std::string, plexa::Event::Reader>> messages;
  for (SubSocket* socket : sockets) {
    std::unique_ptr<Message> msg(socket->receive(true));
    if (!msg) continue;

    SubMessage* m = messages_.at(socket).get();
    // next alternates between the two slots: with current 0, the new message goes into slot 1, and
    // slot 0 stays readable until the parse succeeds.
    const int next = 1 - m->current;
    auto& reader = m->msg_reader[next];
    // The old reader in slot next must go before align overwrites the buffer that it reads.
    reader.reset();
    auto words = m->aligned_buf[next].align(msg.get());
    msg.reset();
    // Bytes from a queue are outside input: a message the reader rejects is
    // skipped instead of ending the program.
    try {
      reader.emplace(words);  // default limits: 8 Mi words, nesting 64
      // getRoot can also throw, so a message whose root fails is dropped as well; current moves to
      // next only after both steps succeed.
      messages.emplace_back(m->name, reader->getRoot<plexa::Event>());
      m->current = next;
    } catch (const kj::Exception&) {
      // Slot current is left untouched, so the service keeps its previous event.
      reader.reset();
    }
  }
  update_msgs(current_time, messages);
}

void SubMaster::update_msgs(
    uint64_t current_time,
    const std::vector<std::pair<std::string, plexa::Event::Reader>>& messages) {
  // frame skips 0 when it wraps, so rcv_frame 0 always means that no message has arrived yet.
  if (++frame == std::numeric_limits<uint64_t>::max()) frame = 1;

  for (const auto& [name, event] : messages) {
    auto it = services_.find(name);
    // Events for names that are not subscribed are ignored, so a direct caller of update_msgs may
    // pass any list.
    if (it == services_.end()) continue;
    SubMessage* m = it->second;
    m->updated = true;
    m->event = event;
    m->rcv_time = current_time;
    m->rcv_frame = frame;
    m->valid = event.getValid();
    // In simulation, a service becomes alive with its first message and is never marked dead,
    // because the age test below is skipped.
    if (SIMULATION) m->alive = true;
  }

  if (!SIMULATION) {
    for (auto& entry : services_) {
      SubMessage* m = entry.second;
      // A freq below 1 always counts as alive. Otherwise the newest message must be younger than
      // ten periods: at 20 Hz the limit is 10 / 20 = 0.5 s, so a message 0.6 s old marks the
      // service dead. A service that never received anything has rcv_time 0, so its age is the
      // whole time since boot.
      m->alive = m->freq < 1 || (current_time - m->rcv_time) * 1e-9 < 10.0 / m->freq;
    }
  }
}

bool SubMaster::all_(const std::vector<const char*>& service_list, bool valid, bool alive) {
  size_t found = 0;
  for (auto& entry : services_) {
    SubMessage* m = entry.second;
    // An empty list means every subscribed service is checked.
    if (!service_list.empty() && !listed(service_list, m->name)) continue;
    if ((!valid || m->valid) && (!alive || m->alive || m->ignore_alive)) ++found;
  }
  // Each service is counted at most once, so a listed name that is not subscribed, or a name
  // listed twice, makes found fall short of the list size and the result is false.
  return service_list.empty() ? found == services_.size() : found == service_list.size();
}

bool SubMaster::allAlive(const std::vector<const char*>& list) { return all_(list, false, true); }
bool SubMaster::allValid(const std::vector<const char*>& list) { return all_(list, true, false); }
bool SubMaster::allAliveAndValid(const std::vector<const char*>& list) {
  return all_(list, true, true);
}

void SubMaster::drain() {
  for (;;) {
    // poll(0) returns at once, with only the sockets that are ready now.
    std::vector<SubSocket*> sockets = poller_->poll(0);
    // A poller that reports every socket (the fake one) would never run dry,
    // so a pass that takes nothing also ends the drain.
    bool took_any = false;
    for (SubSocket* socket : sockets) {
      std::unique_ptr<Message> msg(socket->receive(true));
      // Each message is dropped as soon as it is received; draining keeps nothing.
      took_any = took_any || msg != nullptr;
    }
    if (!took_any) break;
  }
}

// at() throws std::out_of_range for a name that was not subscribed; the same holds for each
// accessor below.
bool SubMaster::updated(const char* name) const { return services_.at(name)->updated; }
bool SubMaster::alive(const char* name) const { return services_.at(name)->alive; }
bool SubMaster::valid(const char* name) const { return services_.at(name)->valid; }
uint64_t SubMaster::rcv_frame(const char* name) const { return services_.at(name)->rcv_frame; }
uint64_t SubMaster::rcv_time(const char* name) const { return services_.at(name)->rcv_time; }
// The event reads from the buffer of slot current. That buffer is reused only when a second newer
// message is accepted, so a copied Reader stays readable through one further accepted message.
plexa::Event::Reader& SubMaster::operator[](const char* name) const {
  return services_.at(name)->event;
}

SubMaster::~SubMaster() {
  // The poller refers to the sockets, so it goes first.
  poller_.reset();
  // Destroying the records closes the sockets; services_ keeps dangling pointers only until the
  // destructor ends.
  messages_.clear();
}
