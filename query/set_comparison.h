#ifndef TESSEL_QUERY_SET_COMPARISON_H
#define TESSEL_QUERY_SET_COMPARISON_H

// The old side of a difference request: a copy of a statement's input set
// at the old date, kept from the old-side run, and compared in the
// new-side run with the input set at the new date. The comparison reads
// tags, metadata and full geometry of both sides and reports every element
// that differs in any of them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "elements/set.h"
#include "query/diff_set.h"

class Evaluator;
class Resource_Manager;
class Statement;

class Set_Comparison {
 public:
  // Keeps a copy of `old_set`, held against the request's memory limit
  // (checked before the copy is made) until it is compared.
  Set_Comparison(Resource_Manager& rman, const Statement& stmt, const Set& old_set,
                 uint64_t old_date);
  Set_Comparison(const Set_Comparison&) = delete;
  Set_Comparison& operator=(const Set_Comparison&) = delete;

  // Compares `new_set` at the request's date with the kept set at the old
  // date, geometries cropped to the box (none when north < south). One
  // call per object: the old side is consumed, so a second call yields an
  // empty difference.
  Diff_Set compare_to_lhs(Resource_Manager& rman, const Statement& stmt, const Set& new_set,
                          double south, double north, double west, double east, bool adiff);

  // Compares only the elements whose value of `delta` differs between the
  // two sides. Derived elements are not compared.
  Diff_Set compare_to_lhs(Resource_Manager& rman, const Statement& stmt, const Set& new_set,
                          Evaluator& delta, bool adiff);

  struct Old_Lists {
    std::vector<Node_With_Context> nodes;
    std::vector<Way_With_Context> ways;
    std::vector<Relation_With_Context> relations;
  };

  // Frees the old side and stops holding it: done by a comparison, and by
  // the owner of one that is dropped before it is compared.
  void release_old_side(Resource_Manager& rman);

 private:
  bool compared_ = false;
  Set old_set_;
  uint64_t old_set_bytes_;
  uint64_t old_date_;
  Old_Lists old_;
};

#endif
