/*
 * Constructs the polygon from a free polygon's line rings, rebuilt by make_rhr_rings.
 */
#include "elements/polygon_geometries.h"
#include "elements/rhr_polygon.h"

RHR_Polygon_Geometry::RHR_Polygon_Geometry(const Free_Polygon_Geometry& polygon)
    : rings(make_rhr_rings(*polygon.get_multiline_geometry())) {}
