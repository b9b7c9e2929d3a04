// Feeds arbitrary bytes to the stored record decoders the way a block reader
// does: a record is decoded only when its size_of fits the bytes at hand.
// Every decoded record must encode back to exactly the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "storage/area_records.h"
#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/metadata_records.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"

namespace {

// Reads the record length from its header and decodes only when that length fits. It then encodes
// the decoded record and requires both the same length and the same bytes as the input.
template <typename T>
void check_record(const uint8_t* data, size_t size, size_t header) {
  // size_of reads the header bytes, so inputs shorter than the header length the caller names are
  // skipped.
  if (size < header) return;
  const uint32_t record_size = T::size_of(data);
  if (record_size > size) return;
  const T record(data);
  std::vector<unsigned char> encoded(record.size_of());
  if (encoded.size() != record_size) __builtin_trap();
  record.to_data(encoded.data());
  // Only the first record_size bytes are compared; any bytes after the record are ignored.
  if (std::memcmp(encoded.data(), data, record_size) != 0) __builtin_trap();
}

// Expands a decoded delta onto an empty skeleton with the delta's id; a logic_error thrown by
// expand counts as a refusal.
template <typename Delta, typename Skeleton>
void check_expansion(const uint8_t* data, size_t size, size_t header) {
  if (size < header || Delta::size_of(data) > size) return;
  const Delta delta(data);
  Skeleton reference(delta.id);
  try {
    delta.expand(reference);
  } catch (const std::logic_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks one of 19 cases: byte 20 gives 20 % 19 = 1, the way record.
  const uint8_t selector = data[0] % 19;
  // The selector byte is dropped, so the record starts at the next byte.
  ++data;
  --size;
  switch (selector) {
    case 0: check_record<Node_Skeleton>(data, size, 12); break;
    case 1: check_record<Way_Skeleton>(data, size, 8); break;
    case 2: check_record<Relation_Skeleton>(data, size, 16); break;
    case 3: check_record<Attic<Node_Skeleton>>(data, size, 17); break;
    case 4: check_record<Attic<Uint64>>(data, size, 13); break;
    case 5: check_record<Attic<Uint32_Index>>(data, size, 9); break;
    case 6: check_record<Attic<Way_Delta>>(data, size, 25); break;
    case 7: check_record<Attic<Relation_Delta>>(data, size, 33); break;
    case 8: check_record<Tag_Index_Local>(data, size, 7); break;
    case 9: check_record<Tag_Index_Global>(data, size, 4); break;
    case 10: check_record<Attic<Tag_Object_Global<Uint64>>>(data, size, 16); break;
    case 11: check_record<String_Object>(data, size, 2); break;
    case 12: check_record<User_Data>(data, size, 6); break;
    case 13: check_record<OSM_Element_Metadata_Skeleton<Uint64>>(data, size, 25); break;
    case 14: check_record<Change_Entry<Uint32_Index>>(data, size, 12); break;
    case 15: check_record<Area_Skeleton>(data, size, 8); break;
    case 16: check_record<Area_Block>(data, size, 6); break;
    // The last two cases expand deltas instead of encoding them back.
    case 17: check_expansion<Way_Delta, Way_Skeleton>(data, size, 20); break;
    case 18: check_expansion<Relation_Delta, Relation_Skeleton>(data, size, 28); break;
  }
  return 0;
}
