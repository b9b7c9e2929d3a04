#ifndef TESSEL_BENCH_CACHED_TOWN_H
#define TESSEL_BENCH_CACHED_TOWN_H

// A synthetic town of a given size as a database with a few areas and as a
// PBF file, built once into a cache folder and reused by later runs, with
// the facts the requests need (its corner, a rare name, ids to start from).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "bench/timed_process.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/fixed_point_degrees.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"

struct Cached_Town {
  std::string db_dir;
  std::string pbf;
  std::map<std::string, std::string> facts;
  double build_seconds = 0;  // 0 when it came from the cache
};

namespace cached_town_detail {

using tessel::db_builder::lat_of;
using tessel::db_builder::lon_of;

inline std::string tag_value(const tessel::db_builder::Tag_List& tags, const std::string& key) {
  for (const auto& tag : tags)
    if (tag.first == key) return tag.second;
  return "";
}

// What the requests start from, found in the data: the south-west corner,
// one named pharmacy, the first bus route, a street crossing inside the
// town (it has two streets and their routes as parents) and the hall that
// becomes an area.
inline std::map<std::string, std::string> facts_of(const tessel::db_builder::Osm_Data& data) {
  std::map<std::string, std::string> facts;
  double south = 1e9, west = 1e9;
  for (const auto& node : data.nodes) {
    south = std::min(south, lat_of(node.ilat));
    west = std::min(west, lon_of(node.ulon));
    if (facts.count("rare_name") == 0 && tag_value(node.tags, "amenity") == "pharmacy" &&
        !tag_value(node.tags, "name").empty())
      facts["rare_name"] = tag_value(node.tags, "name");
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", south);
  facts["south"] = text;
  std::snprintf(text, sizeof text, "%.7f", west);
  facts["west"] = text;
  for (const auto& way : data.ways)
    if (tag_value(way.tags, "name") == "Street 100" && way.nds.size() > 10) {
      facts["crossing_node"] = std::to_string(way.nds[10]);
      break;
    }
  for (const auto& relation : data.relations) {
    if (facts.count("route") == 0 && tag_value(relation.tags, "route") == "bus")
      facts["route"] = std::to_string(relation.id);
    if (tag_value(relation.tags, "name") == "Hall 107") facts["hall"] = std::to_string(relation.id);
  }
  return facts;
}

inline void write_facts(const std::map<std::string, std::string>& facts, const std::string& path) {
  std::ofstream out(path);
  for (const auto& fact : facts) out << fact.first << '=' << fact.second << '\n';
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::map<std::string, std::string> read_facts(const std::string& path) {
  std::map<std::string, std::string> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return facts;
}

}  // namespace cached_town_detail

// The rule request that makes the areas of ten halls, Hall 7, 107, ..., 907.
inline const char* hall_area_rules() {
  return "rel[type=multipolygon][name~\"^Hall [1-9]?07$\"]->.halls;"
         "foreach.halls->.pivot((.pivot; .pivot >;)->.outline; .outline make_area(.pivot,no););";
}

// The town of `nodes` nodes under `cache`, built when the folder lacks the
// mark of a finished build. `tessel_query` runs the area rules.
inline Cached_Town cached_town(const std::string& cache, uint64_t nodes,
                               const std::string& tessel_query) {
  namespace fs = std::filesystem;
  using namespace cached_town_detail;
  const std::string dir = cache + "/town-" + std::to_string(nodes) + "/";
  Cached_Town town{dir + "db/", dir + "town.osm.pbf", {}, 0};
  if (fs::exists(dir + "finished")) {
    town.facts = read_facts(dir + "facts");
    return town;
  }
  const auto start = std::chrono::steady_clock::now();
  fs::remove_all(dir);
  fs::create_directories(town.db_dir);
  tessel::db_builder::Synthetic_Settings settings;
  settings.nodes = nodes;
  settings.seed = 42;
  {
    const tessel::db_builder::Osm_Data data = tessel::db_builder::make_synthetic_data(settings);
    town.facts = facts_of(data);
    for (const char* needed : {"rare_name", "crossing_node", "route", "hall"})
      if (town.facts.count(needed) == 0)
        throw std::runtime_error(std::string("a town of ") + std::to_string(nodes) +
                                 " nodes is too small: it has no " + needed);
    tessel::db_builder::Database_Content content =
        tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, town.db_dir);
    const std::string xml = dir + "town.osm";
    tessel::db_builder::write_osm_file(data, xml);
    const bool converted = timed_run({"osmium", "cat", "--overwrite", "-o", town.pbf, xml}) >= 0;
    fs::remove(xml);
    if (!converted) throw std::runtime_error("osmium cat failed on " + xml);
  }
  if (timed_run({tessel_query, "--rules", "--db-dir=" + town.db_dir,
                 std::string("--request=") + hall_area_rules()}) < 0)
    throw std::runtime_error("the area rules failed on " + town.db_dir);
  write_facts(town.facts, dir + "facts");
  std::ofstream(dir + "finished") << "built\n";
  town.build_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return town;
}

#endif
