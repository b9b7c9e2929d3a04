/*
 * Gathers the surroundings of localize's input and derives the per-node and per-way data the
 * passes read. The constructor fills set through add_nw_member_objects (given the box's index
 * ranges when there is a box), collect_ways and the input nodes. It then numbers nodes at shared
 * positions, records positions and counts uses. prepare_links is called after the vertex pass has
 * added the uses of tagged nodes. It cuts every way into sections at vertices, records at each
 * section's end which ways arrive from which start node, and ranks parallel sections.
 * admissible_by_bbox tests nodes and point lists against the optional box.
 */
#include "query/localize/nwr_context.h"

#include <algorithm>

#include "elements/add_nw_member_objects.h"
#include "elements/bbox_filter.h"
#include "elements/collect_ways.h"
#include "elements/keep_matching_skeletons.h"
#include "query/resource_manager.h"
#include "storage/timestamp.h"

namespace {

Point_Double position_of(const Uint32_Index& index, const Node_Skeleton& node) {
  const Quad_Coord coord(index.value, node.lower_word);
  return {decode_lat(coord), decode_lon(coord)};
}

template <typename Way_Map>
void sort_by_id(Way_Map& ways) {
  for (auto& entry : ways)
    std::sort(entry.second.begin(), entry.second.end(), Compare_By_Id());
}

// Nodes at exactly the same position (the same index and lower word) get
// local ids 1, 2, 3... by ascending id; current and historic versions are
// grouped together.
void number_shared_positions(const Set& set, std::map<uint64_t, NWR_Context::Node_Context>& nodes) {
  // Keyed by index and holding (lower word, id) pairs, so sorting each list brings equal positions
  // together in ascending id order.
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint64_t>>> by_index;
  for (const auto& [index, list] : set.nodes)
    for (const auto& node : list)
      by_index[index.value].emplace_back(node.lower_word, node.id.value);
  for (const auto& [index, list] : set.attic_nodes)
    for (const auto& node : list)
      by_index[index.value].emplace_back(node.lower_word, node.id.value);
  for (auto& entry : by_index) {
    auto& list = entry.second;
    std::sort(list.begin(), list.end());
    for (size_t start = 0; start < list.size();) {
      size_t end = start + 1;
      while (end < list.size() && list[end].first == list[start].first)
        ++end;
      // A position held by only one node keeps local_id 0. Example: ids 7 and 3 at one position
      // and 5 elsewhere give 3 → 1, 7 → 2, and 5 stays 0.
      if (end - start > 1)
        for (size_t i = start; i < end; ++i)
          nodes[list[i].second].local_id = i - start + 1;
      start = end;
    }
  }
}

void count_use(const std::vector<Uint64>& nds, std::map<uint64_t, NWR_Context::Node_Context>& nodes) {
  if (nds.empty())
    return;
  // The end nodes get 2, so every way end is a vertex (use_count > 1). Each inner occurrence adds
  // 1, so a node shared by two ways, or visited twice by one way, reaches 2.
  nodes[nds.front().value].use_count += 2;
  nodes[nds.back().value].use_count += 2;
  for (size_t i = 1; i + 1 < nds.size(); ++i)
    nodes[nds[i].value].use_count += 1;
}

// Cuts one way into sections between its vertices.
void partition_way(uint32_t way_id, const std::vector<Uint64>& nds,
                   std::map<uint64_t, NWR_Context::Node_Context>& nodes,
                   std::map<uint32_t, std::vector<NWR_Context::Way_Section_Context>>& sections_by_way,
                   const Localize_Box& box) {
  if (nds.empty())
    return;
  std::vector<NWR_Context::Way_Section_Context>& sections = sections_by_way[way_id];
  std::vector<NWR_Context::Node_Context*> entries;
  entries.reserve(nds.size());
  for (const Uint64& id : nds) {
    auto it = nodes.find(id.value);
    // A node that was not gathered, or that has no position, leaves this way with an empty section
    // list, and the passes skip such a way.
    if (it == nodes.end() || it->second.pos.lat == 100.0)
      return;
    entries.push_back(&it->second);
  }
  // Records the way under the end node, keyed by the section's start node id, so that
  // number_parallel_sections can find every way that joins the same two nodes. Points that miss
  // the box are dropped, but the section is kept so that the sections stay aligned with first_pos.
  auto close = [&](NWR_Context::Way_Section_Context& section, size_t end) {
    entries[end]->ways_from[nds[section.first_pos].value].push_back(way_id);
    section.to_local_id = entries[end]->local_id;
    if (box && !admissible_by_bbox(box, section.points))
      section.points.clear();
    sections.push_back(std::move(section));
  };
  NWR_Context::Way_Section_Context open;
  open.from_local_id = entries[0]->local_id;
  open.points.push_back(entries[0]->pos);
  // Only inner nodes are tested. The last node always closes the final section. Example: nds a, b,
  // c, d with b a vertex give sections a-b (first_pos 0) and b-c-d (first_pos 1).
  for (size_t i = 1; i + 1 < nds.size(); ++i) {
    open.points.push_back(entries[i]->pos);
    if (!entries[i]->is_vertex())
      continue;
    close(open, i);
    open = NWR_Context::Way_Section_Context();
    open.first_pos = static_cast<uint32_t>(i);
    open.from_local_id = entries[i]->local_id;
    open.points.push_back(entries[i]->pos);
  }
  open.points.push_back(entries.back()->pos);
  close(open, nds.size() - 1);
}

// Ranks the sections of one way among all sections between the same two
// nodes: by way id, and within one way in the way's order.
void number_parallel_sections(uint32_t way_id, const std::vector<Uint64>& nds,
                              std::map<uint64_t, NWR_Context::Node_Context>& nodes,
                              std::vector<NWR_Context::Way_Section_Context>& sections) {
  // Holds the node pairs this way has already ranked, for a way that joins the same pair more than
  // once.
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  for (size_t j = 0; j < sections.size(); ++j) {
    const uint64_t from = nds[sections[j].first_pos].value;
    // Section j ends at the start node of section j + 1, or at the way's last node for the final
    // section.
    const uint64_t to = j + 1 < sections.size() ? nds[sections[j + 1].first_pos].value
                                                : nds.back().value;
    const auto& ways_from = nodes[to].ways_from;
    const auto found = ways_from.find(from);
    // Only a pair joined by two or more sections gets a rank. A lone section keeps local_id 0.
    if (found == ways_from.end() || found->second.size() < 2)
      continue;
    const std::vector<uint32_t>& ways = found->second;
    // ways was sorted in prepare_links, so h is the index of this way's first entry. Example: ways
    // {4, 9, 9} gives way 9 an h of 1.
    const size_t h = std::find(ways.begin(), ways.end(), way_id) - ways.begin();
    // A way with one entry for the pair gets rank h + 1. Repeats take the next ranks in the way's
    // order: for {4, 9, 9}, way 9's two sections get 2 and then 3.
    if (h + 1 >= ways.size() || ways[h + 1] != way_id) {
      sections[j].local_id = h + 1;
    } else {
      const std::pair<uint64_t, uint64_t> pair(from, to);
      sections[j].local_id = h + 1 + std::count(seen.begin(), seen.end(), pair);
      seen.push_back(pair);
    }
  }
}

template <typename Visit>
void for_each_way(const Set& set, Visit visit) {
  for (const auto& entry : set.ways)
    for (const auto& way : entry.second)
      visit(way);
  for (const auto& entry : set.attic_ways)
    for (const auto& way : entry.second)
      visit(way);
}

}  // namespace

NWR_Context::NWR_Context(Resource_Manager& rman, const Statement& stmt, const Set& input,
                         const Localize_Box& box) {
  // With a box, gathering is limited to the box's index ranges.
  if (box) {
    const Bbox_Filter filter(*box);
    add_nw_member_objects(rman, &stmt, input, set, &filter.get_ranges_32(),
                          &filter.get_ranges_31());
  } else {
    add_nw_member_objects(rman, &stmt, input, set, nullptr, nullptr);
  }

  const uint64_t date = rman.get_desired_timestamp();
  // At the current time only current ways are collected. For a past date, historic ways are
  // collected as well, and the result is filtered with keep_matching_skeletons against the date.
  if (date == Timestamp::NOW) {
    tessel::members::Way_Map ways;
    collect_ways(stmt, rman, set.nodes, nullptr, ways);
    sort_by_id(ways);
    indexed_set_union(set.ways, ways);
  } else {
    tessel::members::Way_Map ways;
    tessel::members::Attic_Way_Map attic_ways;
    collect_ways(stmt, rman, set.nodes, set.attic_nodes, nullptr, ways, attic_ways);
    sort_by_id(ways);
    for (auto& entry : attic_ways)
      std::sort(entry.second.begin(), entry.second.end());
    indexed_set_union(set.ways, ways);
    indexed_set_union(set.attic_ways, attic_ways);
    keep_matching_skeletons(set.ways, set.attic_ways, date);
  }

  // Nodes of the input join only now, so ways that touch nothing but input
  // nodes are not gathered.
  indexed_set_union(set.nodes, input.nodes);
  indexed_set_union(set.attic_nodes, input.attic_nodes);
  // This filtering is needed only when there are historic nodes.
  if (!set.attic_nodes.empty())
    keep_matching_skeletons(set.nodes, set.attic_nodes, date);

  // Runs after all unions, so the input nodes are numbered and positioned too.
  number_shared_positions(set, node_contexts);
  for (const auto& [index, list] : set.nodes)
    for (const auto& node : list)
      node_contexts[node.id.value].pos = position_of(index, node);
  for (const auto& [index, list] : set.attic_nodes)
    for (const auto& node : list)
      node_contexts[node.id.value].pos = position_of(index, node);
  // Uses are counted over all gathered ways, current and historic.
  for_each_way(set, [&](const auto& way) { count_use(way.nds, node_contexts); });
}

void NWR_Context::prepare_links(const Localize_Box& box) {
  // Partitioning fills ways_from first. Sorting then orders each list by way id, which the ranking
  // in number_parallel_sections relies on.
  for_each_way(set, [&](const auto& way) {
    partition_way(way.id.value, way.nds, node_contexts, way_sections, box);
  });
  for (auto& entry : node_contexts)
    for (auto& ways : entry.second.ways_from)
      std::sort(ways.second.begin(), ways.second.end());
  for_each_way(set, [&](const auto& way) {
    if (!way.nds.empty())
      number_parallel_sections(way.id.value, way.nds, node_contexts, way_sections[way.id.value]);
  });
}

// Returns 0 both for an unknown node and for a node that shares its position with no other node.
uint64_t NWR_Context::local_id_by_node_id(uint64_t node_id) const {
  const auto it = node_contexts.find(node_id);
  return it == node_contexts.end() ? 0 : it->second.local_id;
}

bool admissible_by_bbox(const Localize_Box& box, const NWR_Context::Node_Context& node) {
  return !box || box->contains(node.pos);
}

// One point inside the box is enough. Failing that, a segment crossing the box still admits the
// list, for example two points on opposite sides of a small box. With a box given, an empty list
// is rejected.
bool admissible_by_bbox(const Localize_Box& box, const std::vector<Point_Double>& points) {
  if (!box)
    return true;
  for (const Point_Double& point : points)
    if (box->contains(point))
      return true;
  for (size_t i = 1; i < points.size(); ++i)
    if (box->intersects(points[i - 1], points[i]))
      return true;
  return false;
}
