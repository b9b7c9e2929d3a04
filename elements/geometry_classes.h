#ifndef TESSEL_ELEMENTS_GEOMETRY_CLASSES_H
#define TESSEL_ELEMENTS_GEOMETRY_CLASSES_H

// Every concrete geometry class, for code that builds or inspects them.

#include "elements/compound_geometries.h"
#include "elements/geometry_bounds.h"
#include "elements/line_geometries.h"
#include "elements/polygon_geometries.h"
#include "elements/simple_geometries.h"

#endif
