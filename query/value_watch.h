#ifndef TESSEL_QUERY_VALUE_WATCH_H
#define TESSEL_QUERY_VALUE_WATCH_H

// Evaluators can build values of any length (a text doubled in each of a
// few steps is gigabytes long). They hold such values outside the named
// sets, so the request's limits are checked against them while they are
// built, before the memory is taken, and between the chunks of a long copy.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

class Resource_Manager;
class Statement;

class Value_Watch {
 public:
  // Checks nothing: for evaluations outside a request.
  Value_Watch() = default;
  Value_Watch(Resource_Manager& rman, const Statement& stmt) : rman_(&rman), stmt_(&stmt) {}

  // Runs the health check as if `bytes` more were held now, when they are
  // enough to matter: values shorter than `small_value` are left to the
  // checks that statements make per element.
  void check(uint64_t bytes) const;
  // Runs the health check whatever the size: for loops that pace their
  // checks themselves.
  void check_now(uint64_t bytes) const;

  // The pieces one after the other, copied in chunks with a check of the
  // whole result's size before it is allocated and of the clock between the
  // chunks.
  std::string joined(std::initializer_list<const std::string*> pieces) const;
  std::string copied(const std::string& value) const { return joined({&value}); }

  Resource_Manager* manager() const { return rman_; }

  static constexpr uint64_t small_value = uint64_t(1) << 16;
  static constexpr std::size_t copy_chunk = std::size_t(1) << 24;

 private:
  Resource_Manager* rman_ = nullptr;
  const Statement* stmt_ = nullptr;
};

// Counts a value against the memory limit while it is alive in a local
// variable of an evaluation.
class Held_Value {
 public:
  Held_Value(const Value_Watch& watch, uint64_t bytes);
  Held_Value(const Held_Value&) = delete;
  Held_Value& operator=(const Held_Value&) = delete;
  ~Held_Value();

  // Counts `bytes` instead of what was counted so far.
  void recount(uint64_t bytes);

 private:
  Resource_Manager* rman_;
  uint64_t bytes_ = 0;
};

#endif
