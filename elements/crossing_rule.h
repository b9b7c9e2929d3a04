#ifndef TESSEL_ELEMENTS_CROSSING_RULE_H
#define TESSEL_ELEMENTS_CROSSING_RULE_H

#include "storage/geometry_values.h"

// Counts whether the segment a-b crosses the path that runs from the corner
// (corner_lat, corner_lon) east along its parallel to the meridian of pt and
// then north to pt. Called once per boundary segment with the three flags
// starting false, `inside` ends as the parity of the crossings; `on_vertex`
// and `on_border` are set when pt lies on the boundary. Equality tests are
// exact, so callers see the same answer for the same doubles everywhere.
void toggle_if_inside(bool& inside, bool& on_vertex, bool& on_border, double corner_lat,
                      double corner_lon, Point_Double pt, Point_Double a, Point_Double b);

#endif
