/*
 * Walks the node, way and relation pairs of a difference and then its derived elements. For each
 * it builds the printed geometry of old and new form and picks a feature action from which side is
 * missing or marked. It then tells the pacer the printed size and calls print_item on the format.
 * Handler_Call bundles format, pacer and mode so one call site serves all element kinds, with
 * relations also receiving role names.
 */
#include "output/diff_printing.h"

#include <memory>
#include <type_traits>

#include "elements/geometry_from_quad_coords.h"
#include "elements/simple_geometries.h"
#include "output/printed_size.h"

namespace {

// Makes the printed geometry of one side; it lives until the next call.
class Side_Geometry_Maker {
 public:
  explicit Side_Geometry_Maker(Output_Mode mode) : mode_(mode) {}

  const Opaque_Geometry& make(const Node_With_Context& side) {
    // The node's position is decoded from its index value together with the low word of the
    // skeleton.
    const Quad_Coord coord(side.idx.value, side.elem.lower_word);
    last_ = std::make_unique<Point_Geometry>(decode_lat(coord), decode_lon(coord));
    return *last_;
  }
  const Opaque_Geometry& make(const Way_With_Context& side) {
    return *maker_.make_way_geom(side.geometry, mode_);
  }
  const Opaque_Geometry& make(const Relation_With_Context& side) {
    return *maker_.make_relation_geom(side.geometry, mode_);
  }

 private:
  Output_Mode mode_;
  std::unique_ptr<Opaque_Geometry> last_;
  Geometry_From_Quad_Coords maker_;
};

// The text of one side of a pair, for the pace of the checks.
uint64_t side_size(const Node_Skeleton& node, const Opaque_Geometry&,
                   const Output_Handler::Tags* tags) {
  return printed_size(node, tags);
}
uint64_t side_size(const Way_Skeleton& way, const Opaque_Geometry&,
                   const Output_Handler::Tags* tags) {
  return printed_size(way, tags);
}
// Only relations count their geometry; for nodes and ways the geometry argument is ignored.
uint64_t side_size(const Relation_Skeleton& relation, const Opaque_Geometry& geometry,
                   const Output_Handler::Tags* tags) {
  return printed_size(relation, geometry, tags);
}

// Hands one element with its optional new form to the format, paced by
// the text of both forms.
struct Handler_Call {
  Output_Handler& out;
  const Output_Handler::Users* users;
  const Output_Handler::Roles* roles;
  Output_Mode mode;
  Print_Pacer& pacer;

  template <typename Skeleton>
  void pace(const Skeleton& skel, const Opaque_Geometry& geometry,
            const Output_Handler::Tags* tags, const Skeleton* new_skel,
            const Opaque_Geometry* new_geometry, const Output_Handler::Tags* new_tags) {
    uint64_t bytes = side_size(skel, geometry, tags);
    // A deletion's stub comes with a null geometry, so only the old form is counted then.
    if (new_skel && new_geometry) bytes += side_size(*new_skel, *new_geometry, new_tags);
    pacer.before_element(bytes);
  }

  // Nodes and ways; relations below also hand over the role names.
  template <typename Skeleton, typename Meta>
  void operator()(const Skeleton& skel, const Opaque_Geometry& geometry,
                  const Output_Handler::Tags* tags, const Meta* meta,
                  Output_Handler::Feature_Action action, const Skeleton* new_skel = nullptr,
                  const Opaque_Geometry* new_geometry = nullptr,
                  const Output_Handler::Tags* new_tags = nullptr,
                  const Meta* new_meta = nullptr) {
    pace(skel, geometry, tags, new_skel, new_geometry, new_tags);
    out.print_item(skel, geometry, tags, meta, users, mode, action, new_skel, new_geometry,
                   new_tags, new_meta);
  }
  template <typename Meta>
  void operator()(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Output_Handler::Tags* tags, const Meta* meta,
                  Output_Handler::Feature_Action action,
                  const Relation_Skeleton* new_skel = nullptr,
                  const Opaque_Geometry* new_geometry = nullptr,
                  const Output_Handler::Tags* new_tags = nullptr,
                  const Meta* new_meta = nullptr) {
    pace(skel, geometry, tags, new_skel, new_geometry, new_tags);
    out.print_item(skel, geometry, tags, meta, roles, users, mode, action, new_skel,
                   new_geometry, new_tags, new_meta);
  }
};

template <typename Context>
void print_pairs(const Diff_Pairs<Context>& pairs, Handler_Call& call, bool adiff) {
  const Output_Mode mode = call.mode;
  // Two makers, because each make may replace the geometry of the previous call while a pair needs
  // old and new at once.
  Side_Geometry_Maker old_maker(mode);
  Side_Geometry_Maker new_maker(mode);
  const Null_Geometry no_geometry;
  for (const auto& [old_side, new_side] : pairs) {
    // Tags and metadata are passed only when the mode has their bit; otherwise null goes to the
    // format.
    const auto* old_tags = (mode & TAGS_BIT) ? &old_side.tags : nullptr;
    const auto* old_meta = (mode & META_BIT) ? &old_side.meta : nullptr;
    const auto* new_tags = (mode & TAGS_BIT) ? &new_side.tags : nullptr;
    const auto* new_meta = (mode & META_BIT) ? &new_side.meta : nullptr;
    if (Diff_Set::is_marker(new_side.idx.value)) {
      // A marker in place of the new form means the element is gone: in an augmented diff
      // NOT_IN_SET gives push_away, any other marker erase, and without augmented output only the
      // old form is printed.
      const bool left_set = adiff && new_side.idx.value == Diff_Set::NOT_IN_SET;
      const auto action = left_set ? Output_Handler::push_away : Output_Handler::erase;
      if (!adiff) {
        call(old_side.elem, old_maker.make(old_side), old_tags, old_meta, action);
        continue;
      }
      // The new form of a deletion: the id and the metadata of that date.
      decltype(new_side.elem) stub;
      stub.id = new_side.elem.id;
      // The stub carries only the id; its metadata is passed even when the mode lacks META_BIT,
      // while its geometry and tags are null.
      call(old_side.elem, old_maker.make(old_side), old_tags, old_meta, action, &stub,
           static_cast<const Opaque_Geometry*>(nullptr), nullptr, &new_side.meta);
    } else if (old_side.idx.value == Diff_Set::NO_ELEMENT) {
      call(new_side.elem, new_maker.make(new_side), new_tags, new_meta, Output_Handler::create);
    } else {
      // An old form marked NOT_IN_SET is printed as modify; for nodes its geometry is replaced by
      // Null_Geometry, while ways and relations build theirs.
      const bool entered_set = old_side.idx.value == Diff_Set::NOT_IN_SET;
      const Opaque_Geometry& old_geometry =
          entered_set && std::is_same_v<Context, Node_With_Context>
              ? static_cast<const Opaque_Geometry&>(no_geometry)
              : old_maker.make(old_side);
      call(old_side.elem, old_geometry, old_tags, old_meta, Output_Handler::modify,
           &new_side.elem, &new_maker.make(new_side), new_tags, new_meta);
    }
  }
}

void print_deriveds(const std::vector<Derived_Structure>& elements,
                    Output_Handler::Feature_Action action, Handler_Call& call) {
  const Null_Geometry no_geometry;
  for (const Derived_Structure& element : elements) {
    // Derived elements without geometry get an empty one, so the format is handed a reference in
    // every case.
    const Opaque_Geometry& geometry =
        element.geometry ? *element.geometry : static_cast<const Opaque_Geometry&>(no_geometry);
    call.pacer.before_element(printed_size(geometry, &element.tags));
    call.out.print_item(element, geometry, &element.tags, call.mode, action);
  }
}

}  // namespace

void print_diff_set(const Diff_Set& diff, Output_Mode mode, Output_Handler& out,
                    const Output_Handler::Users* users, const Output_Handler::Roles* roles,
                    bool adiff, Print_Pacer& pacer) {
  Handler_Call call{out, users, roles, mode, pacer};
  // Nodes, ways and relations go first, then removed derived elements as erase and added ones as
  // create.
  print_pairs(diff.nodes, call, adiff);
  print_pairs(diff.ways, call, adiff);
  print_pairs(diff.relations, call, adiff);
  print_deriveds(diff.deriveds_old, Output_Handler::erase, call);
  print_deriveds(diff.deriveds_new, Output_Handler::create, call);
}
