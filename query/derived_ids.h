#ifndef TESSEL_QUERY_DERIVED_IDS_H
#define TESSEL_QUERY_DERIVED_IDS_H

// Every statement that creates derived elements numbers them from one
// counter per request, in execution order, and checks the request's limits
// while it builds: a statement can make millions of elements, so waiting
// until the end would let the process outgrow its memory limit.

#include <cstdint>

#include "query/value_watch.h"
#include "storage/element_records.h"

class Resource_Manager;
class Statement;

// The counter's value plus one, which becomes the counter's value.
uint64_t next_derived_id(Resource_Manager& rman);

// Counts the elements a statement has built and holds their estimated size
// against the memory limit until the statement stores them (the pacer ends
// before that), so that the checks of the evaluators building the next
// element see them too. Each element is made by the request's expressions,
// so the checks come at the pace of their time as well as of the elements
// and bytes built.
class Derived_Build_Pacer {
 public:
  Derived_Build_Pacer(Resource_Manager& rman, const Statement& stmt)
      : rman_(rman), work_(Value_Watch(rman, stmt)) {}
  Derived_Build_Pacer(const Derived_Build_Pacer&) = delete;
  Derived_Build_Pacer& operator=(const Derived_Build_Pacer&) = delete;
  ~Derived_Build_Pacer();
  void built(const Derived_Structure& element);

 private:
  Resource_Manager& rman_;
  uint64_t bytes_ = 0;
  Paced_Work work_;
};

// Holds the tags made so far for one derived element against the memory
// limit while its next tags are made, from the tag `first` on (a task that
// makes many tags holds its own from where it began). Tasks only append
// tags, so each is counted once, as it appears. The tags are work of a
// Paced_Work: many short values add up to a check as one long value does,
// and what is held is what that work counted at its last check.
class Derived_Tags_Held {
 public:
  explicit Derived_Tags_Held(const Value_Watch& watch, std::size_t first = 0)
      : work_(watch), counted_tags_(first) {}
  void made(const Derived_Structure& element);

 private:
  Paced_Work work_;
  std::size_t counted_tags_ = 0;
};

#endif
