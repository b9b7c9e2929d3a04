#ifndef TESSEL_ELEMENTS_GEOMETRY_SIZE_H
#define TESSEL_ELEMENTS_GEOMETRY_SIZE_H

#include <cstdint>

#include "storage/opaque_geometry.h"

// Estimated bytes a geometry takes, for the memory limit: a fixed amount
// per geometry object and per list, and the bytes of every point, summed
// over components. A request can join geometries into one of any size, so
// they are counted by their points.
uint64_t geometry_bytes(const Opaque_Geometry& geometry);

#endif
