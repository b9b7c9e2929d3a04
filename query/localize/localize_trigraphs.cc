// Trigraphs: one derived element per step of a qualifying relation's member
// list, chained by "_previous" and "_next" as long as consecutive steps
// connect. Way members are walked in the direction that joins them to the
// step before (or, at the start of a chain, to the next way member).

#include <algorithm>

#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"
#include "query/localize/derived_builder.h"
#include "query/localize/localize_passes.h"

namespace {

using Sections = std::vector<NWR_Context::Way_Section_Context>;

// Compares exactly, with no tolerance. Positions of a shared node come from the same context
// entry, so they compare equal.
bool same(const Point_Double& a, const Point_Double& b) { return a.lat == b.lat && a.lon == b.lon; }

// The chain of one relation: the last trigraph made (its position in the
// result) and the point where the last way walk ended.
struct Chain {
  // When this is false, the next trigraph gets no "_previous" and starts a new chain.
  bool has_previous = false;
  size_t previous = 0;
  uint64_t previous_id = 0;
  // Latitude 100 means that no end point is known.
  Point_Double end{100.0, 0.0};
};

void link_and_complete(Localize_Pass& pass, Chain& chain, Derived_Structure_Builder& trigraph) {
  if (chain.has_previous) {
    trigraph.sort_tags();
    // The previous trigraph is found by its position rather than by a reference, because pushing
    // the new trigraph can reallocate the vector.
    Derived_Structure& previous = pass.result.deriveds[Uint31_Index(0u)][chain.previous];
    // "_next" stays the last tag, after the sorted ones.
    previous.tags.emplace_back("_next", std::to_string(trigraph.id()));
    trigraph.set_tag("_previous", chain.previous_id);
  }
  // The id is read before complete moves the element out of the builder.
  chain.previous_id = trigraph.id();
  chain.previous = trigraph.complete(pass.result, pass.pacer);
  chain.has_previous = true;
}

// Whether a way walk runs backwards, from the sections of the member and
// of the next member when that is a way.
bool walk_backwards(const Chain& chain, const Sections& sections, const Sections* next) {
  // sections is never empty here, because the caller skips ways without sections.
  const auto& first = sections.front().points;
  const auto& last = sections.back().points;
  // With a live chain and a known end, the walk starts where the last walk ended. It goes forward
  // if the first section starts there and backward if the last section ends there, and otherwise
  // forward.
  if (chain.end.lat <= 90.0 && chain.has_previous) {
    if (!first.empty() && same(first.front(), chain.end))
      return false;
    if (!last.empty() && same(last.back(), chain.end))
      return true;
    return false;
  }
  // At the start of a chain the walk looks ahead. If this way's last point equals either end of
  // the next way, the walk goes forward. If only its first point does, it goes backward.
  if (next && !next->empty()) {
    const auto& next_first = next->front().points;
    const auto& next_last = next->back().points;
    auto meets = [&](const Point_Double& point) {
      return (!next_first.empty() && same(point, next_first.front())) ||
             (!next_last.empty() && same(point, next_last.back()));
    };
    if (!last.empty() && meets(last.back()))
      return false;
    if (!first.empty() && meets(first.front()))
      return true;
  }
  return false;
}

template <typename Relation>
void trigraphs(Localize_Pass& pass, const std::map<Uint31_Index, std::vector<Relation>>& relations) {
  for (const auto& [index, list] : relations) {
    for (const Relation& relation : list) {
      const auto data = pass.input.get_context(index, relation);
      // The same qualification test as in the link pass. A relation without members yields
      // nothing.
      if (!(pass.mode == 2 || (data.tags && !data.tags->empty())) || relation.members.empty())
        continue;
      Chain chain;
      const auto& members = relation.members;
      for (size_t m = 0; m < members.size(); ++m) {
        const Relation_Entry& member = members[m];
        if (member.type == Relation_Entry::WAY) {
          // way_sections is keyed by a 32-bit way id.
          const Sections& sections =
              pass.context.way_sections[static_cast<uint32_t>(member.ref.value)];
          // A way without sections breaks the chain. chain.end keeps its last value.
          if (sections.empty()) {
            chain.has_previous = false;
            continue;
          }
          const Sections* next = nullptr;
          // The walk looks ahead only when the immediately following member is a way.
          if (m + 1 < members.size() && members[m + 1].type == Relation_Entry::WAY)
            next = &pass.context.way_sections[static_cast<uint32_t>(members[m + 1].ref.value)];
          const bool backwards = walk_backwards(chain, sections, next);
          for (size_t k = 0; k < sections.size(); ++k) {
            // A backward walk takes the sections last to first: with 3 sections, k = 0 picks index
            // 2.
            const auto& section = sections[backwards ? sections.size() - 1 - k : k];
            // A section that missed the box breaks the chain, but the walk goes on with the
            // remaining sections.
            if (section.points.empty()) {
              chain.has_previous = false;
              continue;
            }
            std::vector<Point_Double> points = section.points;
            if (backwards)
              std::reverse(points.begin(), points.end());
            Derived_Structure_Builder trigraph(pass.rman, "trigraph",
                                               std::make_unique<Linestring_Geometry>(points),
                                               data.tags);
            // On a backward walk the from and to vertices swap, so that they follow the reversed
            // points.
            const uint64_t from = backwards ? section.to_local_id : section.from_local_id;
            const uint64_t to = backwards ? section.from_local_id : section.to_local_id;
            if (from)
              trigraph.set_tag("_vertex_local_from", from);
            if (to)
              trigraph.set_tag("_vertex_local_to", to);
            if (section.local_id)
              trigraph.set_tag("_local_ref", section.local_id);
            if (pass.mode == 2) {
              trigraph.set_tag("_child_way_ref", member.ref.value);
              trigraph.set_tag("_relation_ref", relation.id.value);
            }
            link_and_complete(pass, chain, trigraph);
          }
          // The end point for the next member is the last point walked: on a backward walk that is
          // the first point of the first section.
          const auto& end_section = backwards ? sections.front() : sections.back();
          if (end_section.points.empty())
            chain.end = Point_Double{100.0, 0.0};
          else
            chain.end = backwards ? end_section.points.front() : end_section.points.back();
        } else if (member.type == Relation_Entry::NODE) {
          // operator[] inserts a default entry, at latitude 100, for a node that is not in the
          // context.
          const NWR_Context::Node_Context& entry = pass.context.node_contexts[member.ref.value];
          // A node outside the box breaks the chain. Without a box, every node member passes.
          if (!admissible_by_bbox(pass.box, entry)) {
            chain.has_previous = false;
            continue;
          }
          Derived_Structure_Builder trigraph(
              pass.rman, "trigraph", std::make_unique<Point_Geometry>(entry.pos.lat, entry.pos.lon),
              data.tags);
          if (entry.local_id)
            trigraph.set_tag("_local_ref", entry.local_id);
          if (pass.mode == 2) {
            trigraph.set_tag("_child_node_ref", member.ref.value);
            trigraph.set_tag("_relation_ref", relation.id.value);
          }
          // A node trigraph leaves chain.end unchanged, so a following way is oriented against the
          // end of the last way walked.
          link_and_complete(pass, chain, trigraph);
        } else if (pass.mode == 0) {
          chain.has_previous = false;
        } else {
          Derived_Structure_Builder trigraph(pass.rman, "trigraph",
                                             std::make_unique<Null_Geometry>(), data.tags);
          if (pass.mode == 2) {
            trigraph.set_tag("_child_relation_ref", member.ref.value);
            trigraph.set_tag("_relation_ref", relation.id.value);
          }
          link_and_complete(pass, chain, trigraph);
        }
      }
    }
  }
}

}  // namespace

void generate_trigraphs(Localize_Pass& pass,
                        const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations) {
  trigraphs(pass, relations);
}
void generate_trigraphs(
    Localize_Pass& pass,
    const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& relations) {
  trigraphs(pass, relations);
}
