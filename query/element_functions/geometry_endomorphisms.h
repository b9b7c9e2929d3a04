/*
 * Declares the geometry functions center, trace and hull, each a unary function from one geometry
 * argument to a new geometry. One macro writes each class over Unary_Function_Syntax and
 * Evaluator_Geometry_Unary_Function. It gives the class its element and function name and declares
 * process, which receives the argument geometry and a Value_Watch.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_GEOMETRY_ENDOMORPHISMS_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_GEOMETRY_ENDOMORPHISMS_H

// Functions from a geometry to a new geometry: its centre point, its trace
// of points and segments, and its convex hull.

#include "query/evaluators/function_bases.h"

#define TESSEL_GEOMETRY_ENDOMORPHISM(Class, element, function)                           \
  class Class : public Unary_Function_Syntax<Class, Evaluator_Geometry_Unary_Function> { \
   public:                                                                               \
    static constexpr const char* element_name = element;                                \
    static constexpr const char* function_name = function;                               \
    using Unary_Function_Syntax::Unary_Function_Syntax;                                  \
    Opaque_Geometry* process(Opaque_Geometry* argument, const Value_Watch& watch)        \
        const override;                                                                  \
  };

TESSEL_GEOMETRY_ENDOMORPHISM(Evaluator_Center, "eval-center", "center")
TESSEL_GEOMETRY_ENDOMORPHISM(Evaluator_Trace, "eval-trace", "trace")
TESSEL_GEOMETRY_ENDOMORPHISM(Evaluator_Hull, "eval-hull", "hull")

#endif
