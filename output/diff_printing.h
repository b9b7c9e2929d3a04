#ifndef TESSEL_OUTPUT_DIFF_PRINTING_H
#define TESSEL_OUTPUT_DIFF_PRINTING_H

// Prints a difference: every pair of old and new form goes to the format as
// one element with the feature action that says how to frame it.

#include <cstdint>
#include <vector>

#include "elements/geometry_from_quad_coords.h"
#include "query/diff_set.h"
#include "query/output_handler.h"

// Bounds and centre of stored positions; missing positions ({0, 0}) are
// skipped. The pairs handed out point into the object.
class Double_Coords {
 public:
  explicit Double_Coords(const std::vector<Quad_Coord>& coords);
  explicit Double_Coords(const std::vector<std::vector<Quad_Coord>>& coords);
  Double_Coords(const Double_Coords&) = delete;
  Double_Coords& operator=(const Double_Coords&) = delete;

  // South-west corner and a pointer to the north-east corner; both {0, 0}
  // when no position was taken.
  const Corner_Pair* bounds();
  // The centre of the bounds with a null second member.
  const Corner_Pair* center();

 private:
  void add(const Quad_Coord& coord);

  double min_lat = 100;
  double max_lat = -100;
  double min_lon = 200;
  double max_lon = -200;
  Corner_Pair bounds_result;
  Corner_Pair center_result;
  Quad_Coord north_east;
};

// Bounds for mode bit 0x100, else the centre for 0x200, else null.
const Corner_Pair* bound_variant(Double_Coords& coords, Output_Mode mode);

void print_diff_set(const Diff_Set& diff, Output_Mode mode, Output_Handler& out,
                    const Output_Handler::Users* users, const Output_Handler::Roles* roles,
                    bool adiff);

#endif
