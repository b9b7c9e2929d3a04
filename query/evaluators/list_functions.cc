#include "query/evaluators/list_functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

const Binary_Function_Registration<Evaluator_Lrs_In> lrs_in_fn;
const Binary_Function_Registration<Evaluator_Lrs_Isect> lrs_isect_fn;
const Binary_Function_Registration<Evaluator_Lrs_Union> lrs_union_fn;
const Unary_Function_Registration<Evaluator_Lrs_Max> lrs_max_fn;
const Unary_Function_Registration<Evaluator_Lrs_Min> lrs_min_fn;

// Calls `take` with each trimmed item of a non-empty list text, in order,
// until it returns false. The empty text has no items; "a;" has two.
template <typename Take>
void for_each_item(const std::string& list, Take take) {
  if (list.empty())
    return;
  std::size_t pos = 0;
  while (true) {
    const std::size_t semicolon = list.find(';', pos);
    if (semicolon == std::string::npos)
      break;
    if (!take(trim(list.substr(pos, semicolon - pos))))
      return;
    pos = semicolon + 1;
  }
  take(trim(list.substr(pos)));
}

std::string joined(const std::vector<std::string>& items) {
  std::string result;
  for (const std::string& item : items) {
    if (&item != &items.front())
      result += ';';
    result += item;
  }
  return result;
}

// The greatest or smallest item of a list: as integers while every item is
// one, else as numbers while every item is one, else in byte order.
template <typename Prefer>
std::string extreme_item(const std::string& list, Prefer prefer) {
  if (list.empty())
    return "";
  enum { integers = 1, numbers = 2, texts = 3 } state = integers;
  int64_t best_integer = 0;
  bool have_integer = false;
  double best_number = 0;
  bool have_number = false;
  std::string best_text;
  for_each_item(list, [&](const std::string& item) {
    int64_t integer = 0;
    if (state == integers) {
      if (read_integer(item, integer)) {
        if (!have_integer || prefer(integer, best_integer))
          best_integer = integer;
        have_integer = true;
      } else {
        state = numbers;
      }
    }
    double number = 0;
    if (state != texts) {
      if (read_number(item, number)) {
        // Not-a-number never wins a comparison, so it never becomes the
        // result.
        if (!std::isnan(number) && (!have_number || prefer(number, best_number))) {
          best_number = number;
          have_number = true;
        }
      } else {
        state = texts;
      }
    }
    if (!item.empty() && (best_text.empty() || prefer(item.compare(best_text), 0)))
      best_text = item;
    return true;
  });
  if (state == integers)
    return to_string(static_cast<long long>(best_integer));
  if (state == numbers)
    return have_number ? to_string(best_number) : "NaN";
  return best_text;
}

}  // namespace

std::string trim(const std::string& text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  if (first == text.end())
    return "";
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return std::string(first, last);
}

std::vector<std::string> members(const std::string& list) {
  std::vector<std::string> result;
  for_each_item(list, [&](const std::string& item) {
    result.push_back(item);
    return true;
  });
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

uint64_t split_bytes(const std::string& list) {
  const uint64_t items = 1 + std::count(list.begin(), list.end(), ';');
  return items * 2 * sizeof(std::string) + 2 * uint64_t(list.size());
}

std::string Evaluator_Lrs_In::process(const std::string& value, const std::string& list) const {
  if (list.empty())
    return "0";
  const std::string wanted = trim(value);
  bool found = false;
  for_each_item(list, [&](const std::string& item) {
    found = item == wanted;
    return !found;
  });
  return truth_text(found);
}

std::string Evaluator_Lrs_Isect::process(const std::string& first,
                                         const std::string& second) const {
  const std::vector<std::string> a = members(first);
  const std::vector<std::string> b = members(second);
  std::vector<std::string> result;
  result.reserve(std::min(a.size(), b.size()));
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
  return joined(result);
}

std::string Evaluator_Lrs_Union::process(const std::string& first,
                                         const std::string& second) const {
  const std::vector<std::string> a = members(first);
  const std::vector<std::string> b = members(second);
  std::vector<std::string> result;
  result.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
  return joined(result);
}

std::string Evaluator_Lrs_Max::process(const std::string& list) const {
  return extreme_item(list, [](auto a, auto b) { return a > b; });
}

std::string Evaluator_Lrs_Min::process(const std::string& list) const {
  return extreme_item(list, [](auto a, auto b) { return a < b; });
}
