/*
 * Gathers what one print statement needs and forwards each element with a geometry to the output
 * handler. The constructor builds geometry stores only when the mode has geometry bits, and
 * historic stores only at a past date. Role names are always fetched, and user names only with the
 * meta bit. Each print overload first tells the pacer the element's printed size, then calls
 * print_item. Nodes get a point decoded from their coordinates, ways and relations get a geometry
 * from geometry_maker, and areas and derived elements get an empty geometry unless they bring
 * their own.
 */
#include "output/print_context.h"

#include "elements/relation_member_roles.h"
#include "elements/simple_geometries.h"
#include "output/printed_size.h"
#include "query/resource_manager.h"
#include "storage/timestamp.h"

Print_Context::Print_Context(Resource_Manager& rman, const Statement& stmt, const Set& set,
                             Output_Mode mode, Output_Handler::Feature_Action action,
                             double south, double north, double west, double east)
    : pacer_(rman, stmt), mode_(mode), action_(action) {
  if (mode & GEOMETRY_BITS) {
    // At the present date the historic stores stay null, and historic ways and relations are then
    // handed a null store.
    const bool past = rman.get_desired_timestamp() != Timestamp::NOW;
    way_geometry_store = std::make_unique<Way_Bbox_Geometry_Store>(set.ways, stmt, rman, south,
                                                                   north, west, east);
    if (past)
      attic_way_geometry_store = std::make_unique<Way_Bbox_Geometry_Store>(
          set.attic_ways, stmt, rman, south, north, west, east);
    relation_geometry_store = std::make_unique<Relation_Geometry_Store>(
        set.relations, stmt, rman, south, north, west, east);
    if (past)
      attic_relation_geometry_store = std::make_unique<Relation_Geometry_Store>(
          set.attic_relations, stmt, rman, south, north, west, east);
  }
  // Looked up regardless of mode, because every relation print_item call takes the roles.
  roles_ = &relation_member_roles(*rman.get_transaction());
  if (mode & META_BIT) users_ = &rman.get_user_data_cache().users(*rman.get_transaction());
}

void Print_Context::print(Output_Handler& out, const Uint32_Index& index,
                          const Node_Skeleton& node, const Tags* tags, const Node_Meta* meta) {
  pacer_.before_element(printed_size(node, tags));
  // The index value and the node's lower_word together form the coordinate that is decoded into
  // latitude and longitude.
  const Quad_Coord coord(index.value, node.lower_word);
  const Point_Geometry point(decode_lat(coord), decode_lon(coord));
  out.print_item(node, point, tags, meta, users_, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&, const Way_Skeleton& way,
                          const Tags* tags, const Way_Meta* meta) {
  pacer_.before_element(printed_size(way, tags));
  const Opaque_Geometry* geometry =
      geometry_maker.make_way_geom(way, mode_, way_geometry_store.get());
  out.print_item(way, *geometry, tags, meta, users_, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&,
                          const Relation_Skeleton& relation, const Tags* tags,
                          const Way_Meta* meta) {
  // The geometry is made before the pacer call because a relation's printed size depends on it.
  // Ways are sized from skeleton and tags alone.
  const Opaque_Geometry* geometry =
      geometry_maker.make_relation_geom(relation, mode_, relation_geometry_store.get());
  pacer_.before_element(printed_size(relation, *geometry, tags));
  out.print_item(relation, *geometry, tags, meta, roles_, users_, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint32_Index& index,
                          const Attic<Node_Skeleton>& node, const Tags* tags,
                          const Node_Meta* meta) {
  // Treated as its current base type, so the expiry never reaches the output.
  print(out, index, static_cast<const Node_Skeleton&>(node), tags, meta);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&,
                          const Attic<Way_Skeleton>& way, const Tags* tags, const Way_Meta* meta) {
  const Way_Skeleton& skeleton = way;
  pacer_.before_element(printed_size(skeleton, tags));
  const Opaque_Geometry* geometry =
      geometry_maker.make_way_geom(skeleton, mode_, attic_way_geometry_store.get());
  out.print_item(skeleton, *geometry, tags, meta, users_, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&,
                          const Attic<Relation_Skeleton>& relation, const Tags* tags,
                          const Way_Meta* meta) {
  const Relation_Skeleton& skeleton = relation;
  const Opaque_Geometry* geometry =
      geometry_maker.make_relation_geom(skeleton, mode_, attic_relation_geometry_store.get());
  pacer_.before_element(printed_size(skeleton, *geometry, tags));
  out.print_item(skeleton, *geometry, tags, meta, roles_, users_, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&, const Area_Skeleton& area,
                          const Tags* tags, const Way_Meta*) {
  const Null_Geometry empty;
  pacer_.before_element(printed_size(empty, tags));
  // An area prints as a derived element named "area" carrying its id. Its index and metadata are
  // dropped.
  out.print_item(Derived_Skeleton("area", Uint64(uint64_t(area.id))), empty, tags, mode_, action_);
}

void Print_Context::print(Output_Handler& out, const Uint31_Index&,
                          const Derived_Structure& derived, const Tags* tags, const Way_Meta*) {
  const Null_Geometry empty;
  // Without a geometry of its own, the element gets the local empty geometry. That geometry lives
  // until this function returns, after print_item has finished.
  const Opaque_Geometry& geometry =
      derived.geometry ? *derived.geometry : static_cast<const Opaque_Geometry&>(empty);
  pacer_.before_element(printed_size(geometry, tags));
  out.print_item(derived, geometry, tags, mode_, action_);
}
