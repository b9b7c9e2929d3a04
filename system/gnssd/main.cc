/*
 * Runs the daemon loop: receives raw receiver messages, hands each to process_raw_event with one
 * parser kept across messages, and publishes results on the two services until exit is requested.
 */
#include <cerrno>
#include <memory>

#include "common/exit_handler.h"
#include "common/swaglog.h"
#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"
#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/prefix_check.h"
#include "plexa/messaging/pub_master.h"
#include "system/gnssd/raw_input.h"
#include "system/gnssd/ublox_msg.h"

ExitHandler do_exit;

int main() {
  exit_on_messaging_prefix_problem("gnssd");
  LOGW("starting gnssd");

  auto parser = std::make_unique<gnssd::UbloxMsgParser>();
  auto pm = std::make_unique<PubMaster>(std::vector<const char*>{"ubloxGnss", "gpsLocationExternal"});

  std::unique_ptr<Context> context(Context::create());
  std::unique_ptr<SubSocket> subscriber(
      SubSocket::create(context.get(), "ubloxRaw", "127.0.0.1", false, true));
  PLEXA_ASSERT(subscriber != NULL);
  // Receives time out so the loop rechecks do_exit even when no data arrives.
  subscriber->setTimeout(100);

  AlignedBuffer aligned_buf;
  auto should_stop = [] { return static_cast<bool>(do_exit); };
  auto publish = [&pm](const char* service, kj::ArrayPtr<capnp::word> words) {
    pm->send(service, reinterpret_cast<capnp::byte*>(words.begin()), words.size() * sizeof(capnp::word));
  };

  while (!do_exit) {
    std::unique_ptr<Message> msg(subscriber->receive());
    if (!msg) {
      // A null message interrupted by a signal ends the loop; any other null just retries.
      if (errno == EINTR) do_exit = true;
      continue;
    }
    gnssd::process_raw_event(*parser, aligned_buf.align(msg.get()), should_stop, publish);
  }

  // The subscriber goes before the context it was created from.
  subscriber.reset();
  context.reset();
  pm.reset();
  parser.reset();
  return 0;
}
