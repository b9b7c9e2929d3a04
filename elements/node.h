#ifndef TESSEL_ELEMENTS_NODE_H
#define TESSEL_ELEMENTS_NODE_H

// A node with its position and tags, as the geometry stores keep them:
// lists of these are sorted by id so a way's node ids can be looked up by
// binary search.

#include <string>
#include <utility>
#include <vector>

#include "storage/index_types.h"

struct Node {
  Uint64 id;
  Quad_Coord coord;
  std::vector<std::pair<std::string, std::string>> tags;

  Node() = default;
  Node(Uint64 id_, Quad_Coord coord_) : id(id_), coord(coord_) {}
};

struct Node_Comparator_By_Id {
  bool operator()(const Node& a, const Node& b) const { return a.id < b.id; }
};

#endif
