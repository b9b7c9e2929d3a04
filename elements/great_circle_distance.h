#ifndef TESSEL_ELEMENTS_GREAT_CIRCLE_DISTANCE_H
#define TESSEL_ELEMENTS_GREAT_CIRCLE_DISTANCE_H

// Distance in meters between two positions in degrees, on a sphere on
// which half a great circle measures exactly 20,000 km.
double great_circle_dist(double lat1, double lon1, double lat2, double lon2);

#endif
