// Queue files are shared with any process that can write /dev/shm: the
// reader, the writer and the poll must survive whatever header and ring
// contents they find, without reading outside the mapping or looping.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "plexa/messaging/shmq.h"

namespace {

constexpr size_t kRing = 4096;

struct Fixture {
  Fixture() {
    prefix = "plexa_fuzz_" + std::to_string(getpid());
    std::filesystem::create_directories("/dev/shm/" + prefix);
    setenv("VORANT_PREFIX", prefix.c_str(), 1);
    if (shmq_new_queue(&reader, "fuzz", kRing) != 0) std::abort();
    if (shmq_new_queue(&writer, "fuzz", kRing) != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all("/dev/shm/plexa_fuzz_" + std::to_string(getpid())); });
  }
  std::string prefix;
  shmq_queue_t reader;
  shmq_queue_t writer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  char* file = f.reader.mmap_p;
  std::memset(file, 0, SHMQ_HEADER_SIZE + kRing);
  std::memcpy(file, data, std::min(size, SHMQ_HEADER_SIZE + kRing));

  // Wake-up signals go to the thread ids in the slots; aim them all at this
  // thread so that the fuzzer never signals an unrelated process.
  const uint64_t own_tid = uint32_t(gettid());
  for (int i = 0; i < NUM_READERS; ++i) {
    uint64_t uid = *f.reader.read_uids[i];
    if (uid != 0) *f.reader.read_uids[i] = (uid & 0xFFFFFFFF00000000ull) | own_tid;
  }

  // Act as the reader of slot 0 and as the queue's owner, as found.
  f.reader.reader_id = 0;
  f.reader.read_uid_local = *f.reader.read_uids[0];
  f.reader.read_conflate = size > 0 && (data[0] & 1);
  f.writer.write_uid_local = *f.writer.write_uid;

  for (int i = 0; i < 4; ++i) {
    shmq_msg_t msg;
    if (shmq_msg_recv(&msg, &f.reader) > 0) shmq_msg_close(&msg);
  }
  shmq_msg_ready(&f.reader);
  shmq_pollitem_t item;
  item.q = &f.reader;
  shmq_poll(&item, 1, 0);
  shmq_all_readers_updated(&f.writer);

  char payload[100] = {};
  shmq_msg_t out;
  out.data = payload;
  out.size = sizeof(payload);
  shmq_msg_send(&out, &f.writer);
  shmq_msg_t msg;
  if (shmq_msg_recv(&msg, &f.reader) > 0) shmq_msg_close(&msg);
  return 0;
}
