#include <cstdlib>

// The log client reads LOGPRINT on its first record; echo every level so the
// tests can see debug lines.
namespace {
const bool kLogEverything = [] { return setenv("LOGPRINT", "debug", 1) == 0; }();
}  // namespace
