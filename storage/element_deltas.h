/*
 * Encodes, decodes and applies historic way and relation versions, each stored either whole or as
 * changes against the next newer version. The word after the id picks the form: FULL_DELTA_MARK
 * means whole lists follow as bare values, and any other value is the first removal count of the
 * changes form. Decoding runs the read_ helpers over one cursor in the order of the header counts,
 * to_data mirrors that order with the write_ helpers, and size_of must agree with both. expand
 * rebuilds a skeleton from the next newer one through expand_diff, and Delta_Ref_Comparator orders
 * deltas so that each id's newest version comes first.
 */
#ifndef TESSEL_STORAGE_ELEMENT_DELTAS_H
#define TESSEL_STORAGE_ELEMENT_DELTAS_H

// Historic ways and relations, stored whole or as the changes that turn the
// next newer version back into them.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/little_endian.h"

namespace tessel::records {

// Second header word of a delta stored whole.
constexpr uint32_t FULL_DELTA_MARK = 0xFFFFFFFFu;

// Reads count u32 positions and moves the shared cursor past them, so the next read_ call starts
// at the following section; the offset is widened to 64 bits before scaling.
inline std::vector<uint32_t> read_positions(const unsigned char*& pos, uint32_t count) {
  std::vector<uint32_t> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.push_back(tessel::le::load32(pos + 4 * uint64_t(i)));
  pos += 4 * uint64_t(count);
  return out;
}

// Pairs of a u32 position and a stored value.
template <typename T>
std::vector<std::pair<uint32_t, T>> read_pairs(const unsigned char*& pos, uint32_t count) {
  std::vector<std::pair<uint32_t, T>> out;
  out.reserve(count);
  // Each entry is a 4-byte position followed by the value, so Uint64 and Quad_Coord entries take
  // 12 bytes, Relation_Entry 16 and Uint31_Index 8, as the size_of formulas count them.
  const uint64_t width = 4 + T::size_of();
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry = pos + width * i;
    out.emplace_back(tessel::le::load32(entry), T(entry + 4));
  }
  pos += width * count;
  return out;
}

// A whole list read as pairs numbered 0, 1, 2, ...
template <typename T>
std::vector<std::pair<uint32_t, T>> read_numbered(const unsigned char*& pos, uint32_t count) {
  std::vector<std::pair<uint32_t, T>> out;
  out.reserve(count);
  // Full-form lists hold bare values; pairing each with its index fills the same added-pair fields
  // that the changes form uses.
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(i, T(pos + uint64_t(T::size_of()) * i));
  pos += uint64_t(T::size_of()) * count;
  return out;
}

inline unsigned char* write_positions(unsigned char* pos, const std::vector<uint32_t>& list) {
  for (uint32_t value : list) {
    tessel::le::store32(pos, value);
    pos += 4;
  }
  return pos;
}

template <typename T>
unsigned char* write_pairs(unsigned char* pos, const std::vector<std::pair<uint32_t, T>>& list) {
  for (const auto& entry : list) {
    tessel::le::store32(pos, entry.first);
    entry.second.to_data(pos + 4);
    pos += 4 + T::size_of();
  }
  return pos;
}

// Counterpart of read_numbered: only the values are written, so whatever positions a full delta
// holds come back as 0, 1, 2, ... after a round trip.
template <typename T>
unsigned char* write_values(unsigned char* pos, const std::vector<std::pair<uint32_t, T>>& list) {
  for (const auto& entry : list) {
    entry.second.to_data(pos);
    pos += T::size_of();
  }
  return pos;
}

template <typename T>
std::vector<T> values_of(const std::vector<std::pair<uint32_t, T>>& list) {
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& entry : list) out.push_back(entry.second);
  return out;
}

// Counts stored in a changes-form header must not read as the full mark.
inline uint32_t change_count(size_t count, const char* what) {
  // This is also applied to the full form's counts, where it only bounds them. Every change_count
  // argument is evaluated before store_counts runs, so a refused count stores no count at all,
  // although the id is already written.
  check_count(count, FULL_DELTA_MARK - 1, what);
  return static_cast<uint32_t>(count);
}

inline void store_counts(unsigned char* data, std::initializer_list<uint32_t> counts) {
  for (uint32_t count : counts) {
    tessel::le::store32(data, count);
    data += 4;
  }
}

}  // namespace tessel::records

// Merges a reference list with removed positions (in the reference) and
// added (position in the result, value) pairs. Added pairs whose position
// is never reached are dropped; removed positions left over are ignored.
template <typename T>
void expand_diff(const std::vector<T>& reference, const std::vector<uint32_t>& removed,
                 const std::vector<std::pair<uint32_t, T>>& added, std::vector<T>& result) {
  // Computed signed: a damaged delta may remove more than the reference has.
  const int64_t expected = int64_t(reference.size()) - int64_t(removed.size()) + int64_t(added.size());
  // A non-positive estimate reserves nothing; the result then grows only through push_back.
  if (expected > 0) result.reserve(static_cast<size_t>(expected));

  // Both iterators only move forward, so both lists must be ascending: an entry out of order is
  // never reached again.
  auto add_it = added.begin();
  auto removed_it = removed.begin();
  // An addition is due when its position equals the result's current length, the slot it has to
  // fill; consecutive positions are all appended in one call.
  auto append_due_additions = [&]() {
    while (add_it != added.end() && add_it->first == result.size()) {
      result.push_back(add_it->second);
      ++add_it;
    }
  };
  // Example: reference A B C, removed {1}, added {(0,X),(3,Y)}: X goes in at length 0, A is kept,
  // B at index 1 is skipped, C is kept, and the final call appends Y at length 3, giving X A C Y.
  for (size_t i = 0; i < reference.size(); ++i) {
    append_due_additions();
    // Removed positions are indexes into the reference, while added positions are indexes into the
    // result.
    if (removed_it == removed.end() || i < *removed_it)
      result.push_back(reference[i]);
    else
      ++removed_it;
  }
  // Additions past the last reference element are placed only here, and with an empty reference
  // this call supplies the whole result.
  append_due_additions();
}

// A historic way version.
struct Way_Delta {
  Uint32_Index id;
  // When set, nds_added and geom_added hold the whole lists numbered from 0, and the removed lists
  // stay empty.
  bool full = false;
  std::vector<uint32_t> nds_removed;
  std::vector<std::pair<uint32_t, Uint64>> nds_added;
  std::vector<uint32_t> geom_removed;
  std::vector<std::pair<uint32_t, Quad_Coord>> geom_added;

  Way_Delta() = default;

  // After the 4-byte id comes one of two layouts. The first is the mark, a node count and a
  // coordinate count, then bare node ids and coordinates from byte 16. The second is four counts
  // (removed nodes, added nodes, removed coordinates, added coordinates), then those four lists in
  // that order from byte 20.
  explicit Way_Delta(const void* data) : id(data) {
    using namespace tessel::records;
    const uint32_t second = tessel::le::load32(tessel::le::at(data, 4));
    if (second == FULL_DELTA_MARK) {
      full = true;
      const uint32_t node_count = tessel::le::load32(tessel::le::at(data, 8));
      const uint32_t geometry_count = tessel::le::load32(tessel::le::at(data, 12));
      const unsigned char* pos = tessel::le::at(data, 16);
      nds_added = read_numbered<Uint64>(pos, node_count);
      geom_added = read_numbered<Quad_Coord>(pos, geometry_count);
      return;
    }
    const uint32_t nds_added_count = tessel::le::load32(tessel::le::at(data, 8));
    const uint32_t geom_removed_count = tessel::le::load32(tessel::le::at(data, 12));
    const uint32_t geom_added_count = tessel::le::load32(tessel::le::at(data, 16));
    const unsigned char* pos = tessel::le::at(data, 20);
    nds_removed = read_positions(pos, second);
    nds_added = read_pairs<Uint64>(pos, nds_added_count);
    geom_removed = read_positions(pos, geom_removed_count);
    geom_added = read_pairs<Quad_Coord>(pos, geom_added_count);
  }

  // Counts are widened to 64 bits so the sum cannot wrap before saturated_size bounds it. Example:
  // 2 removed and 1 added node with 0 removed and 1 added coordinate give 20 + 4*2 + 12*2 = 52
  // bytes; a full delta of 3 nodes and 3 coordinates gives 16 + 8*6 = 64.
  static uint32_t size_of(const void* data) {
    auto word = [data](unsigned offset) { return uint64_t(tessel::le::load32(tessel::le::at(data, offset))); };
    if (word(4) == tessel::records::FULL_DELTA_MARK)
      return tessel::le::saturated_size(16 + 8 * (word(8) + word(12)));
    return tessel::le::saturated_size(20 + 4 * (word(4) + word(12)) + 12 * (word(8) + word(16)));
  }

  // Mirrors the static form from the in-memory lists, giving the buffer size that to_data fills.
  uint32_t size_of() const {
    if (full) return tessel::le::saturated_size(16 + 8 * (uint64_t(nds_added.size()) + geom_added.size()));
    return tessel::le::saturated_size(20 + 4 * (uint64_t(nds_removed.size()) + geom_removed.size()) +
                                      12 * (uint64_t(nds_added.size()) + geom_added.size()));
  }

  // The caller provides size_of() bytes at data.
  void to_data(void* data) const {
    using namespace tessel::records;
    auto* out = static_cast<unsigned char*>(data);
    id.to_data(out);
    if (full) {
      store_counts(out + 4, {FULL_DELTA_MARK, change_count(nds_added.size(), "way delta nodes"),
                             change_count(geom_added.size(), "way delta geometry")});
      write_values(write_values(out + 16, nds_added), geom_added);
      return;
    }
    store_counts(out + 4, {change_count(nds_removed.size(), "way delta removed nodes"),
                           change_count(nds_added.size(), "way delta added nodes"),
                           change_count(geom_removed.size(), "way delta removed geometry"),
                           change_count(geom_added.size(), "way delta added geometry")});
    // The section order must match the decoding constructor.
    unsigned char* pos = write_positions(out + 20, nds_removed);
    pos = write_pairs(pos, nds_added);
    pos = write_positions(pos, geom_removed);
    write_pairs(pos, geom_added);
  }

  // Rebuilds this version from the next newer one. A reference of another
  // id gives id 0 and no content; a node list and geometry of different
  // lengths throw std::logic_error with the full story of the expansion.
  Way_Skeleton expand(const Way_Skeleton& reference) const {
    Way_Skeleton result(id);
    // A whole version needs no reference, so the reference is ignored, whatever its id.
    if (full) {
      result.nds = tessel::records::values_of(nds_added);
      result.geometry = tessel::records::values_of(geom_added);
      return result;
    }
    if (reference.id != id) {
      result.id = Uint32_Index(0u);
      return result;
    }
    expand_diff(reference.nds, nds_removed, nds_added, result.nds);
    expand_diff(reference.geometry, geom_removed, geom_added, result.geometry);
    // An empty geometry passes, since a way may carry no coordinates; only a non-empty geometry
    // must match the node count.
    if (!result.geometry.empty() && result.geometry.size() != result.nds.size())
      throw std::logic_error(bad_geometry_text(result, reference));
    return result;
  }

 private:
  static void put_coord(std::ostream& out, const Quad_Coord& coord) {
    out << decode_lat(coord) << ',' << decode_lon(coord);
  }

  // Lists the rebuilt result, then the four change lists, then the reference. Added nodes print as
  // position,id, and added coordinates as the position followed by the coordinate.
  std::string bad_geometry_text(const Way_Skeleton& result, const Way_Skeleton& reference) const {
    std::ostringstream out;
    out << "Bad geometry for way " << id.value << ": nds";
    for (const auto& node : result.nds) out << ' ' << node.value;
    out << ", geom";
    for (const auto& coord : result.geometry) {
      out << ' ';
      put_coord(out, coord);
    }
    out << " by applying nds_removed ";
    for (uint32_t pos : nds_removed) out << ' ' << pos;
    out << ", nds_added";
    for (const auto& entry : nds_added) out << ' ' << entry.first << ',' << entry.second.value;
    out << ", geom_removed";
    for (uint32_t pos : geom_removed) out << ' ' << pos;
    out << ", geom_added";
    for (const auto& entry : geom_added) {
      out << ' ' << entry.first << ' ';
      put_coord(out, entry.second);
    }
    out << " on nds";
    for (const auto& node : reference.nds) out << ' ' << node.value;
    out << ", geom";
    for (const auto& coord : reference.geometry) {
      out << ' ';
      put_coord(out, coord);
    }
    return out.str();
  }
};

// A historic relation version.
struct Relation_Delta {
  Uint32_Index id;
  bool full = false;
  std::vector<uint32_t> members_removed;
  std::vector<std::pair<uint32_t, Relation_Entry>> members_added;
  std::vector<uint32_t> node_idxs_removed;
  std::vector<std::pair<uint32_t, Uint31_Index>> node_idxs_added;
  std::vector<uint32_t> way_idxs_removed;
  std::vector<std::pair<uint32_t, Uint31_Index>> way_idxs_added;

  Relation_Delta() = default;

  // After the 4-byte id comes one of two layouts. The first is the mark and three counts (members,
  // node indexes, way indexes), with bare values from byte 20. The second is six counts, removed
  // then added for members, node indexes and way indexes, with the six lists in that order from
  // byte 28.
  explicit Relation_Delta(const void* data) : id(data) {
    using namespace tessel::records;
    auto word = [data](unsigned offset) { return tessel::le::load32(tessel::le::at(data, offset)); };
    if (word(4) == FULL_DELTA_MARK) {
      full = true;
      const unsigned char* pos = tessel::le::at(data, 20);
      members_added = read_numbered<Relation_Entry>(pos, word(8));
      node_idxs_added = read_numbered<Uint31_Index>(pos, word(12));
      way_idxs_added = read_numbered<Uint31_Index>(pos, word(16));
      return;
    }
    const unsigned char* pos = tessel::le::at(data, 28);
    members_removed = read_positions(pos, word(4));
    members_added = read_pairs<Relation_Entry>(pos, word(8));
    node_idxs_removed = read_positions(pos, word(12));
    node_idxs_added = read_pairs<Uint31_Index>(pos, word(16));
    way_idxs_removed = read_positions(pos, word(20));
    way_idxs_added = read_pairs<Uint31_Index>(pos, word(24));
  }

  // Member pairs take 16 bytes and index pairs 8, against 12 and 4 for bare values. Example: one
  // removed and one added member and nothing else give 28 + 4 + 16 = 48 bytes.
  static uint32_t size_of(const void* data) {
    auto word = [data](unsigned offset) { return uint64_t(tessel::le::load32(tessel::le::at(data, offset))); };
    if (word(4) == tessel::records::FULL_DELTA_MARK)
      return tessel::le::saturated_size(20 + 12 * word(8) + 4 * (word(12) + word(16)));
    return tessel::le::saturated_size(28 + 4 * (word(4) + word(12) + word(20)) + 16 * word(8) +
                                      8 * (word(16) + word(24)));
  }

  uint32_t size_of() const {
    if (full)
      return tessel::le::saturated_size(20 + 12 * uint64_t(members_added.size()) +
                                        4 * (uint64_t(node_idxs_added.size()) + way_idxs_added.size()));
    return tessel::le::saturated_size(
        28 + 4 * (uint64_t(members_removed.size()) + node_idxs_removed.size() + way_idxs_removed.size()) +
        16 * uint64_t(members_added.size()) +
        8 * (uint64_t(node_idxs_added.size()) + way_idxs_added.size()));
  }

  void to_data(void* data) const {
    using namespace tessel::records;
    auto* out = static_cast<unsigned char*>(data);
    id.to_data(out);
    if (full) {
      store_counts(out + 4, {FULL_DELTA_MARK, change_count(members_added.size(), "relation delta members"),
                             change_count(node_idxs_added.size(), "relation delta node indexes"),
                             change_count(way_idxs_added.size(), "relation delta way indexes")});
      write_values(write_values(write_values(out + 20, members_added), node_idxs_added), way_idxs_added);
      return;
    }
    store_counts(out + 4,
                 {change_count(members_removed.size(), "relation delta removed members"),
                  change_count(members_added.size(), "relation delta added members"),
                  change_count(node_idxs_removed.size(), "relation delta removed node indexes"),
                  change_count(node_idxs_added.size(), "relation delta added node indexes"),
                  change_count(way_idxs_removed.size(), "relation delta removed way indexes"),
                  change_count(way_idxs_added.size(), "relation delta added way indexes")});
    unsigned char* pos = write_positions(out + 28, members_removed);
    pos = write_pairs(pos, members_added);
    pos = write_positions(pos, node_idxs_removed);
    pos = write_pairs(pos, node_idxs_added);
    pos = write_positions(pos, way_idxs_removed);
    write_pairs(pos, way_idxs_added);
  }

  // Rebuilds this version from the next newer one; a reference of another
  // id gives id 0 and no content.
  Relation_Skeleton expand(const Relation_Skeleton& reference) const {
    Relation_Skeleton result(id);
    if (full) {
      result.members = tessel::records::values_of(members_added);
      result.node_idxs = tessel::records::values_of(node_idxs_added);
      result.way_idxs = tessel::records::values_of(way_idxs_added);
      return result;
    }
    if (reference.id != id) {
      result.id = Uint32_Index(0u);
      return result;
    }
    // Unlike ways, the three lists are rebuilt with no cross-check of their lengths.
    expand_diff(reference.members, members_removed, members_added, result.members);
    expand_diff(reference.node_idxs, node_idxs_removed, node_idxs_added, result.node_idxs);
    expand_diff(reference.way_idxs, way_idxs_removed, way_idxs_added, result.way_idxs);
    return result;
  }
};

// Order in which historic deltas are expanded: by id, newest version first.
struct Delta_Ref_Comparator {
  // Compares the pointed-to deltas, not the pointers. For equal ids the larger timestamp comes
  // first, so a walk through one id's versions meets each next newer version before the version
  // rebuilt from it.
  template <typename Delta>
  bool operator()(const Attic<Delta>* lhs, const Attic<Delta>* rhs) const {
    if (lhs->id != rhs->id) return lhs->id < rhs->id;
    return lhs->timestamp > rhs->timestamp;
  }
};

#endif
