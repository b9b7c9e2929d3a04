#ifndef TESSEL_QUERY_EVALUATORS_LIST_FUNCTIONS_H
#define TESSEL_QUERY_EVALUATORS_LIST_FUNCTIONS_H

// Lists of values kept in one text, items separated by ";" without quoting:
// membership, intersection, union, greatest and smallest item.

#include <cstdint>
#include <string>
#include <vector>

#include "query/evaluators/function_bases.h"
#include "query/value_watch.h"

// The text without white space at either end; blank texts trim to the empty
// text.
std::string trim(const std::string& text);

// The distinct trimmed items of a list text in byte order. The split and the
// sort are work of `work` and the items are kept by it.
std::vector<std::string> members(const std::string& list, Paced_Work& work);
std::vector<std::string> members(const std::string& list);

// What splitting a list into its members and joining a result of as many
// items takes at most: two texts per item and twice the list's letters.
uint64_t split_bytes(const std::string& list);

// The list functions walk their lists item by item under the request's
// limits, given as a Value_Watch; `process`, the value outside a request,
// walks without checks.
template <typename T>
class Binary_List_Function : public Binary_Function_Syntax<T> {
 public:
  using Binary_Function_Syntax<T>::Binary_Function_Syntax;
  std::string process(const std::string& first, const std::string& second) const override {
    return this->combine(first, second, Value_Watch());
  }
};

template <typename T>
class Unary_List_Function : public Unary_Function_Syntax<T> {
 public:
  using Unary_Function_Syntax<T>::Unary_Function_Syntax;
  std::string process(const std::string& list) const override {
    return this->apply(list, Value_Watch());
  }
};

#define TESSEL_LIST_FUNCTION_2(Class, element, function)                                \
  class Class : public Binary_List_Function<Class> {                                    \
   public:                                                                               \
    static constexpr const char* element_name = element;                                 \
    static constexpr const char* function_name = function;                               \
    using Binary_List_Function::Binary_List_Function;                                    \
    std::string combine(const std::string& first, const std::string& second,             \
                        const Value_Watch& watch) const override;                        \
  };

#define TESSEL_LIST_FUNCTION_1(Class, element, function)                                  \
  class Class : public Unary_List_Function<Class> {                                       \
   public:                                                                                 \
    static constexpr const char* element_name = element;                                   \
    static constexpr const char* function_name = function;                                 \
    using Unary_List_Function::Unary_List_Function;                                        \
    std::string apply(const std::string& list, const Value_Watch& watch) const override;  \
  };

TESSEL_LIST_FUNCTION_2(Evaluator_Lrs_In, "eval-lrs-in", "lrs_in")
TESSEL_LIST_FUNCTION_2(Evaluator_Lrs_Isect, "eval-lrs-isect", "lrs_isect")
TESSEL_LIST_FUNCTION_2(Evaluator_Lrs_Union, "eval-lrs-union", "lrs_union")
TESSEL_LIST_FUNCTION_1(Evaluator_Lrs_Max, "eval-lrs-max", "lrs_max")
TESSEL_LIST_FUNCTION_1(Evaluator_Lrs_Min, "eval-lrs-min", "lrs_min")

#undef TESSEL_LIST_FUNCTION_1
#undef TESSEL_LIST_FUNCTION_2

#endif
