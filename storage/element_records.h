/*
 * Defines the little-endian byte layouts of current nodes, ways, relations and relation members,
 * and of Attic, which appends a five-byte timestamp to any of them. Each stored type offers the
 * same trio: a constructor decoding from a pointer, size_of (static from stored bytes, or from the
 * object) and to_data, which writes the bytes size_of counts. read_list and write_list apply these
 * to runs of fixed-size items. Way_Skeleton and Relation_Entry call check_count before writing, so
 * an oversized field throws std::length_error. Derived_Skeleton and Derived_Structure hold
 * query-made elements in memory only and have no byte form.
 */
#ifndef TESSEL_STORAGE_ELEMENT_RECORDS_H
#define TESSEL_STORAGE_ELEMENT_RECORDS_H

// Stored records of current map elements, the wrapper of historic versions
// and the in-memory derived elements. Decoders trust the stored counts: the
// reader checks size_of() against its buffer before decoding, and size_of()
// never wraps, so a damaged count cannot lead a decoder past that check.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "storage/index_types.h"
#include "storage/little_endian.h"
#include "storage/opaque_geometry.h"

namespace tessel::records {

// Encoders refuse what a stored count field cannot hold.
inline void check_count(uint64_t count, uint64_t max, const char* what) {
  if (count > max) throw std::length_error(std::string(what) + " does not fit its count field");
}

// Replaces out with count items decoded from consecutive slots of T::size_of() bytes, so only
// types with a static size_of fit here.
template <typename T>
void read_list(const unsigned char* data, uint32_t count, std::vector<T>& out) {
  out.clear();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(data + uint64_t(i) * T::size_of());
}

// Encodes each item in turn and returns the pointer just past the last one, so a following list
// can start there.
template <typename T>
unsigned char* write_list(unsigned char* data, const std::vector<T>& list) {
  for (const T& item : list) {
    item.to_data(data);
    data += item.size_of();
  }
  return data;
}

}  // namespace tessel::records

// Current node: its id and the lower word of its position; the upper word
// is the tile index the record is filed under.
struct Node_Skeleton {
  using Id_Type = Uint64;

  Uint64 id;
  uint32_t lower_word = 0;

  Node_Skeleton() = default;
  Node_Skeleton(Uint64 id_, uint32_t lower_word_) : id(id_), lower_word(lower_word_) {}
  // Layout: 8-byte id, then the lower word at byte 8, 12 bytes in all.
  explicit Node_Skeleton(const void* data)
      : id(data), lower_word(tessel::le::load32(tessel::le::at(data, 8))) {}

  static constexpr uint32_t size_of() { return 12; }
  static uint32_t size_of(const void*) { return 12; }
  void to_data(void* data) const {
    id.to_data(data);
    tessel::le::store32(tessel::le::at(data, 8), lower_word);
  }

  // Orders by id alone; lower_word takes no part.
  bool operator<(const Node_Skeleton& rhs) const { return id < rhs.id; }
};

// Current way: node ids and, optionally, one coordinate per node.
struct Way_Skeleton {
  using Id_Type = Uint32_Index;

  Uint32_Index id;
  std::vector<Uint64> nds;
  std::vector<Quad_Coord> geometry;

  Way_Skeleton() = default;
  explicit Way_Skeleton(Uint32_Index id_) : id(id_) {}
  Way_Skeleton(Uint32_Index id_, std::vector<Uint64> nds_, std::vector<Quad_Coord> geometry_)
      : id(id_), nds(std::move(nds_)), geometry(std::move(geometry_)) {}
  // Layout: 4-byte id, u16 node count at byte 4, u16 coordinate count at byte 6, then node ids and
  // coordinates, 8 bytes each, from byte 8.
  explicit Way_Skeleton(const void* data) : id(data) {
    const uint32_t node_count = tessel::le::load16(tessel::le::at(data, 4));
    const uint32_t geometry_count = tessel::le::load16(tessel::le::at(data, 6));
    const unsigned char* pos = tessel::le::at(data, 8);
    tessel::records::read_list(pos, node_count, nds);
    tessel::records::read_list(pos + 8 * node_count, geometry_count, geometry);
  }

  // With u16 counts the largest result is 8 + 8*131070 = 1048568, so no saturation is needed.
  // Example: 3 nodes with 3 coordinates take 8 + 8*6 = 56 bytes.
  static uint32_t size_of(const void* data) {
    return 8 + 8 * (uint32_t(tessel::le::load16(tessel::le::at(data, 4))) +
                    tessel::le::load16(tessel::le::at(data, 6)));
  }
  uint32_t size_of() const {
    return tessel::le::saturated_size(8 + 8 * (uint64_t(nds.size()) + geometry.size()));
  }
  void to_data(void* data) const {
    // Both counts are checked before any byte is written, so a refused way leaves the buffer
    // untouched.
    tessel::records::check_count(nds.size(), 0xFFFF, "way node list");
    tessel::records::check_count(geometry.size(), 0xFFFF, "way geometry");
    id.to_data(data);
    tessel::le::store16(tessel::le::at(data, 4), static_cast<uint16_t>(nds.size()));
    tessel::le::store16(tessel::le::at(data, 6), static_cast<uint16_t>(geometry.size()));
    tessel::records::write_list(tessel::records::write_list(tessel::le::at(data, 8), nds),
                                geometry);
  }

  bool operator<(const Way_Skeleton& rhs) const { return id < rhs.id; }
};

// One relation member; type and role share one stored word.
struct Relation_Entry {
  static constexpr uint32_t NODE = 1;
  static constexpr uint32_t WAY = 2;
  static constexpr uint32_t RELATION = 3;

  Uint64 ref;
  uint32_t type = 0;
  uint32_t role = 0;

  Relation_Entry() = default;
  Relation_Entry(Uint64 ref_, uint32_t type_, uint32_t role_)
      : ref(ref_), type(type_), role(role_) {}
  explicit Relation_Entry(const void* data) : ref(data) {
    const uint32_t word = tessel::le::load32(tessel::le::at(data, 8));
    // Role is the low 24 bits and type the high 8. Example: a WAY member with role 5 is stored as
    // 0x02000005.
    role = word & 0xFFFFFFu;
    type = word >> 24;
  }

  static constexpr uint32_t size_of() { return 12; }
  static uint32_t size_of(const void*) { return 12; }
  void to_data(void* data) const {
    // Checked before writing so that role | type << 24 cannot let one field spill into the other.
    tessel::records::check_count(role, 0xFFFFFF, "relation member role");
    tessel::records::check_count(type, 0xFF, "relation member type");
    ref.to_data(data);
    tessel::le::store32(tessel::le::at(data, 8), role | type << 24);
  }

  bool operator==(const Relation_Entry& rhs) const {
    return ref == rhs.ref && type == rhs.type && role == rhs.role;
  }
  bool operator!=(const Relation_Entry& rhs) const { return !(*this == rhs); }
};

// Current relation: members, and the block indexes of its node and way
// members for relations filed under a compound index.
struct Relation_Skeleton {
  using Id_Type = Uint32_Index;

  Uint32_Index id;
  std::vector<Relation_Entry> members;
  std::vector<Uint31_Index> node_idxs;
  std::vector<Uint31_Index> way_idxs;

  Relation_Skeleton() = default;
  explicit Relation_Skeleton(Uint32_Index id_) : id(id_) {}
  Relation_Skeleton(Uint32_Index id_, std::vector<Relation_Entry> members_,
                    std::vector<Uint31_Index> node_idxs_, std::vector<Uint31_Index> way_idxs_)
      : id(id_),
        members(std::move(members_)),
        node_idxs(std::move(node_idxs_)),
        way_idxs(std::move(way_idxs_)) {}
  // Layout: 4-byte id, three u32 counts (members, node indexes, way indexes) at bytes 4, 8 and 12,
  // then 12-byte members and 4-byte indexes from byte 16.
  explicit Relation_Skeleton(const void* data) : id(data) {
    const uint32_t member_count = tessel::le::load32(tessel::le::at(data, 4));
    const uint32_t node_idx_count = tessel::le::load32(tessel::le::at(data, 8));
    const uint32_t way_idx_count = tessel::le::load32(tessel::le::at(data, 12));
    const unsigned char* pos = tessel::le::at(data, 16);
    tessel::records::read_list(pos, member_count, members);
    pos += uint64_t(12) * member_count;
    tessel::records::read_list(pos, node_idx_count, node_idxs);
    pos += uint64_t(4) * node_idx_count;
    tessel::records::read_list(pos, way_idx_count, way_idxs);
  }

  // Scaled u32 counts can exceed 32 bits, so the sum is formed in 64 bits and saturated. Example:
  // 2 members and 1 node index give 16 + 24 + 4 = 44 bytes.
  static uint32_t size_of(const void* data) {
    return tessel::le::saturated_size(
        16 + 12 * uint64_t(tessel::le::load32(tessel::le::at(data, 4))) +
        4 * (uint64_t(tessel::le::load32(tessel::le::at(data, 8))) +
             tessel::le::load32(tessel::le::at(data, 12))));
  }
  uint32_t size_of() const {
    return tessel::le::saturated_size(16 + 12 * uint64_t(members.size()) +
                                      4 * (uint64_t(node_idxs.size()) + way_idxs.size()));
  }
  // Writes the three counts, then the lists, in the order the decoding constructor reads them.
  void to_data(void* data) const {
    id.to_data(data);
    tessel::le::store32(tessel::le::at(data, 4), static_cast<uint32_t>(members.size()));
    tessel::le::store32(tessel::le::at(data, 8), static_cast<uint32_t>(node_idxs.size()));
    tessel::le::store32(tessel::le::at(data, 12), static_cast<uint32_t>(way_idxs.size()));
    unsigned char* pos = tessel::records::write_list(tessel::le::at(data, 16), members);
    pos = tessel::records::write_list(pos, node_idxs);
    tessel::records::write_list(pos, way_idxs);
  }

  bool operator<(const Relation_Skeleton& rhs) const { return id < rhs.id; }
};

// A historic version: the stored type followed by the 40-bit timestamp at
// which the version stopped being current.
template <typename T>
struct Attic : T {
  uint64_t timestamp = 0;

  Attic() = default;
  Attic(const T& base, uint64_t timestamp_) : T(base), timestamp(timestamp_) {}
  Attic(T&& base, uint64_t timestamp_) : T(std::move(base)), timestamp(timestamp_) {}
  // The timestamp starts right after the base record, whose length the base's static size_of reads
  // from the same bytes.
  explicit Attic(const void* data)
      : T(data), timestamp(tessel::le::load40(tessel::le::at(data, T::size_of(data)))) {}

  static uint32_t size_of(const void* data) {
    return tessel::le::saturated_size(uint64_t(T::size_of(data)) + 5);
  }
  uint32_t size_of() const {
    return tessel::le::saturated_size(uint64_t(T::size_of()) + 5);
  }
  // Base first, then the timestamp at offset T::size_of(), matching the decoding constructor.
  void to_data(void* data) const {
    T::to_data(data);
    tessel::le::store40(tessel::le::at(data, T::size_of()), timestamp);
  }

  // Equal bases, which for the skeletons means equal ids, fall back to timestamps, older first,
  // the reverse of Delta_Ref_Comparator.
  bool operator<(const Attic& rhs) const {
    const T& lhs_base = *this;
    const T& rhs_base = rhs;
    if (lhs_base < rhs_base) return true;
    if (rhs_base < lhs_base) return false;
    return timestamp < rhs.timestamp;
  }
};

// The head of an element made by a query, as printed: its type name and id.
struct Derived_Skeleton {
  std::string name;
  Uint64 id;

  Derived_Skeleton() = default;
  Derived_Skeleton(std::string name_, Uint64 id_) : name(std::move(name_)), id(id_) {}
};

// An element made by a query. It owns its geometry alone: a copy gets a
// clone, never a shared object.
struct Derived_Structure : Derived_Skeleton {
  std::vector<std::pair<std::string, std::string>> tags;
  std::unique_ptr<Opaque_Geometry> geometry;

  Derived_Structure() = default;
  Derived_Structure(std::string name_, Uint64 id_,
                    std::vector<std::pair<std::string, std::string>> tags_,
                    std::unique_ptr<Opaque_Geometry> geometry_)
      : Derived_Skeleton(std::move(name_), id_),
        tags(std::move(tags_)),
        geometry(std::move(geometry_)) {}
  // A null geometry copies as null.
  Derived_Structure(const Derived_Structure& other)
      : Derived_Skeleton(other),
        tags(other.tags),
        geometry(other.geometry ? other.geometry->clone() : nullptr) {}
  // Declaring these moves leaves copy assignment implicitly deleted, so copies come only from the
  // copy constructor; a moved-from object keeps a null geometry.
  Derived_Structure(Derived_Structure&&) noexcept = default;
  Derived_Structure& operator=(Derived_Structure&&) noexcept = default;
  ~Derived_Structure() = default;

  bool operator<(const Derived_Structure& rhs) const { return id < rhs.id; }
};

#endif
