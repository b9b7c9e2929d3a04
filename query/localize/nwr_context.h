#ifndef TESSEL_QUERY_LOCALIZE_NWR_CONTEXT_H
#define TESSEL_QUERY_LOCALIZE_NWR_CONTEXT_H

// What localize needs to know around its input: the members of its
// relations, the nodes of its ways, every way that uses one of those nodes,
// and per node its position, how often it is used and a local id among the
// nodes at the same position. Ways are cut into sections at every node that
// is a vertex: a way end, a node used more than once, a tagged input node, a
// node sharing its position.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "elements/set.h"
#include "storage/geometry_values.h"

class Resource_Manager;
class Statement;

using Localize_Box = std::optional<Bbox_Double>;

class NWR_Context {
 public:
  struct Node_Context {
    uint64_t local_id = 0;
    uint32_t use_count = 0;
    // Latitude 100 marks a missing position.
    Point_Double pos{100.0, 0.0};
    // Per start node, the ways whose sections end at this node.
    std::map<uint64_t, std::vector<uint32_t>> ways_from;

    bool is_vertex() const { return local_id != 0 || use_count > 1; }
  };

  struct Way_Section_Context {
    uint32_t first_pos = 0;
    uint64_t local_id = 0;
    uint64_t from_local_id = 0;
    uint64_t to_local_id = 0;
    // Emptied when the section misses the box.
    std::vector<Point_Double> points;
  };

  NWR_Context(Resource_Manager& rman, const Statement& stmt, const Set& input,
              const Localize_Box& box);

  // Cuts the gathered ways into sections and numbers parallel sections.
  void prepare_links(const Localize_Box& box);
  uint64_t local_id_by_node_id(uint64_t node_id) const;

  Set set;
  std::map<uint64_t, Node_Context> node_contexts;
  std::map<uint32_t, std::vector<Way_Section_Context>> way_sections;
};

bool admissible_by_bbox(const Localize_Box& box, const NWR_Context::Node_Context& node);
bool admissible_by_bbox(const Localize_Box& box, const std::vector<Point_Double>& points);

#endif
