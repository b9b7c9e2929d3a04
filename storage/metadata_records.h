/*
 * Defines the byte layouts of user records, element version metadata and changelog entries. Each
 * record decodes itself from a byte pointer and writes itself back with to_data at the same
 * offsets. Each gives its encoded size two ways: a static size_of read from stored bytes, for
 * stepping over a record, and a member size_of, for sizing a buffer before to_data. Every field is
 * packed little-endian, so a record may start at any byte offset.
 */
#ifndef TESSEL_STORAGE_METADATA_RECORDS_H
#define TESSEL_STORAGE_METADATA_RECORDS_H

// Records of the user file, the version metadata files and the changelogs.

#include <cstdint>
#include <string>
#include <utility>

#include "storage/index_types.h"
#include "storage/little_endian.h"
#include "storage/tag_records.h"

// A user id and its name.
struct User_Data {
  uint32_t id = 0;
  std::string name;

  User_Data() = default;
  User_Data(uint32_t id_, std::string name_) : id(id_), name(std::move(name_)) {}
  // Reads the 2-byte name length at offset 4 and the name from offset 6, so a 3-byte name gives a
  // 9-byte record.
  explicit User_Data(const void* data)
      : id(tessel::le::load32(data)),
        name(tessel::records::read_string(tessel::le::at(data, 6),
                                          tessel::le::load16(tessel::le::at(data, 4)))) {}

  // The 16-bit length keeps this at most 65541, so no saturation is needed here.
  static uint32_t size_of(const void* data) {
    return 6 + uint32_t(tessel::le::load16(tessel::le::at(data, 4)));
  }
  uint32_t size_of() const { return tessel::le::saturated_size(6 + uint64_t(name.size())); }
  void to_data(void* data) const {
    tessel::records::check_string(name, "user name");
    tessel::le::store32(data, id);
    tessel::le::store16(tessel::le::at(data, 4), static_cast<uint16_t>(name.size()));
    tessel::records::write_string(tessel::le::at(data, 6), name);
  }
};

// Metadata of one element version; Id is Uint64 for nodes and
// Uint32_Index for ways and relations.
template <typename Id>
struct OSM_Element_Metadata_Skeleton {
  Id ref;
  uint32_t version = 0;
  uint64_t timestamp = 0;
  uint32_t changeset = 0;
  uint32_t user_id = 0;

  OSM_Element_Metadata_Skeleton() = default;
  OSM_Element_Metadata_Skeleton(Id ref_, uint32_t version_, uint64_t timestamp_,
                                uint32_t changeset_, uint32_t user_id_)
      : ref(ref_), version(version_), timestamp(timestamp_), changeset(changeset_),
        user_id(user_id_) {}
  explicit OSM_Element_Metadata_Skeleton(const void* data)
      : ref(data),
        version(tessel::le::load32(tessel::le::at(data, kRefSize))),
        timestamp(tessel::le::load40(tessel::le::at(data, kRefSize + 4))),
        changeset(tessel::le::load32(tessel::le::at(data, kRefSize + 9))),
        user_id(tessel::le::load32(tessel::le::at(data, kRefSize + 13))) {}

  static constexpr uint32_t size_of() { return kRefSize + 17; }
  // Ignores the bytes, so a caller can step over fixed and variable records alike.
  static uint32_t size_of(const void*) { return size_of(); }
  void to_data(void* data) const {
    ref.to_data(data);
    tessel::le::store32(tessel::le::at(data, kRefSize), version);
    // Only the low 40 bits of the timestamp are kept.
    tessel::le::store40(tessel::le::at(data, kRefSize + 4), timestamp);
    tessel::le::store32(tessel::le::at(data, kRefSize + 9), changeset);
    tessel::le::store32(tessel::le::at(data, kRefSize + 13), user_id);
  }

  // Sorts versions of one element by timestamp, oldest first; version, changeset and user are not
  // compared, so equal ref and timestamp means equivalent.
  bool operator<(const OSM_Element_Metadata_Skeleton& rhs) const {
    if (ref != rhs.ref) return ref < rhs.ref;
    return timestamp < rhs.timestamp;
  }

 private:
  // Width of the encoded ref, by which every later field is shifted.
  static constexpr uint32_t kRefSize = Id::size_of();
};

// Changelog record: an element that changed at the timestamp it is filed
// under. The two index words are carried, not interpreted.
template <typename Id>
struct Change_Entry {
  uint32_t first_idx = 0;
  uint32_t second_idx = 0;
  Id elem_id;

  Change_Entry() = default;
  Change_Entry(uint32_t first_idx_, uint32_t second_idx_, Id elem_id_)
      : first_idx(first_idx_), second_idx(second_idx_), elem_id(elem_id_) {}
  explicit Change_Entry(const void* data)
      : first_idx(tessel::le::load32(data)),
        second_idx(tessel::le::load32(tessel::le::at(data, 4))),
        elem_id(tessel::le::at(data, 8)) {}

  // Two 4-byte index words, then the id from offset 8.
  static constexpr uint32_t size_of() { return 8 + Id::size_of(); }
  static uint32_t size_of(const void*) { return size_of(); }
  void to_data(void* data) const {
    tessel::le::store32(data, first_idx);
    tessel::le::store32(tessel::le::at(data, 4), second_idx);
    elem_id.to_data(tessel::le::at(data, 8));
  }
};

#endif
