#ifndef TESSEL_TESTING_DB_BUILDER_OSM_DATA_H
#define TESSEL_TESTING_DB_BUILDER_OSM_DATA_H

// Map data as read from an OSM file: every version of every element, each
// element's versions in ascending version order, elements by ascending id.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessel::db_builder {

using Tag_List = std::vector<std::pair<std::string, std::string>>;

struct Version_Info {
  uint64_t id = 0;
  uint32_t version = 0;
  uint64_t timestamp = 0;  // packed Timestamp
  uint32_t changeset = 0;
  uint32_t user_id = 0;
  std::string user;
  bool visible = true;
  Tag_List tags;  // sorted by key
};

struct Node_Version : Version_Info {
  uint32_t ilat = 0;  // fixed-point latitude, (lat + 91) x 10^7
  uint32_t ulon = 0;  // fixed-point longitude with its top bit flipped
};

struct Way_Version : Version_Info {
  std::vector<uint64_t> nds;
};

struct Member {
  uint32_t type = 0;  // Relation_Entry::NODE, WAY or RELATION
  uint64_t ref = 0;
  std::string role;
};

struct Relation_Version : Version_Info {
  std::vector<Member> members;
};

struct Osm_Data {
  std::vector<Node_Version> nodes;
  std::vector<Way_Version> ways;
  std::vector<Relation_Version> relations;
  // Timestamp of the data, from the file header or the newest version.
  uint64_t data_timestamp = 0;

  // Puts each kind in (id, version) order, as history files need not be.
  void sort();
};

}  // namespace tessel::db_builder

#endif
