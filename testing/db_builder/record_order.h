#ifndef TESSEL_TESTING_DB_BUILDER_RECORD_ORDER_H
#define TESSEL_TESTING_DB_BUILDER_RECORD_ORDER_H

// Orders for the record types that have none of their own, so that they can
// be collected in the ordered batches of a block file update. The order
// decides only where a record sits within its group.

#include <functional>
#include <tuple>

#include "storage/element_deltas.h"
#include "storage/metadata_records.h"
#include "storage/tag_records.h"

namespace std {

template <typename Id>
struct less<Tag_Object_Global<Id>> {
  bool operator()(const Tag_Object_Global<Id>& lhs, const Tag_Object_Global<Id>& rhs) const {
    if (lhs.idx != rhs.idx) return lhs.idx < rhs.idx;
    return lhs.id < rhs.id;
  }
};

template <typename Id>
struct less<Attic<Tag_Object_Global<Id>>> {
  bool operator()(const Attic<Tag_Object_Global<Id>>& lhs,
                  const Attic<Tag_Object_Global<Id>>& rhs) const {
    if (lhs.idx != rhs.idx) return lhs.idx < rhs.idx;
    if (lhs.id != rhs.id) return lhs.id < rhs.id;
    return lhs.timestamp < rhs.timestamp;
  }
};

template <>
struct less<String_Object> {
  bool operator()(const String_Object& lhs, const String_Object& rhs) const {
    return lhs.value < rhs.value;
  }
};

template <>
struct less<User_Data> {
  bool operator()(const User_Data& lhs, const User_Data& rhs) const {
    return std::tie(lhs.id, lhs.name) < std::tie(rhs.id, rhs.name);
  }
};

template <typename Id>
struct less<Change_Entry<Id>> {
  bool operator()(const Change_Entry<Id>& lhs, const Change_Entry<Id>& rhs) const {
    if (lhs.elem_id != rhs.elem_id) return lhs.elem_id < rhs.elem_id;
    return std::tie(lhs.first_idx, lhs.second_idx) < std::tie(rhs.first_idx, rhs.second_idx);
  }
};

// Historic versions in full form: one per id and expiry.
template <>
struct less<Attic<Way_Delta>> {
  bool operator()(const Attic<Way_Delta>& lhs, const Attic<Way_Delta>& rhs) const {
    if (lhs.id != rhs.id) return lhs.id < rhs.id;
    return lhs.timestamp < rhs.timestamp;
  }
};

template <>
struct less<Attic<Relation_Delta>> {
  bool operator()(const Attic<Relation_Delta>& lhs, const Attic<Relation_Delta>& rhs) const {
    if (lhs.id != rhs.id) return lhs.id < rhs.id;
    return lhs.timestamp < rhs.timestamp;
  }
};

}  // namespace std

#endif
