#ifndef TESSEL_QUERY_DERIVED_IDS_H
#define TESSEL_QUERY_DERIVED_IDS_H

// Every statement that creates derived elements numbers them from one
// counter per request, in execution order, and checks the request's limits
// while it builds: a statement can make millions of elements, so waiting
// until the end would let the process outgrow its memory limit.

#include <cstdint>

#include "storage/element_records.h"

class Resource_Manager;
class Statement;

// The counter's value plus one, which becomes the counter's value.
uint64_t next_derived_id(Resource_Manager& rman);

// Counts the elements a statement has built and their estimated size, and
// runs the health check with that size every 1,024 elements.
class Derived_Build_Pacer {
 public:
  Derived_Build_Pacer(Resource_Manager& rman, const Statement& stmt) : rman_(rman), stmt_(stmt) {}
  void built(const Derived_Structure& element);

  static constexpr uint32_t check_interval = 1024;

 private:
  Resource_Manager& rman_;
  const Statement& stmt_;
  uint64_t count_ = 0;
  uint64_t bytes_ = 0;
};

// A rough size of one derived element in memory, for the memory limit.
uint64_t estimated_size(const Derived_Structure& element);

#endif
