// Vertices and links: a vertex for every qualifying input node, a link for
// every section of a qualifying input way.

#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"
#include "query/localize/derived_builder.h"
#include "query/localize/localize_passes.h"

namespace {

// Mode 2 is with_refs ("llb"), where every element qualifies. In the other modes the element needs
// a non-null, non-empty tag list.
bool qualifies(const Localize_Pass& pass, const Tag_List* tags) {
  return pass.mode == 2 || (tags && !tags->empty());
}

template <typename Node>
void vertices(Localize_Pass& pass, const std::map<Uint32_Index, std::vector<Node>>& nodes) {
  for (const auto& [index, list] : nodes) {
    for (const Node& node : list) {
      const auto data = pass.input.get_context(index, node);
      if (!qualifies(pass, data.tags))
        continue;
      // operator[] inserts a default entry for a node not seen before. The increment below feeds
      // is_vertex(): a tagged node in the middle of one way has use_count 1 from count_use, and
      // the increment makes it 2, so partition_way cuts the way there. This depends on execute
      // calling process_vertices before prepare_links.
      NWR_Context::Node_Context& entry = pass.context.node_contexts[node.id.value];
      // A tagged node is a vertex of the ways through it, inside the box or
      // not.
      if (data.tags && !data.tags->empty())
        ++entry.use_count;
      // The test uses the position stored in the context, not the one decoded below. When no box
      // is given, every node passes.
      if (!admissible_by_bbox(pass.box, entry))
        continue;
      // The vertex position is decoded from the index and the node's lower word.
      const Quad_Coord coord(index.value, node.lower_word);
      Derived_Structure_Builder vertex(
          pass.rman, "vertex",
          std::make_unique<Point_Geometry>(decode_lat(coord), decode_lon(coord)), data.tags);
      // local_id is nonzero only for nodes that share their exact position with another node. Such
      // nodes are numbered 1, 2, … by id.
      if (entry.local_id)
        vertex.set_tag("_local_id", entry.local_id);
      if (pass.mode == 2)
        vertex.set_tag("_node_ref", node.id.value);
      vertex.complete(pass.result, pass.pacer);
    }
  }
}

template <typename Way>
void links(Localize_Pass& pass, const std::map<Uint31_Index, std::vector<Way>>& ways) {
  for (const auto& [index, list] : ways) {
    for (const Way& way : list) {
      const auto data = pass.input.get_context(index, way);
      if (!qualifies(pass, data.tags))
        continue;
      // operator[] yields an empty list for a way that prepare_links left without sections, for
      // example one with a node lacking a position. Such a way produces no link.
      for (const auto& section : pass.context.way_sections[way.id.value]) {
        // Empty points mean the section missed the box.
        if (section.points.empty())
          continue;
        Derived_Structure_Builder link(pass.rman, "link",
                                       std::make_unique<Linestring_Geometry>(section.points),
                                       data.tags);
        // The end ids are nonzero only where the section's end node shares its position with
        // another node.
        if (section.from_local_id)
          link.set_tag("_local_from", section.from_local_id);
        if (section.to_local_id)
          link.set_tag("_local_to", section.to_local_id);
        // local_id is nonzero only when two or more sections join the same pair of nodes.
        if (section.local_id)
          link.set_tag("_local_id", section.local_id);
        if (pass.mode == 2)
          link.set_tag("_way_ref", way.id.value);
        link.complete(pass.result, pass.pacer);
      }
    }
  }
}

template <typename Way>
void loose_links(Localize_Pass& pass, const std::map<Uint31_Index, std::vector<Way>>& ways) {
  for (const auto& [index, list] : ways) {
    for (const Way& way : list) {
      // Ways with nodes are covered by links(). Only ways with an empty node list become links
      // without geometry, and execute runs this pass only in modes ll and llb.
      if (!way.nds.empty())
        continue;
      const auto data = pass.input.get_context(index, way);
      if (!qualifies(pass, data.tags))
        continue;
      Derived_Structure_Builder link(pass.rman, "link", std::make_unique<Null_Geometry>(),
                                     data.tags);
      if (pass.mode == 2)
        link.set_tag("_way_ref", way.id.value);
      link.complete(pass.result, pass.pacer);
    }
  }
}

}  // namespace

void process_vertices(Localize_Pass& pass,
                      const std::map<Uint32_Index, std::vector<Node_Skeleton>>& nodes) {
  vertices(pass, nodes);
}
void process_vertices(Localize_Pass& pass,
                      const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& nodes) {
  vertices(pass, nodes);
}
void generate_links(Localize_Pass& pass,
                    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways) {
  links(pass, ways);
}
void generate_links(Localize_Pass& pass,
                    const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways) {
  links(pass, ways);
}
void generate_loose_links(Localize_Pass& pass,
                          const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways) {
  loose_links(pass, ways);
}
void generate_loose_links(Localize_Pass& pass,
                          const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways) {
  loose_links(pass, ways);
}
