#ifndef TESSEL_STORAGE_TAG_RECORDS_H
#define TESSEL_STORAGE_TAG_RECORDS_H

// Keys of the local and global tag files, the global tag object and the
// string records of the key and role files. Strings carry a 16-bit length
// and no terminator.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/little_endian.h"

namespace tessel::records {

inline std::string read_string(const void* data, uint32_t length) {
  return std::string(static_cast<const char*>(data), length);
}

inline void write_string(void* data, const std::string& text) {
  if (!text.empty()) std::memcpy(data, text.data(), text.size());
}

inline void check_string(const std::string& text, const char* what) {
  check_count(text.size(), 0xFFFF, what);
}

// Coarse indexes keep only bits 8 to 31, stored in 3 bytes.
inline uint32_t read_coarse_index(const void* data) { return tessel::le::load24(data) << 8; }
inline void write_coarse_index(void* data, uint32_t index) { tessel::le::store24(data, index >> 8); }

}  // namespace tessel::records

// Key of the local tag files: a tag under the coarse index of the elements
// that carry it. The low 8 bits of the index are not stored.
struct Tag_Index_Local {
  uint32_t index = 0;
  std::string key;
  std::string value;

  Tag_Index_Local() = default;
  Tag_Index_Local(uint32_t index_, std::string key_, std::string value_)
      : index(index_), key(std::move(key_)), value(std::move(value_)) {}
  explicit Tag_Index_Local(const void* data)
      : index(tessel::records::read_coarse_index(tessel::le::at(data, 4))),
        key(tessel::records::read_string(tessel::le::at(data, 7), tessel::le::load16(data))),
        value(tessel::records::read_string(
            tessel::le::at(data, 7 + uint32_t(tessel::le::load16(data))),
            tessel::le::load16(tessel::le::at(data, 2)))) {}

  static uint32_t size_of(const void* data) {
    return 7 + uint32_t(tessel::le::load16(data)) + tessel::le::load16(tessel::le::at(data, 2));
  }
  uint32_t size_of() const { return tessel::le::saturated_size(7 + uint64_t(key.size()) + value.size()); }
  // Throws Unsupported_Error: the key has no fixed size.
  static uint32_t max_size_of();

  void to_data(void* data) const {
    tessel::records::check_string(key, "tag key");
    tessel::records::check_string(value, "tag value");
    tessel::le::store16(data, static_cast<uint16_t>(key.size()));
    tessel::le::store16(tessel::le::at(data, 2), static_cast<uint16_t>(value.size()));
    tessel::records::write_coarse_index(tessel::le::at(data, 4), index);
    tessel::records::write_string(tessel::le::at(data, 7), key);
    tessel::records::write_string(tessel::le::at(data, 7 + key.size()), value);
  }

  bool operator<(const Tag_Index_Local& rhs) const {
    if (index != rhs.index) return Uint31_Index(index) < Uint31_Index(rhs.index);
    if (key != rhs.key) return key < rhs.key;
    return value < rhs.value;
  }
  bool operator==(const Tag_Index_Local& rhs) const {
    return index == rhs.index && key == rhs.key && value == rhs.value;
  }
  bool operator!=(const Tag_Index_Local& rhs) const { return !(*this == rhs); }
};

// Key of the global tag files: a tag independent of location.
struct Tag_Index_Global {
  std::string key;
  std::string value;

  Tag_Index_Global() = default;
  Tag_Index_Global(std::string key_, std::string value_)
      : key(std::move(key_)), value(std::move(value_)) {}
  explicit Tag_Index_Global(const void* data)
      : key(tessel::records::read_string(tessel::le::at(data, 4), tessel::le::load16(data))),
        value(tessel::records::read_string(
            tessel::le::at(data, 4 + uint32_t(tessel::le::load16(data))),
            tessel::le::load16(tessel::le::at(data, 2)))) {}

  static uint32_t size_of(const void* data) {
    return 4 + uint32_t(tessel::le::load16(data)) + tessel::le::load16(tessel::le::at(data, 2));
  }
  uint32_t size_of() const { return tessel::le::saturated_size(4 + uint64_t(key.size()) + value.size()); }
  // Throws Unsupported_Error: the key has no fixed size.
  static uint32_t max_size_of();

  void to_data(void* data) const {
    tessel::records::check_string(key, "tag key");
    tessel::records::check_string(value, "tag value");
    tessel::le::store16(data, static_cast<uint16_t>(key.size()));
    tessel::le::store16(tessel::le::at(data, 2), static_cast<uint16_t>(value.size()));
    tessel::records::write_string(tessel::le::at(data, 4), key);
    tessel::records::write_string(tessel::le::at(data, 4 + key.size()), value);
  }

  bool operator<(const Tag_Index_Global& rhs) const {
    if (key != rhs.key) return key < rhs.key;
    return value < rhs.value;
  }
  bool operator==(const Tag_Index_Global& rhs) const {
    return key == rhs.key && value == rhs.value;
  }
  bool operator!=(const Tag_Index_Global& rhs) const { return !(*this == rhs); }
};

// Object of the global tag files: an element id with its coarse index.
template <typename Id>
struct Tag_Object_Global {
  Uint32_Index idx;
  Id id;

  Tag_Object_Global() = default;
  Tag_Object_Global(Uint32_Index idx_, Id id_) : idx(idx_), id(id_) {}
  explicit Tag_Object_Global(const void* data)
      : idx(tessel::records::read_coarse_index(data)), id(tessel::le::at(data, 3)) {}

  static constexpr uint32_t size_of() { return 3 + Id::size_of(); }
  static uint32_t size_of(const void*) { return size_of(); }
  void to_data(void* data) const {
    tessel::records::write_coarse_index(data, idx.value);
    id.to_data(tessel::le::at(data, 3));
  }
};

// A string record of the key and role files.
struct String_Object {
  std::string value;

  String_Object() = default;
  explicit String_Object(std::string value_) : value(std::move(value_)) {}
  explicit String_Object(const void* data)
      : value(tessel::records::read_string(tessel::le::at(data, 2), tessel::le::load16(data))) {}

  static uint32_t size_of(const void* data) { return 2 + uint32_t(tessel::le::load16(data)); }
  uint32_t size_of() const { return tessel::le::saturated_size(2 + uint64_t(value.size())); }
  void to_data(void* data) const {
    tessel::records::check_string(value, "string record");
    tessel::le::store16(data, static_cast<uint16_t>(value.size()));
    tessel::records::write_string(tessel::le::at(data, 2), value);
  }
};

// The stored value of a historic tag whose key was absent in that version.
inline const std::string& void_tag_value() {
  static const std::string value(1, '\xFF');
  return value;
}

#endif
