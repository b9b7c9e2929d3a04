// The tag lookup before any element is read takes the same filters at a
// past date as at the present: under ids_from_key_values only the key-value
// filters, leaving the others to the fetched elements.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "query/tags/tag_id_collection.h"
#include "storage/settings.h"
#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "tests/query/runtime_fakes.h"

namespace {

// Nodes 1 to 3 carry a=b until March; node 1 also c=d. In June node 3
// changes to a=x.
const char kHistory[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
 <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="1" lon="1" visible="true">
  <tag k="a" v="b"/><tag k="c" v="d"/></node>
 <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="1" lon="2" visible="true">
  <tag k="a" v="b"/></node>
 <node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="1" lon="3" visible="true">
  <tag k="a" v="b"/></node>
 <node id="3" version="2" timestamp="2020-06-01T00:00:00Z" lat="1" lon="3" visible="true">
  <tag k="a" v="x"/></node>
</osm>
)";

TEST(Tag_Id_Collection, past_date_takes_the_filters_of_the_strategy_as_now_does) {
  Built_Database db;
  const std::string file = db.dir.file("nodes.osh");
  std::ofstream(file) << kHistory;
  db.build_from_file(file);

  Tag_Filters filters;
  filters.key_value_filters.push_back({"a", "b"});
  filters.key_filters.push_back("c");
  Named_Statement stmt("query", 1);
  const uint64_t march = Timestamp(2020, 3, 1, 0, 0, 0).timestamp;
  const struct {
    const char* what;
    uint64_t date;
    Query_Filter_Strategy strategy;
    std::vector<uint64_t> ids;
  } cases[] = {
      {"now, both filters", Timestamp::NOW, ids_from_tags, {1}},
      {"now, key-value filters only", Timestamp::NOW, ids_from_key_values, {1, 2}},
      {"in March, both filters", march, ids_from_tags, {1}},
      {"in March, key-value filters only", march, ids_from_key_values, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    db.rman->set_desired_timestamp(c.date);
    Query_Filter_Strategy strategy = c.strategy;
    bool result_valid = true;
    const auto list = collect_ids<Uint64>(
        filters, osm_base_settings().NODE_TAGS_GLOBAL, attic_settings().NODE_TAGS_GLOBAL,
        osm_base_settings().NODE_KEYS, *db.rman, stmt, c.date, strategy, result_valid);
    std::vector<uint64_t> ids;
    for (const auto& entry : list) ids.push_back(entry.first.value);
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_TRUE(result_valid) << c.what;
    EXPECT_EQ(strategy, c.strategy) << c.what;
  }
}

}  // namespace
