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
// until it returns false. The empty text has no items; "a;" has two. Each
// item is work of `work`.
template <typename Take>
void for_each_item(const std::string& list, Paced_Work& work, Take take) {
  if (list.empty())
    return;
  std::size_t pos = 0;
  while (true) {
    const std::size_t semicolon = list.find(';', pos);
    if (semicolon == std::string::npos)
      break;
    work.done(1, semicolon - pos);
    if (!take(trim(list.substr(pos, semicolon - pos))))
      return;
    pos = semicolon + 1;
  }
  work.done(1, list.size() - pos);
  take(trim(list.substr(pos)));
}

// Byte order, each comparison one piece of work: a sort of millions of items
// takes seconds.
auto paced_less(Paced_Work& work) {
  return [&work](const std::string& a, const std::string& b) {
    work.done(1, 0);
    return a < b;
  };
}

// The greatest or smallest item of a list: as integers while every item is
// one, else as numbers while every item is one, else in byte order.
template <typename Prefer>
std::string extreme_item(const std::string& list, const Value_Watch& watch, Prefer prefer) {
  if (list.empty())
    return "";
  Paced_Work work(watch);
  work.keep(list.size());
  enum { integers = 1, numbers = 2, texts = 3 } state = integers;
  int64_t best_integer = 0;
  bool have_integer = false;
  double best_number = 0;
  bool have_number = false;
  std::string best_text;
  for_each_item(list, work, [&](const std::string& item) {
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

std::vector<std::string> members(const std::string& list, Paced_Work& work) {
  std::vector<std::string> result;
  result.reserve(list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ';'));
  for_each_item(list, work, [&](const std::string& item) {
    result.push_back(item);
    work.keep(sizeof(std::string) + item.size());
    return true;
  });
  std::sort(result.begin(), result.end(), paced_less(work));
  result.erase(std::unique(result.begin(), result.end(),
                           [&work](const std::string& a, const std::string& b) {
                             work.done(1, 0);
                             return a == b;
                           }),
               result.end());
  return result;
}

std::vector<std::string> members(const std::string& list) {
  Paced_Work work{Value_Watch()};
  return members(list, work);
}

uint64_t split_bytes(const std::string& list) {
  const uint64_t items = 1 + std::count(list.begin(), list.end(), ';');
  return items * 2 * sizeof(std::string) + 2 * uint64_t(list.size());
}

std::string Evaluator_Lrs_In::combine(const std::string& value, const std::string& list,
                                      const Value_Watch& watch) const {
  if (list.empty())
    return "0";
  const std::string wanted = trim(value);
  bool found = false;
  Paced_Work work(watch);
  for_each_item(list, work, [&](const std::string& item) {
    found = item == wanted;
    return !found;
  });
  return truth_text(found);
}

namespace {

// Both lists split into their items and merged in one pass into the joined
// result: the items in both lists, or with `either` those in either, each
// once. The working memory, many times the lists' length for short items, is
// checked first.
std::string merged_members(const std::string& first, const std::string& second,
                           const Value_Watch& watch, bool either) {
  watch.check(split_bytes(first) + split_bytes(second));
  Paced_Work work(watch);
  const std::vector<std::string> a = members(first, work);
  const std::vector<std::string> b = members(second, work);
  const auto less = paced_less(work);
  Growing_List result(watch);
  auto x = a.begin();
  auto y = b.begin();
  while (either ? x != a.end() || y != b.end() : x != a.end() && y != b.end()) {
    if (y == b.end() || (x != a.end() && less(*x, *y))) {
      if (either)
        result.add(*x);
      ++x;
    } else if (x == a.end() || less(*y, *x)) {
      if (either)
        result.add(*y);
      ++y;
    } else {
      result.add(*x);
      ++x;
      ++y;
    }
  }
  return result.take();
}

}  // namespace

std::string Evaluator_Lrs_Isect::combine(const std::string& first, const std::string& second,
                                         const Value_Watch& watch) const {
  return merged_members(first, second, watch, false);
}

std::string Evaluator_Lrs_Union::combine(const std::string& first, const std::string& second,
                                         const Value_Watch& watch) const {
  return merged_members(first, second, watch, true);
}

std::string Evaluator_Lrs_Max::apply(const std::string& list, const Value_Watch& watch) const {
  return extreme_item(list, watch, [](auto a, auto b) { return a > b; });
}

std::string Evaluator_Lrs_Min::apply(const std::string& list, const Value_Watch& watch) const {
  return extreme_item(list, watch, [](auto a, auto b) { return a < b; });
}
