#include "query/evaluators/number_functions.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

const Unary_Function_Registration<Evaluator_Number> number_fn;
const Unary_Function_Registration<Evaluator_Is_Num> is_number_fn;
const Unary_Function_Registration<Evaluator_Suffix> suffix_fn;
const Unary_Function_Registration<Evaluator_Date> date_fn;
const Unary_Function_Registration<Evaluator_Is_Date> is_date_fn;

// The value `number` gives, or false when the text holds no number at its
// start. Unlike the operators, a number followed by other text counts, and a
// value out of the double range does not.
bool leading_number_text(const std::string& text, std::string& result) {
  if (text.empty())
    return false;
  int64_t integer = 0;
  if (read_integer(text, integer)) {
    result = to_string(static_cast<long long>(integer));
    return true;
  }
  double number = 0;
  std::size_t end = 0;
  if (!read_leading_number(text, number, end))
    return false;
  result = to_string(number);
  return true;
}

// The first six digit groups of a date: year, month, day, hour, minute,
// second. Any byte that is no ASCII digit separates groups; a missing group
// is 0. Groups accumulate modulo 2^32.
struct Date_Groups {
  explicit Date_Groups(const std::string& text) {
    std::size_t pos = 0;
    for (uint32_t& group : groups) {
      while (pos < text.size() && !is_digit(text[pos]))
        ++pos;
      while (pos < text.size() && is_digit(text[pos]))
        group = group * 10u + static_cast<uint32_t>(text[pos++] - '0');
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool is_date() const {
    return groups[0] >= 1000 && groups[1] <= 12 && groups[2] <= 31 && groups[3] <= 23 &&
           groups[4] <= 59 && groups[5] <= 60;
  }

  // Each field has bits of its own below the units, so these numbers order
  // like the dates.
  double packed() const {
    return groups[0] + groups[1] / 16. + groups[2] / 512. + groups[3] / 16384. +
           groups[4] / 1048576. + groups[5] / 67108864.;
  }

  uint32_t groups[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace

std::string Evaluator_Number::process(const std::string& argument) const {
  std::string result;
  return leading_number_text(argument, result) ? result : "NaN";
}

std::string Evaluator_Is_Num::process(const std::string& argument) const {
  std::string result;
  return truth_text(leading_number_text(argument, result));
}

std::string Evaluator_Suffix::process(const std::string& argument) const {
  if (argument.empty())
    return "";
  double number = 0;
  std::size_t end = 0;
  if (!read_leading_number(argument, number, end))
    return "";
  while (end < argument.size() && std::isspace(static_cast<unsigned char>(argument[end])))
    ++end;
  // The suffix ends at a NUL byte, as a C string would.
  const char* rest = argument.c_str() + end;
  return std::string(rest, strnlen(rest, argument.size() - end));
}

std::string Evaluator_Date::process(const std::string& argument) const {
  const Date_Groups date(argument);
  return date.is_date() ? to_string(date.packed()) : "NaD";
}

std::string Evaluator_Is_Date::process(const std::string& argument) const {
  return truth_text(Date_Groups(argument).is_date());
}
