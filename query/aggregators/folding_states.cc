/*
 * Holds the folding states behind the set aggregators. Each one receives values one at a time
 * through update_value and gives its result once through get_value; the geometry state uses
 * consume_value and move_value instead. Minimum, maximum and sum track the kind of the values
 * seen, which only ever moves forward from integers to numbers to texts. They keep the integer and
 * number results side by side, so a later value can move the kind on without earlier values being
 * read again. The value-set state reports the bytes it holds so the caller can charge them against
 * the memory limit.
 */
#include "query/aggregators/folding_states.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "elements/compound_geometries.h"
#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

// An integer text whose value lies outside 64 bits is read as a number
// instead: its saturated value would be silently wrong.
bool read_exact_integer(const std::string& text, int64_t& value) {
  errno = 0;
  // errno is cleared first, so only an ERANGE raised by this read rejects the text.
  return read_integer(text, value) && errno != ERANGE;
}

class Union_State : public Value_Aggregator {
 public:
  void update_value(const std::string& value) override {
    // Empty values and repeats leave the state alone: "a", "", "a" gives "a", while "a", "b" gives
    // the marker.
    if (value.empty() || value == result_)
      return;
    result_ = result_.empty() ? value : "< multiple values found >";
  }
  std::string get_value() override { return result_; }

 private:
  std::string result_;
};

enum Value_Kind { nothing_seen = 0, integers = 1, numbers = 2, texts = 3 };

// Minimum and maximum keep all three extremes side by side; the kind of the
// values seen decides which one is the result.
template <bool maximum>
class Extreme_State : public Value_Aggregator {
 public:
  void update_value(const std::string& value) override {
    // The first value starts the fold as integers; after that the kind only moves forward.
    if (kind_ == nothing_seen)
      kind_ = integers;
    if (kind_ == integers) {
      // An empty value goes straight to texts and so skips the number step; the text step then
      // ignores it. For example, "3" and "" give the text "3".
      int64_t integer = 0;
      if (value.empty())
        kind_ = texts;
      else if (read_exact_integer(value, integer))
        integer_ = prefer(integer, integer_) ? integer : integer_;
      else
        kind_ = numbers;
    }
    // Integers also feed number_, so it is ready when a later value is not an integer. For a
    // minimum of "2" and "1.5": integer_ and number_ become 2, then "1.5" moves the kind to
    // numbers and number_ becomes 1.5.
    if (kind_ == integers || kind_ == numbers) {
      double number = 0;
      if (read_number(value, number)) {
        // A comparison with NaN is false, so NaN never becomes the extreme.
        if (prefer(number, number_))
          number_ = number;
      } else {
        // A value that is neither an integer nor a number makes the text extreme the result.
        kind_ = texts;
      }
    }
    // The text extreme is kept for every non-empty value, whatever the kind, and is compared in
    // byte order, so "10" sorts before "9".
    if (!value.empty() && (text_.empty() || prefer(value.compare(text_), 0)))
      text_ = value;
  }

  std::string get_value() override {
    switch (kind_) {
      case integers: return to_string(static_cast<long long>(integer_));
      case numbers: return to_string(number_);
      case texts: return text_;
      // This is reached only when no value was ever given, and it yields an empty result.
      default: return "";
    }
  }

 private:
  template <typename T>
  static bool prefer(T candidate, T current) {
    return maximum ? candidate > current : candidate < current;
  }

  Value_Kind kind_ = nothing_seen;
  // The starting points lie at the far end of each range, so the first real value replaces them.
  int64_t integer_ =
      maximum ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  double number_ =
      maximum ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  std::string text_;
};

class Sum_State : public Value_Aggregator {
 public:
  void update_value(const std::string& value) override {
    // Sum starts as integers, so folding no values at all gives "0". On overflow, for example
    // INT64_MAX then 1, the kind moves to numbers; number_ already holds both values summed as
    // doubles, and the wrapped integer_ is no longer read.
    if (kind_ == integers) {
      int64_t integer = 0;
      // An overflowing sum goes on as a number sum, which is held alongside.
      if (!read_exact_integer(value, integer) ||
          __builtin_add_overflow(integer_, integer, &integer_))
        kind_ = numbers;
    }
    if (kind_ == integers || kind_ == numbers) {
      double number = 0;
      // Once a value is not a number, the kind becomes texts, every later value is ignored and the
      // result is "NaN".
      if (read_number(value, number))
        number_ += number;
      else
        kind_ = texts;
    }
  }

  std::string get_value() override {
    if (kind_ == integers)
      return to_string(static_cast<long long>(integer_));
    if (kind_ == numbers)
      return to_string(number_);
    return "NaN";
  }

 private:
  Value_Kind kind_ = integers;
  int64_t integer_ = 0;
  double number_ = 0;
};

class Value_Set_State : public Value_Aggregator {
 public:
  void update_value(const std::string& value) override {
    // insert().second is true only for a value not yet held, so each distinct value is charged
    // once.
    if (!value.empty() && values_.insert(value).second)
      bytes_ += value.size() + node_bytes;
  }
  uint64_t held_bytes() const override { return bytes_; }
  std::string get_value() override {
    std::string result;
    // std::set keeps the values in byte order, so the joined output is always sorted.
    for (const std::string& value : values_) {
      if (!result.empty())
        result += ';';
      result += value;
    }
    return result;
  }

 private:
  // A tree node: the text, its links and colour.
  static constexpr uint64_t node_bytes = sizeof(std::string) + 4 * sizeof(void*);

  std::set<std::string> values_;
  uint64_t bytes_ = 0;
};

class Concatenation_State : public Geometry_Aggregator {
 public:
  void consume_value(Opaque_Geometry* geometry) override {
    if (!geometry)
      return;
    if (!result_)
      result_ = std::make_unique<Compound_Geometry>();
    // The state takes ownership of the geometry that was passed in.
    result_->add_component(std::unique_ptr<Opaque_Geometry>(geometry));
  }
  // release hands the compound to the caller and leaves the state empty; if no geometry was ever
  // fed, the result is null.
  Opaque_Geometry* move_value() override { return result_.release(); }

 private:
  std::unique_ptr<Compound_Geometry> result_;
};

}  // namespace

std::unique_ptr<Value_Aggregator> make_union_state() { return std::make_unique<Union_State>(); }
std::unique_ptr<Value_Aggregator> make_minimum_state() {
  return std::make_unique<Extreme_State<false>>();
}
std::unique_ptr<Value_Aggregator> make_maximum_state() {
  return std::make_unique<Extreme_State<true>>();
}
std::unique_ptr<Value_Aggregator> make_sum_state() { return std::make_unique<Sum_State>(); }
std::unique_ptr<Value_Aggregator> make_value_set_state() {
  return std::make_unique<Value_Set_State>();
}
std::unique_ptr<Geometry_Aggregator> make_concatenation_state() {
  return std::make_unique<Concatenation_State>();
}
