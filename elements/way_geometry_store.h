#ifndef TESSEL_ELEMENTS_WAY_GEOMETRY_STORE_H
#define TESSEL_ELEMENTS_WAY_GEOMETRY_STORE_H

// Positions of the ways of one set: the nodes those ways reference are read
// once, sorted by id, and each way's positions are then looked up by binary
// search. Ways at compound indexes carry their own positions.

#include <map>
#include <vector>

#include "elements/fixed_crop_box.h"
#include "elements/node.h"
#include "elements/collection_context.h"
class Statement;
#include "storage/element_records.h"
#include "storage/geometry_values.h"
#include "storage/index_types.h"

// The positions of the way's nodes from an id-sorted node list. A way is
// complete or has no positions at all: one unknown node id gives an empty
// list.
std::vector<Quad_Coord> make_geometry(const Way_Skeleton& way, const std::vector<Node>& nodes);

class Way_Geometry_Store {
 public:
  // Both forms read the nodes in their versions valid at the manager's
  // desired timestamp: a way unchanged since then may stand on nodes that
  // have moved.
  Way_Geometry_Store(const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
                     const Statement& stmt, Collection_Context& rman);
  Way_Geometry_Store(const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways,
                     const Statement& stmt, Collection_Context& rman);
  Way_Geometry_Store(const Way_Geometry_Store&) = delete;
  Way_Geometry_Store& operator=(const Way_Geometry_Store&) = delete;

  // The way's stored positions when it has them, else those of its nodes.
  std::vector<Quad_Coord> get_geometry(const Way_Skeleton& way) const;

 private:
  std::vector<Node> nodes;
};

// The same positions cropped to a box: a position far from the box becomes
// the missing position, so that printing a long way inside a small box
// stays small. The list keeps its length.
class Way_Bbox_Geometry_Store : public Way_Geometry_Store {
 public:
  // south 1, north 0 (any north below south) means no box.
  Way_Bbox_Geometry_Store(const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
                          const Statement& stmt, Collection_Context& rman, double south,
                          double north, double west, double east);
  Way_Bbox_Geometry_Store(const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways,
                          const Statement& stmt, Collection_Context& rman, double south,
                          double north, double west, double east);

  bool matches_bbox(uint32_t upper_word, uint32_t lower_word) const {
    return crop.matches(upper_word, lower_word);
  }

  // A position is kept when it or a neighbour lies in the box, or when one
  // of its two segments touches the box.
  std::vector<Quad_Coord> get_geometry(const Way_Skeleton& way) const;

 private:
  Bbox_Double bbox;
  Fixed_Crop_Box crop;
};

#endif
