/*
 * Declares the one-argument text functions that normalise numbers and dates or test for them; one
 * macro stamps out each class, which maps its single argument text to a result text through
 * process.
 */
#ifndef TESSEL_QUERY_EVALUATORS_NUMBER_FUNCTIONS_H
#define TESSEL_QUERY_EVALUATORS_NUMBER_FUNCTIONS_H

// Normalised numbers and dates from tag values such as "12 m" or
// "2017-03-30", so that requests can compare them numerically.

#include <string>

#include "query/evaluators/function_bases.h"

// Each class passes itself to Unary_Function_Syntax and exposes its two names as static constants,
// so code templated on the class can reach them without an object.
#define TESSEL_TEXT_FUNCTION(Class, element, function)                   \
  class Class : public Unary_Function_Syntax<Class> {                    \
   public:                                                               \
    static constexpr const char* element_name = element;                 \
    static constexpr const char* function_name = function;               \
    using Unary_Function_Syntax::Unary_Function_Syntax;                  \
    std::string process(const std::string& argument) const override;    \
  };

TESSEL_TEXT_FUNCTION(Evaluator_Number, "eval-number", "number")
TESSEL_TEXT_FUNCTION(Evaluator_Is_Num, "eval-is-number", "is_number")
TESSEL_TEXT_FUNCTION(Evaluator_Suffix, "eval-suffix", "suffix")
TESSEL_TEXT_FUNCTION(Evaluator_Date, "eval-date", "date")
TESSEL_TEXT_FUNCTION(Evaluator_Is_Date, "eval-is-date", "is_date")

#endif
