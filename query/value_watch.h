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
  // Counts `bytes` more.
  void add(uint64_t bytes) { recount(bytes_ + bytes); }

 private:
  Resource_Manager* rman_;
  uint64_t bytes_ = 0;
};

// The work of a loop that can run long (over the items of a list, the
// members of a way, the values made for one element), counted in items and
// bytes as the pattern matcher counts its steps: the request's limits are
// checked whenever the work since the last check reaches work_per_check,
// each item counted as item_weight bytes (16,384 items or a mebibyte, or a
// mix of the two). So the checks come a fraction of a second
// apart however long the items are, and cost nothing noticeable however
// short. What the loop keeps meanwhile is held against the memory limit, as
// counted at the last check.
//
// An item that an expression of the request makes costs whatever that
// expression costs, from nanoseconds to milliseconds, which no count of
// items can tell. Such items are timed as well (done_timed): a coarse clock
// is read after each of them while they are slow, and after ever more work,
// up to max_stride (64 short items), while it all ends within one tick of
// the clock. A check runs whenever check_interval has passed since the last
// one.
class Paced_Work {
 public:
  explicit Paced_Work(const Value_Watch& watch)
      : watch_(watch), last_check_(coarse_clock_ns()), last_read_(last_check_) {}
  Paced_Work(const Paced_Work&) = delete;
  Paced_Work& operator=(const Paced_Work&) = delete;
  // Inline so that a loop of a few items costs next to nothing.
  ~Paced_Work() {
    if (held_ > 0) hold(0);
  }

  // `items` more items done over `bytes` bytes.
  void done(uint64_t items, uint64_t bytes) {
    work_ += items * item_weight + bytes;
    if (work_ >= work_per_check) check(0);
  }
  // One more item of `bytes` bytes, made by an expression of the request.
  void done_timed(uint64_t bytes) {
    work_ += item_weight + bytes;
    if (work_ >= next_read_) read_clock();
  }
  // The loop keeps `bytes` more, or `bytes` in all.
  void keep(uint64_t bytes) { kept_ += bytes; }
  void keep_in_all(uint64_t bytes) { kept_ = bytes; }

  // Holds what is kept and runs the health check now, as if `extra` bytes
  // more were held: for memory about to be taken.
  void check(uint64_t extra);

  static constexpr uint64_t item_weight = 64;
  static constexpr uint64_t work_per_check = uint64_t(1) << 20;
  // Far below the whole seconds that the time limit counts in, far above
  // what a check costs.
  static constexpr uint64_t check_interval_ns = 20'000'000;
  static constexpr uint64_t max_stride = 64 * item_weight;

 private:
  // Nanoseconds of a monotonic clock that advances in ticks of a few
  // milliseconds and costs a few nanoseconds to read.
  static uint64_t coarse_clock_ns();
  // Holds `bytes` instead of what was held so far.
  void hold(uint64_t bytes);
  // Checks when the time or the work since the last check calls for it, and
  // sets when to read the clock next.
  void read_clock();

  Value_Watch watch_;
  uint64_t held_ = 0;
  uint64_t kept_ = 0;
  uint64_t work_ = 0;
  uint64_t last_check_;
  uint64_t last_read_;
  // Work between reads of the clock, and the work at the next read.
  uint64_t stride_ = item_weight;
  uint64_t next_read_ = item_weight;
};

// A text made by appending pieces, such as the items of a list and their
// separators: its memory is checked before it grows and held while it is
// made, and every piece is work of a Paced_Work.
class Growing_Text {
 public:
  explicit Growing_Text(const Value_Watch& watch) : work_(watch) {}

  void append(const std::string& piece) {
    add_piece(piece);
    work_.done(1, piece.size());
  }
  // A piece made by an expression of the request: its work is timed.
  void append_made(const std::string& piece) {
    add_piece(piece);
    work_.done_timed(piece.size());
  }
  // A separator: part of the work of the piece after it.
  void push_back(char c) {
    room_for(1);
    text_.push_back(c);
  }
  // The text made; the caller holds it from here on.
  std::string take();

 private:
  void add_piece(const std::string& piece) {
    room_for(piece.size());
    text_ += piece;
  }
  void room_for(std::size_t more) {
    if (text_.size() + more > text_.capacity()) grow(text_.size() + more);
  }
  void grow(std::size_t needed);

  Paced_Work work_;
  std::string text_;
};

// A list text made item by item, ";" between the items, as a Growing_Text.
class Growing_List {
 public:
  explicit Growing_List(const Value_Watch& watch) : text_(watch) {}
  void add(const std::string& item) {
    separate();
    text_.append(item);
  }
  // An item made by an expression of the request, timed as Paced_Work
  // times such items.
  void add_made(const std::string& item) {
    separate();
    text_.append_made(item);
  }
  std::string take() { return text_.take(); }

 private:
  void separate() {
    if (!first_) text_.push_back(';');
    first_ = false;
  }

  Growing_Text text_;
  bool first_ = true;
};

#endif
