#ifndef TESSEL_ELEMENTS_GEOMETRY_LENGTH_H
#define TESSEL_ELEMENTS_GEOMETRY_LENGTH_H

#include "storage/opaque_geometry.h"

// Length in meters along lines and known way segments, summed over
// components; points, boxes and polygons have none.
double length(const Opaque_Geometry& geometry);

#endif
