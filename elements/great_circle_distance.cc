#include "elements/great_circle_distance.h"

#include <cmath>

double great_circle_dist(double lat1, double lon1, double lat2, double lon2) {
  if (lat1 == lat2 && lon1 == lon2) return 0;

  static const double arc_to_meter = 6366197.7236758135;
  static const double deg_to_arc = std::acos(-1.0) / 180.0;

  double c = std::cos((lat2 - lat1) * deg_to_arc) +
             (std::cos(lat1 * deg_to_arc) * std::cos(lat2 * deg_to_arc)) *
                 (std::cos((lon2 - lon1) * deg_to_arc) - 1);
  // Rounding can push the cosine past either end; acos would give NaN.
  // A NaN cosine counts as 1, so it gives 0 rather than spreading.
  c = c < 1.0 ? c : 1.0;
  if (c < -1.0) c = -1.0;
  return std::acos(c) * arc_to_meter;
}
