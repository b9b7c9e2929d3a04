#ifndef TESSEL_QUERY_EVALUATORS_LIST_FUNCTIONS_H
#define TESSEL_QUERY_EVALUATORS_LIST_FUNCTIONS_H

// Lists of values kept in one text, items separated by ";" without quoting:
// membership, intersection, union, greatest and smallest item.

#include <cstdint>
#include <string>
#include <vector>

#include "query/evaluators/function_bases.h"

// The text without white space at either end; blank texts trim to the empty
// text.
std::string trim(const std::string& text);

// The distinct trimmed items of a list text in byte order.
std::vector<std::string> members(const std::string& list);

// What splitting a list into its members and joining a result of as many
// items takes at most: two texts per item and twice the list's letters.
uint64_t split_bytes(const std::string& list);

// For functions that split both lists into items: their working memory,
// many times the lists' length for short items, is checked first.
template <typename T>
class Splitting_List_Function : public Binary_Function_Syntax<T> {
 public:
  using Binary_Function_Syntax<T>::Binary_Function_Syntax;
  std::string combine(const std::string& first, const std::string& second,
                      const Value_Watch& watch) const override {
    watch.check(split_bytes(first) + split_bytes(second));
    return this->process(first, second);
  }
};

#define TESSEL_LIST_FUNCTION_2(Base, Class, element, function)                             \
  class Class : public Base<Class> {                                                       \
   public:                                                                                 \
    static constexpr const char* element_name = element;                                   \
    static constexpr const char* function_name = function;                                 \
    using Base::Base;                                                                      \
    std::string process(const std::string& first, const std::string& second) const override; \
  };

#define TESSEL_LIST_FUNCTION_1(Class, element, function)                \
  class Class : public Unary_Function_Syntax<Class> {                   \
   public:                                                              \
    static constexpr const char* element_name = element;                \
    static constexpr const char* function_name = function;              \
    using Unary_Function_Syntax::Unary_Function_Syntax;                 \
    std::string process(const std::string& list) const override;        \
  };

TESSEL_LIST_FUNCTION_2(Binary_Function_Syntax, Evaluator_Lrs_In, "eval-lrs-in", "lrs_in")
TESSEL_LIST_FUNCTION_2(Splitting_List_Function, Evaluator_Lrs_Isect, "eval-lrs-isect", "lrs_isect")
TESSEL_LIST_FUNCTION_2(Splitting_List_Function, Evaluator_Lrs_Union, "eval-lrs-union", "lrs_union")
TESSEL_LIST_FUNCTION_1(Evaluator_Lrs_Max, "eval-lrs-max", "lrs_max")
TESSEL_LIST_FUNCTION_1(Evaluator_Lrs_Min, "eval-lrs-min", "lrs_min")

#undef TESSEL_LIST_FUNCTION_1
#undef TESSEL_LIST_FUNCTION_2

#endif
