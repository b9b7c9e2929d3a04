/*
 * Gathers, once per statement and named set, the tag stores, geometry stores and metadata
 * collectors that Set_Usage bits ask for, then answers element lookups from them. prefetch must
 * run first: it records the set and fills the stores that the const get_context overloads read
 * later, and any store left null just yields null fields. Nodes, ways and relations share one
 * owned geometry slot that each call replaces, while derived elements hand out their own geometry
 * and tags. Historic versions have separate stores and are looked up with their timestamp.
 */
#ifndef TESSEL_ELEMENTS_SET_WITH_CONTEXT_H
#define TESSEL_ELEMENTS_SET_WITH_CONTEXT_H

// The data prepared for the evaluators of one statement over one named set:
// tag stores, geometry stores and metadata collectors for exactly what the
// evaluators asked for, handed out element by element.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/geometry_from_quad_coords.h"
#include "elements/meta_collector.h"
#include "elements/relation_geometry_store.h"
#include "elements/simple_geometries.h"
#include "elements/tag_store.h"
#include "elements/way_geometry_store.h"
#include "elements/collection_context.h"
#include "elements/set.h"
#include "elements/set_usage.h"
#include "storage/opaque_geometry.h"
#include "storage/settings.h"

class Statement;

// Where a set context finds the user names of metadata, when they were asked
// for: the context that owns it.
class User_Name_Source {
 public:
  // Null when the id is unknown or user names were not requested.
  virtual const std::string* get_user_name(uint32_t user_id) const = 0;

 protected:
  // Protected and non-virtual: a context holds the source only as a non-owning pointer and can
  // never delete it through this base.
  ~User_Name_Source() = default;
};

// One element with what was prepared for it; null where nothing was asked
// for or found. Valid until the next get_context on the same set context.
template <typename Element>
struct Meta_Id {
  using type = typename Tag_Id<Element>::type;
};
// Derived elements get Uint64 as their metadata id type directly instead of going through Tag_Id.
template <>
struct Meta_Id<Derived_Structure> {
  using type = Uint64;
};

// Holds pointers only, none of them owning: tags and meta point into the stores of the context
// that built it, and geometry points into its current slot or into the derived element.
template <typename Element>
struct Element_With_Context {
  const Element* element = nullptr;
  const Tag_List* tags = nullptr;
  const Opaque_Geometry* geometry = nullptr;
  const OSM_Element_Metadata_Skeleton<typename Meta_Id<Element>::type>* meta = nullptr;
  // Non-null only when metadata was found and the context has a parent that knows the user id.
  const std::string* user_name = nullptr;
};

namespace tessel::context_detail {

// Marks that tags were requested: derived elements carry their own.
struct Derived_Tags {};

}  // namespace tessel::context_detail

class Set_With_Context {
 public:
  Set_With_Context() = default;
  // Declaring the copy deleted also suppresses the implicit move operations, so a context can be
  // neither copied nor moved.
  Set_With_Context(const Set_With_Context&) = delete;
  Set_With_Context& operator=(const Set_With_Context&) = delete;

  // Builds the stores that `usage` (Set_Usage bits) asks for.
  void prefetch(uint32_t usage, const Set& set_, const Statement& stmt, Collection_Context& rman) {
    // Recorded before the helpers run, since each of them reads its maps through this pointer.
    set = &set_;
    Transaction& transaction = *rman.get_transaction();
    // The area transaction is only asked for when the set holds areas; otherwise area tags get no
    // store.
    if (usage & Set_Usage::TAGS)
      prefetch_tags(transaction,
                    set_.areas.empty() ? nullptr : rman.area_transaction_for_reading());
    // Within this class only prefetch_geometry sets geometry_requested; while it is false, nodes,
    // ways and relations get null geometry, while derived elements still pass on their own.
    if (usage & Set_Usage::GEOMETRY) prefetch_geometry(stmt, rman);
    if (usage & Set_Usage::META) prefetch_meta(transaction);
  }

  // For nodes, ways and relations the geometry handed out replaces the one
  // of the previous call.
  Element_With_Context<Node_Skeleton> get_context(const Uint32_Index& index,
                                                  const Node_Skeleton& node) const {
    auto result = current_context(index, node, node_tags.get(), node_meta.get());
    // The point is decoded anew on each call from the index and the node's lower word, so nodes
    // need no geometry store.
    result.geometry = node_geometry(index, node);
    return result;
  }
  Element_With_Context<Attic<Node_Skeleton>> get_context(
      const Uint32_Index& index, const Attic<Node_Skeleton>& node) const {
    // Historic versions use their own stores, which are null when the set had no historic nodes,
    // and attic_context adds the version's timestamp to the metadata lookup.
    auto result = attic_context(index, node, attic_node_tags.get(), attic_node_meta.get());
    result.geometry = node_geometry(index, node);
    return result;
  }
  Element_With_Context<Way_Skeleton> get_context(const Uint31_Index& index,
                                                 const Way_Skeleton& way) const {
    auto result = current_context(index, way, way_tags.get(), way_meta.get());
    result.geometry = element_geometry(way_geometry.get(), way);
    return result;
  }
  Element_With_Context<Attic<Way_Skeleton>> get_context(
      const Uint31_Index& index, const Attic<Way_Skeleton>& way) const {
    auto result = attic_context(index, way, attic_way_tags.get(), attic_way_meta.get());
    // attic_way_geometry is only built when the set has historic ways; if geometry was requested
    // but this store is null, the slot is emptied and null is returned.
    result.geometry = element_geometry(attic_way_geometry.get(), way);
    return result;
  }
  Element_With_Context<Relation_Skeleton> get_context(
      const Uint31_Index& index, const Relation_Skeleton& relation) const {
    auto result = current_context(index, relation, relation_tags.get(), relation_meta.get());
    result.geometry = element_geometry(relation_geometry.get(), relation);
    return result;
  }
  Element_With_Context<Attic<Relation_Skeleton>> get_context(
      const Uint31_Index& index, const Attic<Relation_Skeleton>& relation) const {
    auto result = attic_context(index, relation, attic_relation_tags.get(),
                                attic_relation_meta.get());
    result.geometry = element_geometry(attic_relation_geometry.get(), relation);
    return result;
  }
  Element_With_Context<Area_Skeleton> get_context(const Uint31_Index& index,
                                                                const Area_Skeleton& area) const {
    Element_With_Context<Area_Skeleton> result;
    result.element = &area;
    // Areas get tags only: no metadata or geometry is prepared for them, whatever bits were set.
    if (area_tags) result.tags = area_tags->get(index, area);
    return result;
  }
  Element_With_Context<Derived_Structure> get_context(
      const Uint31_Index&, const Derived_Structure& derived) const {
    Element_With_Context<Derived_Structure> result;
    result.element = &derived;
    // This geometry stays owned by the element, so it outlives later get_context calls and leaves
    // the shared slot alone.
    result.geometry = derived.geometry.get();
    // The marker only records that tags were requested; the tags themselves belong to the element.
    if (derived_tags) result.tags = &derived.tags;
    return result;
  }

  std::string name;
  const Set* set = nullptr;
  const std::map<std::string, std::string>* key_values = nullptr;
  // Optional; while it is null no user names are filled in, even when metadata is found.
  const User_Name_Source* parent = nullptr;
  bool geometry_requested = false;

 private:
  const Opaque_Geometry* node_geometry(const Uint32_Index& index, const Node_Skeleton& node) const {
    if (!geometry_requested) return nullptr;
    // The stored coordinate is split between the index value and the node's lower word, and both
    // are needed to decode latitude and longitude.
    const Quad_Coord coord(index.value, node.lower_word);
    // The old geometry is released before the new point is made, so at most one such geometry is
    // alive per context and the previously returned pointer becomes invalid.
    current_geometry.reset();
    current_geometry = std::make_unique<Point_Geometry>(decode_lat(coord), decode_lon(coord));
    return current_geometry.get();
  }

  // A way or relation from the positions its store holds; null without a
  // store (geometry not requested, or no historic elements to serve).
  template <typename Store, typename Element>
  const Opaque_Geometry* element_geometry(const Store* store, const Element& element) const {
    if (!geometry_requested) return nullptr;
    current_geometry.reset();
    // Without a store the slot stays empty and the null pointer is returned.
    if (store) current_geometry = new_opaque_geometry(store->get_geometry(element));
    return current_geometry.get();
  }

  template <typename Index, typename Element, typename Store, typename Collector>
  Element_With_Context<Element> current_context(
      const Index& index, const Element& element, Store* tags, Collector* meta) const {
    Element_With_Context<Element> result;
    result.element = &element;
    if (tags) result.tags = tags->get(index, element);
    if (meta) result.meta = meta->get(index, element.id);
    if (result.meta)
      result.user_name = parent ? parent->get_user_name(result.meta->user_id) : nullptr;
    return result;
  }

  template <typename Index, typename Element, typename Store, typename Collector>
  Element_With_Context<Element> attic_context(
      const Index& index, const Element& element, Store* tags, Collector* meta) const {
    Element_With_Context<Element> result;
    result.element = &element;
    if (tags) result.tags = tags->get(index, element);
    // The timestamp is passed with the id so that the collector can tell apart several versions of
    // one element.
    if (meta) result.meta = meta->get(index, element.id, element.timestamp);
    if (result.meta)
      result.user_name = parent ? parent->get_user_name(result.meta->user_id) : nullptr;
    return result;
  }

  template <typename Store, typename Map>
  static std::unique_ptr<Store> tag_store(Transaction& transaction, const Map& items) {
    auto store = std::make_unique<Store>(transaction);
    store->prefetch_all(items);
    return store;
  }

  void prefetch_tags(Transaction& transaction, Transaction* area_transaction) {
    // The three current stores are built even for empty maps; the historic and area stores only
    // when their maps have elements, so the others stay null and yield null tags.
    node_tags = tag_store<Tag_Store<Uint32_Index, Node_Skeleton>>(transaction, set->nodes);
    way_tags = tag_store<Tag_Store<Uint31_Index, Way_Skeleton>>(transaction, set->ways);
    relation_tags =
        tag_store<Tag_Store<Uint31_Index, Relation_Skeleton>>(transaction, set->relations);
    if (!set->attic_nodes.empty())
      attic_node_tags =
          tag_store<Tag_Store<Uint32_Index, Node_Skeleton>>(transaction, set->attic_nodes);
    if (!set->attic_ways.empty())
      attic_way_tags = tag_store<Tag_Store<Uint31_Index, Way_Skeleton>>(transaction, set->attic_ways);
    if (!set->attic_relations.empty())
      attic_relation_tags =
          tag_store<Tag_Store<Uint31_Index, Relation_Skeleton>>(transaction, set->attic_relations);
    if (!set->areas.empty() && area_transaction)
      area_tags =
          tag_store<Tag_Store<Uint31_Index, Area_Skeleton>>(*area_transaction, set->areas);
    // Allocated whenever tags are requested, even for sets without derived elements; get_context
    // only checks it for non-null.
    derived_tags = std::make_unique<tessel::context_detail::Derived_Tags>();
  }

  // Nodes carry their position; ways and relations need their members'.
  // The relation stores get no box (south above north).
  void prefetch_geometry(const Statement& stmt, Collection_Context& rman) {
    geometry_requested = true;
    // Current way and relation stores are always built; historic ones only for non-empty maps,
    // leaving a null store that makes element_geometry return null.
    way_geometry = std::make_unique<Way_Geometry_Store>(set->ways, stmt, rman);
    if (!set->attic_ways.empty())
      attic_way_geometry = std::make_unique<Way_Geometry_Store>(set->attic_ways, stmt, rman);
    relation_geometry =
        std::make_unique<Relation_Geometry_Store>(set->relations, stmt, rman, 1.0, 0.0, 0.0, 0.0);
    if (!set->attic_relations.empty())
      attic_relation_geometry = std::make_unique<Relation_Geometry_Store>(
          set->attic_relations, stmt, rman, 1.0, 0.0, 0.0, 0.0);
  }

  void prefetch_meta(Transaction& transaction) {
    node_meta = std::make_unique<Meta_Collector<Uint32_Index, Uint64>>(
        set->nodes, transaction, meta_settings().NODES_META);
    way_meta = std::make_unique<Meta_Collector<Uint31_Index, Uint32_Index>>(
        set->ways, transaction, meta_settings().WAYS_META);
    relation_meta = std::make_unique<Meta_Collector<Uint31_Index, Uint32_Index>>(
        set->relations, transaction, meta_settings().RELATIONS_META);
    // Historic collectors receive both the current and the historic meta file of their kind and
    // are built only for non-empty maps.
    if (!set->attic_nodes.empty())
      attic_node_meta = std::make_unique<Attic_Meta_Collector<Uint32_Index, Node_Skeleton>>(
          set->attic_nodes, transaction, meta_settings().NODES_META, attic_settings().NODES_META);
    if (!set->attic_ways.empty())
      attic_way_meta = std::make_unique<Attic_Meta_Collector<Uint31_Index, Way_Skeleton>>(
          set->attic_ways, transaction, meta_settings().WAYS_META, attic_settings().WAYS_META);
    if (!set->attic_relations.empty())
      attic_relation_meta =
          std::make_unique<Attic_Meta_Collector<Uint31_Index, Relation_Skeleton>>(
              set->attic_relations, transaction, meta_settings().RELATIONS_META,
              attic_settings().RELATIONS_META);
  }

  // Stores move their cursors on lookup, so they stay mutable behind the
  // const lookups.
  std::unique_ptr<Tag_Store<Uint32_Index, Node_Skeleton>> node_tags, attic_node_tags;
  std::unique_ptr<Tag_Store<Uint31_Index, Way_Skeleton>> way_tags, attic_way_tags;
  std::unique_ptr<Tag_Store<Uint31_Index, Relation_Skeleton>> relation_tags, attic_relation_tags;
  std::unique_ptr<Tag_Store<Uint31_Index, Area_Skeleton>> area_tags;
  std::unique_ptr<tessel::context_detail::Derived_Tags> derived_tags;
  // The geometry last handed out for a node, way or relation; it is mutable so that the const
  // get_context overloads can replace it.
  mutable std::unique_ptr<Opaque_Geometry> current_geometry;
  std::unique_ptr<Way_Geometry_Store> way_geometry, attic_way_geometry;
  std::unique_ptr<Relation_Geometry_Store> relation_geometry, attic_relation_geometry;
  std::unique_ptr<Meta_Collector<Uint32_Index, Uint64>> node_meta;
  std::unique_ptr<Meta_Collector<Uint31_Index, Uint32_Index>> way_meta, relation_meta;
  std::unique_ptr<Attic_Meta_Collector<Uint32_Index, Node_Skeleton>> attic_node_meta;
  std::unique_ptr<Attic_Meta_Collector<Uint31_Index, Way_Skeleton>> attic_way_meta;
  std::unique_ptr<Attic_Meta_Collector<Uint31_Index, Relation_Skeleton>> attic_relation_meta;
};

#endif
