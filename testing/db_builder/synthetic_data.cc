/*
 * Builds a made-up town as Osm_Data that is the same for the same settings, because every random
 * choice comes in a fixed order from one mt19937_64 seeded with settings.seed. Town_Maker::make
 * runs the steps in sequence: grid streets, buildings, points of interest, routes and, when asked,
 * later versions, and then sorts the data. tick() advances a shared minute counter and the packed
 * clock that stamps versions. make_streets and make_points_of_interest record ids in streets and
 * pois, which make_routes and make_history read later, so that order must hold.
 */
#include "testing/db_builder/synthetic_data.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <string>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/timestamp.h"

namespace tessel::db_builder {

namespace {

// Grid spacing of the street nodes, in degrees (about 55 m).
constexpr double kStreetSpacing = 0.0005;
// Longer lines are cut into several ways; each piece starts where the last ended (a step of 24),
// so neighbouring pieces share one node.
constexpr size_t kNodesPerStreetWay = 25;
constexpr uint32_t kUsers = 20;

const char* const kAmenities[] = {"restaurant", "cafe",     "school", "pharmacy",
                                  "bench",      "post_box", "bank",   "fuel"};
const char* const kBuildings[] = {"yes", "house", "apartments", "retail", "garage"};
const char* const kHighways[] = {"residential", "secondary", "primary", "service"};

class Town_Maker {
 public:
  explicit Town_Maker(const Synthetic_Settings& settings)
      : settings(settings), random(settings.seed) {
    std::uniform_real_distribution<double> lat(-50.0, 50.0);
    std::uniform_real_distribution<double> lon(-150.0, 150.0);
    origin_lat = lat(random);
    origin_lon = lon(random);
    // Some day of 2020, 08:00 UTC.
    start_time = time_t(1577865600) + time_t(random() % 365) * 86400;
  }

  Osm_Data make() {
    // For nodes=1000 the street budget is 200 and the POI budget 100; side is 14, giving 196 grid
    // nodes, so 704 remain, which make 176 four-node buildings, 1000 nodes in all. Small counts
    // overshoot: nodes=10 still gets a 4 by 4 grid and no buildings.
    const uint64_t street_budget = std::max<uint64_t>(settings.nodes / 5, 16);
    const uint64_t poi_budget = settings.nodes / 10;
    const size_t side = std::max<size_t>(4, size_t(std::sqrt(double(street_budget))));
    make_streets(side);
    const uint64_t remaining =
        settings.nodes > data.nodes.size() + poi_budget ? settings.nodes - data.nodes.size() - poi_budget : 0;
    make_buildings(side, remaining / 4);
    make_points_of_interest(side, poi_budget);
    make_routes();
    if (settings.history) make_history();
    data.sort();
    // The clock of the last tick, which is the newest version's timestamp.
    data.data_timestamp = clock;
    return std::move(data);
  }

 private:
  // Every new version is made one minute after the one before.
  uint64_t tick() {
    // Minutes only grow, so each call gives a later time and successive versions get rising
    // timestamps.
    minutes += 1;
    const time_t when = start_time + time_t(minutes) * 60;
    struct tm parts;
    gmtime_r(&when, &parts);
    clock = Timestamp(uint32_t(parts.tm_year + 1900), uint32_t(parts.tm_mon + 1),
                      uint32_t(parts.tm_mday), uint32_t(parts.tm_hour), uint32_t(parts.tm_min),
                      uint32_t(parts.tm_sec))
                .timestamp;
    return clock;
  }

  template <typename Version>
  void stamp(Version& version, uint64_t id, uint32_t number, uint64_t time) {
    version.id = id;
    version.version = number;
    version.timestamp = time;
    version.user_id = 1 + uint32_t(random() % kUsers);
    version.user = "mapper_" + std::to_string(version.user_id);
    version.changeset = 1000 + uint32_t(minutes / 10);
  }

  uint64_t add_node(double lat, double lon, Tag_List tags, uint64_t time) {
    Node_Version node;
    // A new id is the list length plus one, so while only first versions are in the list, id n
    // sits at index n - 1; make_history indexes by that.
    stamp(node, data.nodes.size() + 1, 1, time);
    node.ilat = ilat(lat);
    node.ulon = ulon(lon);
    std::sort(tags.begin(), tags.end());
    node.tags = std::move(tags);
    data.nodes.push_back(std::move(node));
    return data.nodes.back().id;
  }

  uint64_t add_way(std::vector<uint64_t> nds, Tag_List tags, uint64_t time) {
    Way_Version way;
    stamp(way, data.ways.size() + 1, 1, time);
    way.nds = std::move(nds);
    std::sort(tags.begin(), tags.end());
    way.tags = std::move(tags);
    data.ways.push_back(std::move(way));
    return data.ways.back().id;
  }

  uint64_t add_relation(std::vector<Member> members, Tag_List tags, uint64_t time) {
    Relation_Version relation;
    stamp(relation, data.relations.size() + 1, 1, time);
    relation.members = std::move(members);
    std::sort(tags.begin(), tags.end());
    relation.tags = std::move(tags);
    data.relations.push_back(std::move(relation));
    return data.relations.back().id;
  }

  // Streets along the rows and columns of a square grid.
  void make_streets(size_t side) {
    // One tick for the whole step, so all street nodes and ways share one timestamp.
    const uint64_t time = tick();
    std::vector<uint64_t> grid(side * side);
    for (size_t row = 0; row < side; ++row)
      for (size_t col = 0; col < side; ++col)
        grid[row * side + col] = add_node(origin_lat + row * kStreetSpacing,
                                          origin_lon + col * kStreetSpacing, {}, time);
    for (int vertical = 0; vertical < 2; ++vertical) {
      for (size_t line = 0; line < side; ++line) {
        const std::string name = (vertical ? "Avenue " : "Street ") + std::to_string(line + 1);
        const char* highway = kHighways[line % 4];
        // With side 30 the pieces cover nodes 0 to 24 and then 24 to 29; with side 14 one way
        // holds the whole line.
        for (size_t start = 0; start + 1 < side; start += kNodesPerStreetWay - 1) {
          std::vector<uint64_t> nds;
          for (size_t i = start; i < std::min(side, start + kNodesPerStreetWay); ++i)
            nds.push_back(vertical ? grid[i * side + line] : grid[line * side + i]);
          const uint64_t way = add_way(std::move(nds), {{"highway", highway}, {"name", name}}, time);
          streets.push_back(way);
        }
      }
    }
  }

  // Closed four-corner buildings inside the blocks between streets; some
  // of them become multipolygons.
  void make_buildings(size_t side, uint64_t count) {
    const uint64_t time = tick();
    std::uniform_real_distribution<double> offset(0.1, 0.7);
    const double size = kStreetSpacing * 0.08;
    for (uint64_t i = 0; i < count; ++i) {
      // One draw per statement: the order of draws within an expression is
      // up to the compiler, and the data must not depend on it.
      const double lat_block = double(random() % (side - 1));
      const double lat_offset = offset(random);
      const double lon_block = double(random() % (side - 1));
      const double lon_offset = offset(random);
      // The corner sits 0.1 to 0.7 of a spacing into its block and the building spans 0.08 more,
      // so it ends within 0.78 of the block, short of the next street line.
      const double lat = origin_lat + lat_block * kStreetSpacing + lat_offset * kStreetSpacing;
      const double lon = origin_lon + lon_block * kStreetSpacing + lon_offset * kStreetSpacing;
      std::vector<uint64_t> nds = {add_node(lat, lon, {}, time),
                                   add_node(lat, lon + size, {}, time),
                                   add_node(lat + size, lon + size, {}, time),
                                   add_node(lat + size, lon, {}, time)};
      nds.push_back(nds.front());
      Tag_List tags = {{"building", kBuildings[random() % 5]},
                       {"addr:housenumber", std::to_string(1 + random() % 200)}};
      // Buildings 7, 107, 207 and so on lose their way tags, and an outer-member relation carries
      // the building tag and a name instead.
      const bool multipolygon = i % 100 == 7;
      if (multipolygon) tags = {};
      const uint64_t way = add_way(std::move(nds), std::move(tags), time);
      if (multipolygon)
        add_relation({{Relation_Entry::WAY, way, "outer"}},
                     {{"type", "multipolygon"}, {"building", "yes"}, {"name", "Hall " + std::to_string(i)}},
                     time);
    }
  }

  void make_points_of_interest(size_t side, uint64_t count) {
    const uint64_t time = tick();
    std::uniform_real_distribution<double> spread(0.0, double(side - 1) * kStreetSpacing);
    for (uint64_t i = 0; i < count; ++i) {
      const char* amenity = kAmenities[random() % 8];
      Tag_List tags = {{"amenity", amenity}};
      if (random() % 3 != 0) tags.emplace_back("name", std::string(amenity) + " " + std::to_string(i));
      if (random() % 5 == 0) tags.emplace_back("opening_hours", "Mo-Fr 08:00-18:00");
      // Longitude first: the order in which the shipped sample was drawn.
      const double lon_offset = spread(random);
      const double lat_offset = spread(random);
      pois.push_back(add_node(origin_lat + lat_offset, origin_lon + lon_offset, std::move(tags), time));
    }
  }

  // Bus routes over runs of street ways, with a few stops each.
  void make_routes() {
    const uint64_t time = tick();
    const size_t per_route = 8;
    // Routes start at every 40th street way and take 8 in a row; with side 14 there are 28 street
    // ways, so only the route starting at 0 is made.
    for (size_t first = 0; first + per_route <= streets.size(); first += per_route * 5) {
      std::vector<Member> members;
      // Up to three stops taken from pois, starting at index first; with no pois the bound ends
      // the loop before any modulo by zero.
      for (size_t i = 0; i < 3 && i < pois.size(); ++i)
        members.push_back({Relation_Entry::NODE, pois[(first + i) % pois.size()], "stop"});
      for (size_t i = first; i < first + per_route; ++i)
        members.push_back({Relation_Entry::WAY, streets[i], ""});
      add_relation(std::move(members),
                   {{"type", "route"}, {"route", "bus"}, {"ref", std::to_string(first / per_route + 1)}},
                   time);
    }
    // Relations 1 and 2 are whichever relations were made first, and multipolygons are made before
    // routes.
    if (data.relations.size() >= 2) {
      add_relation({{Relation_Entry::RELATION, 1, ""}, {Relation_Entry::RELATION, 2, ""}},
                   {{"type", "network"}, {"name", "Town network"}}, time);
    }
  }

  template <typename Version>
  Version next_version(const Version& newest) {
    // Copies the given version, so geometry, members and tags carry over, then sets the next
    // number, a fresh tick and visible.
    Version version = newest;
    stamp(version, newest.id, newest.version + 1, tick());
    version.visible = true;
    return version;
  }

  // Later versions of a few elements: about one element in twenty changes.
  void make_history() {
    std::vector<Node_Version> later_nodes;
    for (size_t i = 0; i < pois.size(); i += 20) {
      // This is a reference into data.nodes, so later versions are gathered in separate vectors
      // and appended only at the end; pushing into data.nodes here could invalidate it.
      const Node_Version& base = data.nodes[pois[i] - 1];
      Node_Version moved = next_version(base);
      moved.ilat += 200000;  // 0.02 degrees north: another tile
      moved.tags.emplace_back("check_date", "2021");
      std::sort(moved.tags.begin(), moved.tags.end());
      later_nodes.push_back(moved);
      // Every second changed node (i = 0, 40, 80 ...) is also deleted and restored: version 2 is
      // moved, 3 deleted, 4 back.
      if (i % 40 == 0) {
        Node_Version deleted = next_version(moved);
        deleted.visible = false;
        deleted.tags.clear();
        later_nodes.push_back(deleted);
        // Built from the base version, so the restored node stands at its first place without
        // check_date; next_version alone would number it 2.
        Node_Version back = next_version(base);
        back.version = deleted.version + 1;
        back.tags.emplace_back("note", "restored");
        std::sort(back.tags.begin(), back.tags.end());
        later_nodes.push_back(back);
      }
    }
    std::vector<Way_Version> later_ways;
    // Every 20th street way gets a second version with a changed name and a speed tag.
    for (size_t i = 0; i < streets.size(); i += 20) {
      Way_Version renamed = next_version(data.ways[streets[i] - 1]);
      for (auto& tag : renamed.tags)
        if (tag.first == "name") tag.second += " (renamed)";
      renamed.tags.emplace_back("maxspeed", "30");
      std::sort(renamed.tags.begin(), renamed.tags.end());
      later_ways.push_back(renamed);
    }
    // A building torn down.
    for (size_t i = 0; i < data.ways.size(); i += 50) {
      // Street ways were added first, so this skips indices 0, 50, ... until one falls on another
      // way; if none does, nothing is deleted.
      if (std::find(streets.begin(), streets.end(), data.ways[i].id) != streets.end()) continue;
      Way_Version gone = next_version(data.ways[i]);
      gone.visible = false;
      gone.nds.clear();
      gone.tags.clear();
      later_ways.push_back(gone);
      break;
    }
    std::vector<Relation_Version> later_relations;
    // Relations 0, 3, 6 ... lose their last member when they have more than one, and each gains an
    // operator tag.
    for (size_t i = 0; i < data.relations.size(); i += 3) {
      Relation_Version changed = next_version(data.relations[i]);
      if (changed.members.size() > 1) changed.members.pop_back();
      changed.tags.emplace_back("operator", "Town Transit");
      std::sort(changed.tags.begin(), changed.tags.end());
      later_relations.push_back(changed);
    }
    data.nodes.insert(data.nodes.end(), later_nodes.begin(), later_nodes.end());
    data.ways.insert(data.ways.end(), later_ways.begin(), later_ways.end());
    data.relations.insert(data.relations.end(), later_relations.begin(), later_relations.end());
  }

  Synthetic_Settings settings;
  std::mt19937_64 random;
  Osm_Data data;
  double origin_lat = 0;
  double origin_lon = 0;
  time_t start_time = 0;
  uint64_t minutes = 0;
  uint64_t clock = 0;
  // Ids of street ways and POI nodes in creation order, filled by the make steps and read by
  // routes and history.
  std::vector<uint64_t> streets;
  std::vector<uint64_t> pois;
};

}  // namespace

// A new maker for each call, so the same settings give the same data.
Osm_Data make_synthetic_data(const Synthetic_Settings& settings) {
  return Town_Maker(settings).make();
}

}  // namespace tessel::db_builder
