// Linked only into the test build of tessel_query: points the dispatcher
// client at the private prefix of a stand-in dispatcher.
#include <cstdlib>

#include "storage/dispatcher_client.h"

namespace {

struct Standin_Prefix {
  Standin_Prefix() {
    if (const char* prefix = std::getenv("TESSEL_TEST_DISPATCHER_PREFIX"))
      set_installation_prefix(prefix);
  }
};

Standin_Prefix standin_prefix;

}  // namespace
