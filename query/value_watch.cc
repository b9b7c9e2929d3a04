#include "query/value_watch.h"

#include <algorithm>
#include <ctime>

#include "query/resource_manager.h"

void Value_Watch::check(uint64_t bytes) const {
  if (rman_ && bytes >= small_value) rman_->health_check(*stmt_, 0, bytes);
}

void Value_Watch::check_now(uint64_t bytes) const {
  if (rman_) rman_->health_check(*stmt_, 0, bytes);
}

std::string Value_Watch::joined(std::initializer_list<const std::string*> pieces) const {
  std::size_t total = 0;
  for (const std::string* piece : pieces) total += piece->size();
  check(total);
  std::string result;
  result.reserve(total);
  for (const std::string* piece : pieces) {
    for (std::size_t from = 0; from < piece->size(); from += copy_chunk) {
      // The pages of a new value are touched only here, so this is where a
      // long copy spends its time.
      if (result.size() > 0) check(total);
      result.append(*piece, from, std::min(copy_chunk, piece->size() - from));
    }
  }
  return result;
}

Held_Value::Held_Value(const Value_Watch& watch, uint64_t bytes)
    : rman_(watch.manager()), bytes_(rman_ ? bytes : 0) {
  if (rman_) rman_->hold_value_bytes(bytes_);
}

Held_Value::~Held_Value() {
  if (rman_) rman_->release_value_bytes(bytes_);
}

void Held_Value::recount(uint64_t bytes) {
  if (!rman_) return;
  rman_->release_value_bytes(bytes_);
  bytes_ = bytes;
  rman_->hold_value_bytes(bytes_);
}

void Paced_Work::hold(uint64_t bytes) {
  Resource_Manager* rman = watch_.manager();
  if (!rman) return;
  rman->release_value_bytes(held_);
  held_ = bytes;
  rman->hold_value_bytes(held_);
}

void Paced_Work::check(uint64_t extra) {
  work_ = 0;
  next_read_ = stride_;
  last_check_ = coarse_clock_ns();
  hold(kept_);
  watch_.check_now(extra);
}

void Paced_Work::read_clock() {
  const uint64_t now = coarse_clock_ns();
  // While the clock has not ticked since its last read the items are quick,
  // and it is read next after twice as much work; once it has ticked, after
  // the next item again, so that a loop whose items turn slow runs at most
  // max_stride of work unchecked.
  stride_ = now == last_read_ ? std::min(2 * stride_, max_stride) : item_weight;
  last_read_ = now;
  if (work_ >= work_per_check || now - last_check_ >= check_interval_ns) check(0);
  next_read_ = std::min(work_ + stride_, work_per_check);
}

uint64_t Paced_Work::coarse_clock_ns() {
  timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void Growing_Text::grow(std::size_t needed) {
  // Grown as the string itself would grow, but checked first: the old and
  // the new memory are both taken while the text moves.
  const std::size_t grown = std::max(needed, 2 * text_.capacity());
  if (grown >= Value_Watch::small_value) work_.check(grown);
  text_.reserve(grown);
  work_.keep_in_all(text_.capacity());
}

std::string Growing_Text::take() {
  work_.keep_in_all(0);
  return std::move(text_);
}
