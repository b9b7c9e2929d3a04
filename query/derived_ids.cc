/*
 * Hands out derived ids from the request-wide counter and keeps the bytes of built derived
 * elements and their tags held against the request's memory limit while the work is paced.
 */
#include "query/derived_ids.h"

#include "elements/set.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"

uint64_t next_derived_id(Resource_Manager& rman) {
  // The pre-increment returns the counter's new value, so the counter holds the last id handed
  // out.
  return ++rman.get_global_settings().derived_id_counter();
}

// Releases in one step every byte that built has held.
Derived_Build_Pacer::~Derived_Build_Pacer() { rman_.release_value_bytes(bytes_); }

void Derived_Build_Pacer::built(const Derived_Structure& element) {
  const uint64_t bytes = eval_derived(element);
  rman_.hold_value_bytes(bytes);
  bytes_ += bytes;
  work_.done_timed(bytes);
}

void Derived_Tags_Held::made(const Derived_Structure& element) {
  uint64_t items = 0;
  uint64_t bytes = 0;
  // Starting at counted_tags_ counts only tags appended since the last call; with none appended
  // the call does nothing.
  for (; counted_tags_ < element.tags.size(); ++counted_tags_, ++items) {
    const auto& [key, value] = element.tags[counted_tags_];
    bytes += sizeof(std::pair<std::string, std::string>) + key.size() + value.size();
  }
  if (items == 0) return;
  work_.keep(bytes);
  // One tag is the value of an expression, timed as such; many at once
  // are copies.
  if (items == 1)
    work_.done_timed(bytes);
  else
    work_.done(items, bytes);
}
