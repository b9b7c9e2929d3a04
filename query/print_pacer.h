#ifndef TESSEL_QUERY_PRINT_PACER_H
#define TESSEL_QUERY_PRINT_PACER_H

// Checks the request's limits while a print, or the comparison before a
// difference print, goes through its elements: every so many elements,
// and whenever the text of the elements since the last check reaches a
// fixed amount. A count of elements alone lets a few elements with long
// geometries, or a difference whose every element prints an old and a new
// form, write hundreds of megabytes between two checks; counted by their
// text too, the checks come at most a fraction of a second apart. The check
// runs before an element, so that an element with a long text is not
// started after the limit has passed. Checks fall only between elements,
// which keeps the document well formed up to the remark of the limit.

#include <cstdint>
#include <functional>
#include <utility>

#include "query/resource_manager.h"

class Print_Pacer {
 public:
  static constexpr uint64_t elements_per_check = 256;
  // About a hundredth of a second of writing XML.
  static constexpr uint64_t bytes_per_check = uint64_t(1) << 22;

  explicit Print_Pacer(std::function<void()> check) : check_(std::move(check)) {}
  // Checks the limits of the request that `stmt` belongs to.
  Print_Pacer(Resource_Manager& rman, const Statement& stmt)
      : Print_Pacer([&rman, &stmt]() { rman.health_check(stmt, 0, 0); }) {}

  // Counts one element whose text takes about `bytes`.
  void before_element(uint64_t bytes) {
    bytes_ += bytes;
    if (++elements_ % elements_per_check == 0 || bytes_ >= bytes_per_check) {
      bytes_ = 0;
      check_();
    }
  }

 private:
  std::function<void()> check_;
  uint64_t elements_ = 0;
  uint64_t bytes_ = 0;
};

#endif
