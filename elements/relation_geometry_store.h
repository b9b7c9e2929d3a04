#ifndef TESSEL_ELEMENTS_RELATION_GEOMETRY_STORE_H
#define TESSEL_ELEMENTS_RELATION_GEOMETRY_STORE_H

// Positions of the members of one set's relations: the member nodes and
// the member ways with all their nodes are read once, optionally only those
// near a box, and each relation then gets one position list per member.

#include <map>
#include <memory>
#include <vector>

#include "elements/fixed_crop_box.h"
#include "elements/node.h"
#include "elements/way_geometry_store.h"
#include "elements/collection_context.h"
class Statement;
#include "storage/element_records.h"
#include "storage/index_types.h"

class Relation_Geometry_Store {
 public:
  // south 1, north 0 (any north below south) means no box. A store over no
  // relations never has a box.
  Relation_Geometry_Store(const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
                          const Statement& stmt, Collection_Context& rman, double south,
                          double north, double west, double east);
  // Both forms read the members in their versions valid at the manager's
  // desired timestamp: a relation unchanged since then may have members
  // that have moved.
  Relation_Geometry_Store(
      const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& relations,
      const Statement& stmt, Collection_Context& rman, double south, double north, double west,
      double east);
  Relation_Geometry_Store(const Relation_Geometry_Store&) = delete;
  Relation_Geometry_Store& operator=(const Relation_Geometry_Store&) = delete;
  ~Relation_Geometry_Store();

  bool matches_bbox(uint32_t upper_word, uint32_t lower_word) const {
    return crop.matches(upper_word, lower_word);
  }

  // One list per member, in member order: a node member one position (the
  // missing one when unknown or outside the box), a way member its positions
  // with those far from the box missing (empty when the way was not read),
  // a relation member or a member of unknown type an empty list.
  std::vector<std::vector<Quad_Coord>> get_geometry(const Relation_Skeleton& relation) const;

 private:
  std::vector<Node> nodes;
  std::vector<Way_Skeleton> ways;
  std::unique_ptr<Way_Geometry_Store> way_geometry_store;
  Fixed_Crop_Box crop;

  // Members valid at the manager's desired timestamp of the relations of
  // both maps; members not visible then have no positions.
  void read_members_at_date(
      const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
      const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& attic_relations,
      const Statement& stmt, Collection_Context& rman, double south, double north, double west,
      double east);
  std::vector<Quad_Coord> node_member_positions(const Relation_Entry& member) const;
  std::vector<Quad_Coord> way_member_positions(const Relation_Entry& member) const;
};

#endif
