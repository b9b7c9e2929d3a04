// On a real extract: id queries select what osmium's getid selects; union,
// difference and set names combine tag and id queries like the set algebra
// on pyosmium's selections; foreach visits elements in storage order.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using namespace tessel::db_builder;

const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// Ids as type letter and number: "n123", "w45", "r6".
using Selection = std::set<std::string>;

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "failed: " + command;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  if (pclose(pipe) != 0) output = "failed: " + command;
  return output;
}

Selection selection_of(const Set* set) {
  Selection result;
  for (const std::string& text : texts(set)) result.insert(text);
  return result;
}

Selection united(const Selection& a, const Selection& b) {
  Selection result;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
  return result;
}
Selection without(const Selection& a, const Selection& b) {
  Selection result;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                      std::inserter(result, result.end()));
  return result;
}
// The nodes of a selection, which a relation query leaves out.
Selection nodes_of(const Selection& a) {
  Selection result;
  for (const std::string& id : a)
    if (id[0] == 'n') result.insert(id);
  return result;
}

Selection common(const Selection& a, const Selection& b) {
  Selection result;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                        std::inserter(result, result.end()));
  return result;
}

std::string join(const std::vector<uint64_t>& ids) {
  std::string result;
  for (uint64_t id : ids) result += (result.empty() ? "" : ",") + std::to_string(id);
  return result;
}

class Monaco_Sets : public Monaco_Database_Test {
 protected:
  static void SetUpTestSuite() {
    Monaco_Database_Test::SetUpTestSuite();
    if (!dir) return;
    const std::string listing = run(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                                    "/tests/query/sets/list_elements.py " + kExtract);
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      char type;
      uint64_t id, tile = 0;
      fields >> type >> id >> tile;
      elements[type].push_back(id);
      if (type == 'n') node_tiles[id] = tile;
    }
    for (auto& entry : elements) std::sort(entry.second.begin(), entry.second.end());
  }
  void SetUp() override {
    Monaco_Database_Test::SetUp();
    if (IsSkipped()) return;
    ASSERT_GE(elements['r'].size(), 20u) << "pyosmium listing failed";
  }

  // Every `count`-th id of a type, starting at the `offset`-th.
  static std::vector<uint64_t> sample(char type, size_t count, size_t offset = 0) {
    const std::vector<uint64_t>& all = elements[type];
    std::vector<uint64_t> result;
    const size_t step = std::max<size_t>(1, all.size() / count);
    for (size_t i = offset; i < all.size() && result.size() < count; i += step)
      result.push_back(all[i]);
    return result;
  }

  // Runs the request, then `after` on the same runtime; the selection of
  // each named set afterwards.
  std::map<std::string, Selection> execute(
      const std::string& request, const std::vector<std::string>& names,
      const std::function<void(Resource_Manager&, Statement::Factory&)>& after = nullptr) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << request;
    EXPECT_EQ(errors.static_errors, std::vector<std::string>{}) << request;
    std::map<std::string, Selection> result;
    if (get_statement_stack().empty()) return result;
    Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    if (after) after(rman, factory);
    EXPECT_EQ(errors.runtime_errors, std::vector<std::string>{}) << request;
    for (const std::string& name : names) result[name] = selection_of(rman.get_set(name));
    return result;
  }
  Selection execute(const std::string& request) { return execute(request, {"_"})["_"]; }

  // What osmium getid selects for these ids of one type.
  static Selection osmium_getid(char type, const std::vector<uint64_t>& ids) {
    Temp_Dir temp;
    const std::string id_file = temp.file("ids.txt");
    {
      std::ofstream out(id_file);
      for (uint64_t id : ids) out << type << id << "\n";
    }
    const std::string out_file = temp.file("found.opl");
    // getid exits with 1 when some ids are missing: read what it wrote.
    run("osmium getid -f opl --overwrite -o " + out_file + " -i " + id_file + " " + kExtract +
        " 2>/dev/null; true");
    Selection result;
    std::ifstream in(out_file);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) result.insert(line.substr(0, line.find(' ')));
    return result;
  }

  // Elements selected by tag filters, as pyosmium selects them.
  static Selection tagged(const std::string& reference) {
    Temp_Dir temp;
    const std::string cases_file = temp.file("case.jsonl");
    std::ofstream(cases_file) << reference << "\n";
    const std::string output =
        run(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
            "/tests/query/tags/select_by_tags.py " + kExtract + " " + cases_file);
    EXPECT_EQ(output.rfind("failed", 0), std::string::npos) << output;
    Selection result;
    std::istringstream lines(output);
    size_t number;
    char type;
    uint64_t id;
    while (lines >> number >> type >> id) result.insert(std::string(1, type) + std::to_string(id));
    return result;
  }

  static std::map<char, std::vector<uint64_t>> elements;
  static std::map<uint64_t, uint64_t> node_tiles;
};

std::map<char, std::vector<uint64_t>> Monaco_Sets::elements;
std::map<uint64_t, uint64_t> Monaco_Sets::node_tiles;

TEST_F(Monaco_Sets, id_queries_select_what_osmium_getid_selects) {
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no osmium";
  struct Case {
    std::string request;
    char type;
    std::vector<uint64_t> ids;
  };
  std::vector<Case> cases;
  const std::map<char, std::string> words = {{'n', "node"}, {'w', "way"}, {'r', "rel"}};
  const std::map<char, std::string> xml_words = {{'n', "node"}, {'w', "way"}, {'r', "relation"}};
  for (const auto& [type, word] : words) {
    const std::vector<uint64_t> ids = sample(type, 12, 3);
    const uint64_t single = ids[5];
    cases.push_back({word + "(" + std::to_string(single) + ");", type, {single}});
    cases.push_back({word + "(id:" + join(ids) + ");", type, ids});
    // Ids stored nowhere, around and beyond the listed ones.
    const uint64_t last = elements[type].back();
    const std::vector<uint64_t> with_missing = {ids[0], ids[0] + 1, last, last + 1, last + 1000};
    cases.push_back({word + "(id:" + join(with_missing) + ");", type, with_missing});
    // A range over a dense stretch of ids.
    const uint64_t lower = ids[8];
    const uint64_t upper = lower + (type == 'n' ? 2000 : 300);
    std::vector<uint64_t> range;
    for (uint64_t id = lower; id <= upper; ++id) range.push_back(id);
    cases.push_back({"<id-query type=\"" + xml_words.at(type) + "\" lower=\"" +
                         std::to_string(lower) + "\" upper=\"" + std::to_string(upper) + "\"/>",
                     type, range});
    // Further ids as ref_ attributes, and several clauses in one query.
    cases.push_back({"<id-query type=\"" + xml_words.at(type) + "\" ref=\"" +
                         std::to_string(ids[1]) + "\" ref_1=\"" + std::to_string(ids[2]) +
                         "\" ref_2=\"" + std::to_string(ids[9]) + "\"/>",
                     type, {ids[1], ids[2], ids[9]}});
    cases.push_back({word + "(id:" + join({ids[1], ids[2], ids[3]}) + ")(id:" +
                         join({ids[2], ids[3], ids[4]}) + ");",
                     type, {ids[2], ids[3]}});
  }
  for (const Case& c : cases) {
    const Selection expected = osmium_getid(c.type, c.ids);
    EXPECT_FALSE(expected.empty()) << c.request;
    EXPECT_EQ(execute(c.request), expected) << c.request;
  }
}

TEST_F(Monaco_Sets, mixed_type_clauses_select_each_listed_kind) {
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no osmium";
  const uint64_t node = elements['n'][100];
  const uint64_t way = elements['w'][100];
  const std::vector<uint64_t> ids = {node, way};
  const Selection expected =
      united(united(osmium_getid('n', ids), osmium_getid('w', ids)), osmium_getid('r', ids));
  EXPECT_EQ(execute("nwr(id:" + join(ids) + ");"), expected);
  EXPECT_EQ(execute("nw(id:" + join(ids) + ")[!no_such_key];"), expected);
}

TEST_F(Monaco_Sets, union_and_difference_follow_the_set_algebra) {
  const Selection amenity = tagged(R"(["n", [["key", "amenity", "", false]]])");
  const Selection named = tagged(R"(["n", [["key", "name", "", false]]])");
  const Selection routes = tagged(R"(["r", [["kv", "type", "route", false]]])");
  ASSERT_FALSE(amenity.empty());
  ASSERT_FALSE(named.empty());
  const std::vector<uint64_t> node_ids = sample('n', 40);
  const std::vector<uint64_t> rel_ids = sample('r', 30);
  Selection listed;
  for (uint64_t id : node_ids) listed.insert("n" + std::to_string(id));
  for (uint64_t id : rel_ids) listed.insert("r" + std::to_string(id));
  const std::string by_id = "node(id:" + join(node_ids) + "); rel(id:" + join(rel_ids) + ");";
  struct Case {
    std::string request;
    Selection expected;
  };
  const Case cases[] = {
      {"(node[amenity]; node[name];);", united(amenity, named)},
      {"(node[amenity]; " + by_id + " rel[type=route];);",
       united(united(amenity, listed), routes)},
      {"(node[name]; - node[amenity];);", without(named, amenity)},
      {"((" + by_id + "); - (node[amenity]; rel[type=route];););",
       without(listed, united(amenity, routes))},
      {"node[amenity]->.a; node[name]->.b; node.a.b;", common(amenity, named)},
      {"node[amenity]->.a; node.a[name];", common(amenity, named)},
      {"node[amenity]->.a; (.a; - node[name];)->.c; .c;", without(amenity, named)},
      {"(" + by_id + ")->.a; node[name]->.b; (.a; .b;);", united(listed, named)},
      {"(" + by_id + ")->.a; (.a; - node[name];);", without(listed, named)},
      // A query of one type keeps only that type of the named set.
      {"(" + by_id + ")->.a; rel.a;", without(listed, nodes_of(listed))},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.request), c.expected) << c.request;
}

TEST_F(Monaco_Sets, named_sets_flow_through_union_and_item) {
  const Selection amenity = tagged(R"(["n", [["key", "amenity", "", false]]])");
  const Selection named = tagged(R"(["n", [["key", "name", "", false]]])");
  const auto sets = execute(
      "node[amenity]->.a; (node[name]->.b; .a;)->.u; .b->.copy; (.a; - .b;)->.d; "
      "node[name]; (.a; - ._;)->.e;",
      {"a", "b", "u", "copy", "d", "e", "_"});
  EXPECT_EQ(sets.at("a"), amenity);
  EXPECT_EQ(sets.at("b"), named);  // written inside the union, visible after it
  EXPECT_EQ(sets.at("u"), united(amenity, named));
  EXPECT_EQ(sets.at("copy"), named);
  EXPECT_EQ(sets.at("d"), without(amenity, named));
  // ".a;" writes "_" inside the difference, so the second operand takes
  // away exactly what the first one gave; that "_" is visible afterwards.
  EXPECT_EQ(sets.at("e"), Selection{});
  EXPECT_EQ(sets.at("_"), amenity);
}

TEST_F(Monaco_Sets, foreach_visits_nodes_by_tile_then_ways_then_relations) {
  const Selection amenity = tagged(R"(["n", [["key", "amenity", "", false]]])");
  std::vector<std::pair<uint64_t, uint64_t>> by_tile;  // (tile, id)
  for (const std::string& id : amenity) {
    const uint64_t number = std::stoull(id.substr(1));
    by_tile.emplace_back(node_tiles.at(number), number);
  }
  std::sort(by_tile.begin(), by_tile.end());
  const uint64_t way = elements['w'][7];
  const uint64_t relation = elements['r'][7];
  Texts expected;
  for (const auto& entry : by_tile) expected.push_back("n" + std::to_string(entry.second));
  expected.push_back("w" + std::to_string(way));
  expected.push_back("r" + std::to_string(relation));

  Texts passes;
  const auto sets = execute(
      "(node[amenity]; way(" + std::to_string(way) + "); rel(" + std::to_string(relation) + "););",
      {"_", "e", "last"}, [&passes](Resource_Manager& rman, Statement::Factory& factory) {
        Statement* loop = factory.create_statement("foreach", 1, {{"into", "e"}});
        loop->add_statement(factory.adopt(std::make_unique<Scripted>(
                                "x", [&passes](Resource_Manager& rman, Scripted&) {
                                  for (const std::string& text : texts(rman.get_set("e")))
                                    passes.push_back(text);
                                })),
                            "");
        loop->add_statement(factory.create_statement("item", 1, {{"from", "e"}, {"into", "last"}}),
                            "");
        loop->execute(rman);
      });
  EXPECT_EQ(passes, expected);
  EXPECT_EQ(sets.at("_").size(), amenity.size() + 2);
  EXPECT_EQ(sets.at("e"), Selection{});
  // The body's last write survives the loop: the last pass was the relation.
  EXPECT_EQ(sets.at("last"), Selection{"r" + std::to_string(relation)});
}

TEST_F(Monaco_Sets, complete_gathers_what_its_id_queries_add) {
  const std::vector<uint64_t> ids = sample('n', 6);
  Selection expected;
  for (uint64_t id : ids) expected.insert("n" + std::to_string(id));
  const std::string request = "node(" + std::to_string(ids[0]) +
                              "); complete{(._; node(id:" + join(ids) + "););}";
  EXPECT_EQ(execute(request), expected);
}

TEST_F(Monaco_Sets, xml_print_of_a_request_selects_what_the_request_selects) {
  const std::vector<uint64_t> nodes = sample('n', 30);
  const std::vector<uint64_t> relations = sample('r', 10);
  const std::string by_id =
      "node(id:" + join(nodes) + "); rel(id:" + join(relations) + ");";
  const std::string requests[] = {
      "(" + by_id + " node[amenity];);",
      "(node[amenity]; - (" + by_id + "););",
      "(" + by_id + ")->.a; node.a[name];",
      "(" + by_id + ")->.a; foreach.a->.e{(.e; .acc;)->.acc;} .acc;",
      "node(" + std::to_string(nodes[0]) + "); complete(3){(._; node(id:" + join(nodes) + "););}",
  };
  for (const std::string& request : requests) {
    const std::string xml = front_end_print(request, parser_dump_xml);
    const Selection selected = execute(request);
    EXPECT_FALSE(selected.empty()) << request;
    EXPECT_EQ(execute(xml), selected) << xml;
  }
}

}  // namespace
