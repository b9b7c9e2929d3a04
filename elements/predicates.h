#ifndef TESSEL_ELEMENTS_PREDICATES_H
#define TESSEL_ELEMENTS_PREDICATES_H

// Small read-only tests that collectors, the history merge and the map
// filters ask per element. `match` takes either a reader's Handle (the
// stored record, decoded only on demand) or a decoded element, current or
// historic.

#include <algorithm>
#include <utility>
#include <vector>

#include "storage/block_backend_iterators.h"

namespace tessel::predicate_detail {

// The id of an element or of the record at a handle; a handle's id is read
// from the stored bytes without decoding the record.
template <typename Id, typename Object>
Id id_of(Handle<Object>& handle) {
  handle.update_ptr();
  return Id(static_cast<const void*>(handle.get_raw()));
}

template <typename Id, typename Element>
Id id_of(const Element& element) {
  return element.id;
}

}  // namespace tessel::predicate_detail

template <typename Object>
struct Trivial_Predicate {
  template <typename T>
  bool match(T&&) const {
    return true;
  }
};

template <typename Object, typename Predicate>
class Not_Predicate {
 public:
  explicit Not_Predicate(Predicate predicate_) : predicate(std::move(predicate_)) {}
  template <typename T>
  bool match(T& element) const {
    return !predicate.match(element);
  }

 private:
  Predicate predicate;
};

// The second predicate is asked only when the first accepted.
template <typename Object, typename First, typename Second>
class And_Predicate {
 public:
  And_Predicate(First first_, Second second_)
      : first(std::move(first_)), second(std::move(second_)) {}
  template <typename T>
  bool match(T& element) const {
    return first.match(element) && second.match(element);
  }

 private:
  First first;
  Second second;
};

// The second predicate is asked only when the first rejected.
template <typename Object, typename First, typename Second>
class Or_Predicate {
 public:
  Or_Predicate(First first_, Second second_)
      : first(std::move(first_)), second(std::move(second_)) {}
  template <typename T>
  bool match(T& element) const {
    return first.match(element) || second.match(element);
  }

 private:
  First first;
  Second second;
};

// Accepts the elements whose id is in a list sorted ascending; the list
// must outlive the predicate. The expiry of a historic element plays no part.
template <typename Object>
class Id_Predicate {
 public:
  using Id = typename Object::Id_Type;

  explicit Id_Predicate(const std::vector<Id>& ids_) : ids(&ids_) {}
  template <typename T>
  bool match(T& element) const {
    return std::binary_search(ids->begin(), ids->end(),
                              tessel::predicate_detail::id_of<Id>(element));
  }

 private:
  const std::vector<Id>* ids;
};

#endif
