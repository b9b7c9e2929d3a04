// On a real extract: id queries select what osmium's getid selects; union,
// difference and set names combine tag and id queries like the set algebra
// on pyosmium's selections; foreach visits elements in storage order; for
// groups like pyosmium's grouping by a tag value; if runs the right branch;
// filter clauses keep what pyosmium's tag values say; complete reaches the
// closure osmium's getid adds.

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
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/query/sets/stand_in_evaluators.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using namespace tessel::db_builder;

// The PBF extract read by the reference tools, osmium and the pyosmium scripts; the queries
// themselves run on the fixture's database transaction.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// Ids as type letter and number: "n123", "w45", "r6".
using Selection = std::set<std::string>;

// Turns a set into sorted unique texts so comparisons ignore storage order; attic entries keep
// their own texts.
Selection selection_of(const Set* set) {
  Selection result;
  for (const std::string& text : texts(set)) result.insert(text);
  return result;
}

// The std::set algorithms need sorted input, which std::set gives; the order is by string, so
// "n10" comes before "n9", the same on both sides of every comparison.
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
  // Node entries are the texts starting with "n".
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

// Comma-separated without spaces, so ids 3 and 17 give "3,17", the form the compact id list takes.
std::string join(const std::vector<uint64_t>& ids) {
  std::string result;
  for (uint64_t id : ids) result += (result.empty() ? "" : ",") + std::to_string(id);
  return result;
}

// Records each pass of the loop it stands in as "value:" and the elements
// bound to the set it names: <test-record from="g"/>.
Texts recorded_passes;

// Test statement the factory makes under "test-record", so XML requests can put it in a loop body;
// each execution appends one line to recorded_passes.
class Recording_Statement : public Unprinted<Statement> {
 public:
  // The set name comes from the "from" attribute and defaults to "_".
  Recording_Statement(int line, const Attributes& attributes, Parsed_Query&)
      : Unprinted(line), name(attributes.count("from") ? attributes.at("from") : "_") {}
  std::string get_name() const override { return "test-record"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager& rman) override {
    const std::string* value = rman.get_value(name, "val");
    std::string pass = (value ? *value : "<none>") + ":";
    for (const std::string& text : texts(rman.get_set(name))) pass += " " + text;
    // The record goes to a global because the statement is built by the factory inside
    // parse_and_validate, where the test cannot reach it.
    recorded_passes.push_back(pass);
  }

 private:
  std::string name;
};
// Constructed at static initialization, so the factory knows "test-record" for every request this
// program parses.
Generic_Statement_Maker<Recording_Statement> recording_maker("test-record");

class Monaco_Sets : public Monaco_Database_Test {
 protected:
  // Runs the listing script once per suite; each line holds a type letter, an id and, for nodes, a
  // tile, and fills elements and node_tiles.
  static void SetUpTestSuite() {
    Monaco_Database_Test::SetUpTestSuite();
    // Without a database directory the base setup built nothing; the listing is skipped and SetUp
    // then skips each test.
    if (!dir) return;
    const std::string listing =
        command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                                    "/tests/query/sets/list_elements.py " + kExtract);
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      char type;
      uint64_t id, tile = 0;
      // A line without a tile leaves tile at 0, and tiles are stored only for nodes.
      fields >> type >> id >> tile;
      elements[type].push_back(id);
      if (type == 'n') node_tiles[id] = tile;
    }
    // Sorted ascending so sample picks ids in order and back() gives the largest listed id.
    for (auto& entry : elements) std::sort(entry.second.begin(), entry.second.end());
  }
  void SetUp() override {
    Monaco_Database_Test::SetUp();
    if (IsSkipped()) return;
    // The tests index the listing up to relation 7 and node 100; a failed or short listing stops
    // here instead of indexing past the end later.
    ASSERT_GE(elements['r'].size(), 20u) << "pyosmium listing failed";
  }

  // Every `count`-th id of a type, starting at the `offset`-th.
  static std::vector<uint64_t> sample(char type, size_t count, size_t offset = 0) {
    const std::vector<uint64_t>& all = elements[type];
    std::vector<uint64_t> result;
    // For 1200 ids and count 12 the step is 100, so offset 3 picks 3, 103, and so on up to 1103;
    // with fewer ids than count the step is 1 and every id from the offset on is taken.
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
    // Each run builds its own recorder, scope, settings and factory; the parsed statements live in
    // the statement stack of this scope.
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << request;
    EXPECT_EQ(errors.static_errors, std::vector<std::string>{}) << request;
    std::map<std::string, Selection> result;
    // A request that produced no statements returns an empty map.
    if (get_statement_stack().empty()) return result;
    // One Resource_Manager runs all top-level statements in order and then the callback, so the
    // callback sees the sets the request wrote, and the runtime errors checked afterwards include
    // its own.
    Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    if (after) after(rman, factory);
    EXPECT_EQ(errors.runtime_errors, std::vector<std::string>{}) << request;
    // Named sets are read only after the request and the callback have both run.
    for (const std::string& name : names) result[name] = selection_of(rman.get_set(name));
    return result;
  }
  Selection execute(const std::string& request) { return execute(request, {"_"})["_"]; }

  // What osmium getid selects for these ids of one type, with everything
  // they reference when `referenced` is set.
  static Selection osmium_getid(char type, const std::vector<uint64_t>& ids,
                                bool referenced = false) {
    // Writes the ids as "n123" lines, runs osmium getid into OPL with stderr discarded and keeps
    // the first field of each output line, which has the same "n123" form as the set texts;
    // referenced adds -r so referenced objects are included.
    Temp_Dir temp;
    const std::string id_file = temp.file("ids.txt");
    {
      std::ofstream out(id_file);
      for (uint64_t id : ids) out << type << id << "\n";
    }
    const std::string out_file = temp.file("found.opl");
    // getid exits with 1 when some ids are missing: read what it wrote.
    command_output(std::string("osmium getid ") + (referenced ? "-r " : "") +
                   "-f opl --overwrite -o " +
        out_file + " -i " + id_file + " " + kExtract +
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
    // The reference is one JSON line of a type letter and tag filters; the script prints a case
    // number, a type letter and an id for each selected element.
    const std::string cases_file = temp.file("case.jsonl");
    std::ofstream(cases_file) << reference << "\n";
    const std::string output =
        command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
            "/tests/query/tags/select_by_tags.py " + kExtract + " " + cases_file);
    // A reply starting with "failed" marks a script error; rfind from position 0 checks only the
    // prefix.
    EXPECT_EQ(output.rfind("failed", 0), std::string::npos) << output;
    Selection result;
    std::istringstream lines(output);
    // The case number is read and discarded; type and id become texts of the "n123" form.
    size_t number;
    char type;
    uint64_t id;
    while (lines >> number >> type >> id) result.insert(std::string(1, type) + std::to_string(id));
    return result;
  }

  // The nodes that have `select_key`, grouped by their value of
  // `group_key` as pyosmium reads them, groups in byte order, each with its
  // nodes in storage order.
  struct Group {
    std::string value;
    Texts nodes;
  };
  // Each output line holds a hex-encoded value, or "-" for no value, followed by node ids; hex
  // keeps values with spaces or bytes beyond ASCII in one field.
  static std::vector<Group> grouped(const std::string& select_key, const std::string& group_key) {
    const std::string output =
        command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
            "/tests/query/sets/group_by_tag.py " + kExtract + " " + select_key + " " + group_key);
    std::vector<Group> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string hex, id;
      fields >> hex;
      Group group;
      // Two hex digits make one byte, so "4142" gives "AB"; "-" leaves the value empty, and a
      // trailing odd digit is ignored.
      for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        group.value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      while (fields >> id) group.nodes.push_back("n" + id);
      result.push_back(group);
    }
    return result;
  }

  // Each group as a pass of the recording statement prints it.
  static Texts as_passes(const std::vector<Group>& groups) {
    // Formats each group like a Recording_Statement pass, "value: n1 n2", so an empty value gives
    // a pass starting with ": ".
    Texts result;
    for (const Group& group : groups) {
      std::string pass = group.value + ":";
      for (const std::string& node : group.nodes) pass += " " + node;
      result.push_back(pass);
    }
    return result;
  }

  // The nodes of the groups whose value passes `keep`.
  static Selection group_members(const std::vector<Group>& groups,
                                 const std::function<bool(const std::string&)>& keep) {
    Selection result;
    // Gathers the nodes of every group whose value passes keep; an empty value can be kept too.
    for (const Group& group : groups)
      if (keep(group.value)) result.insert(group.nodes.begin(), group.nodes.end());
    return result;
  }

  // Ids per type letter from the listing, sorted ascending.
  static std::map<char, std::vector<uint64_t>> elements;
  // Tile of each listed node, used to predict the order in which foreach visits nodes.
  static std::map<uint64_t, uint64_t> node_tiles;
};

std::map<char, std::vector<uint64_t>> Monaco_Sets::elements;
std::map<uint64_t, uint64_t> Monaco_Sets::node_tiles;

TEST_F(Monaco_Sets, id_queries_select_what_osmium_getid_selects) {
  // The getid comparisons are skipped when osmium is not on the path.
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
    // Twelve ids from offset 3; the cases index up to the tenth of them.
    const std::vector<uint64_t> ids = sample(type, 12, 3);
    const uint64_t single = ids[5];
    cases.push_back({word + "(" + std::to_string(single) + ");", type, {single}});
    cases.push_back({word + "(id:" + join(ids) + ");", type, ids});
    // Ids stored nowhere, around and beyond the listed ones.
    const uint64_t last = elements[type].back();
    // ids[0] + 1 may or may not be stored, while last + 1 and last + 1000 lie beyond the largest
    // listed id; both getid and the query skip ids that are not stored.
    const std::vector<uint64_t> with_missing = {ids[0], ids[0] + 1, last, last + 1, last + 1000};
    cases.push_back({word + "(id:" + join(with_missing) + ");", type, with_missing});
    // A range over a dense stretch of ids.
    const uint64_t lower = ids[8];
    // Node ranges span 2001 ids and the others 301, well within the 1000000 limit; the list names
    // every id in range and getid returns only those stored.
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
    // Two clauses intersect: the first, second and third sampled ids against the second to fourth
    // leave ids[2] and ids[3].
    cases.push_back({word + "(id:" + join({ids[1], ids[2], ids[3]}) + ")(id:" +
                         join({ids[2], ids[3], ids[4]}) + ");",
                     type, {ids[2], ids[3]}});
  }
  for (const Case& c : cases) {
    const Selection expected = osmium_getid(c.type, c.ids);
    // A non-empty reference keeps the comparison from passing when both sides select nothing, as
    // when getid fails.
    EXPECT_FALSE(expected.empty()) << c.request;
    EXPECT_EQ(execute(c.request), expected) << c.request;
  }
}

TEST_F(Monaco_Sets, mixed_type_clauses_select_each_listed_kind) {
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no osmium";
  // A node id and a way id share one list, and the expectation asks getid for both numbers under
  // every type, so an element of another kind with one of these numbers is expected too.
  const uint64_t node = elements['n'][100];
  const uint64_t way = elements['w'][100];
  const std::vector<uint64_t> ids = {node, way};
  const Selection expected =
      united(united(osmium_getid('n', ids), osmium_getid('w', ids)), osmium_getid('r', ids));
  EXPECT_EQ(execute("nwr(id:" + join(ids) + ");"), expected);
  EXPECT_EQ(execute("nw(id:" + join(ids) + ")[!no_such_key];"), expected);
}

TEST_F(Monaco_Sets, union_and_difference_follow_the_set_algebra) {
  // Each reference gives select_by_tags.py a type letter and a list of tag filters: a key filter
  // here, a key-value filter for routes.
  const Selection amenity = tagged(R"(["n", [["key", "amenity", "", false]]])");
  const Selection named = tagged(R"(["n", [["key", "name", "", false]]])");
  const Selection routes = tagged(R"(["r", [["kv", "type", "route", false]]])");
  ASSERT_FALSE(amenity.empty());
  ASSERT_FALSE(named.empty());
  const std::vector<uint64_t> node_ids = sample('n', 40);
  const std::vector<uint64_t> rel_ids = sample('r', 30);
  // listed holds the sampled nodes and relations as texts, the selection by_id makes.
  Selection listed;
  for (uint64_t id : node_ids) listed.insert("n" + std::to_string(id));
  for (uint64_t id : rel_ids) listed.insert("r" + std::to_string(id));
  const std::string by_id = "node(id:" + join(node_ids) + "); rel(id:" + join(rel_ids) + ");";
  struct Case {
    std::string request;
    Selection expected;
  };
  // ".a.b" keeps elements found in both named sets, so it matches the intersection, as does ".a"
  // joined with a tag clause.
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
  // Sets are written inside a union and a difference and read back only after the whole request
  // has run.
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
  // Sorting the pairs orders nodes by tile first and by id within a tile.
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
        // The foreach is built in the callback, after the union has filled "_", and runs on the
        // same runtime.
        Statement* loop = factory.create_statement("foreach", 1, {{"into", "e"}});
        // The scripted body records the element bound to e on each pass, and the item after it
        // copies e into last.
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
  // The loop leaves "_" as the union made it, the amenity nodes plus the way and the relation, and
  // e ends empty.
  EXPECT_EQ(sets.at("_").size(), amenity.size() + 2);
  EXPECT_EQ(sets.at("e"), Selection{});
  // The body's last write survives the loop: the last pass was the relation.
  EXPECT_EQ(sets.at("last"), Selection{"r" + std::to_string(relation)});
}

TEST_F(Monaco_Sets, complete_gathers_what_its_id_queries_add) {
  const std::vector<uint64_t> ids = sample('n', 6);
  Selection expected;
  for (uint64_t id : ids) expected.insert("n" + std::to_string(id));
  // Starts from the first node and unions in all six sampled nodes; the expected result is exactly
  // those six.
  const std::string request = "node(" + std::to_string(ids[0]) +
                              "); complete{(._; node(id:" + join(ids) + "););}";
  EXPECT_EQ(execute(request), expected);
}

TEST_F(Monaco_Sets, xml_print_of_a_request_selects_what_the_request_selects) {
  const std::vector<uint64_t> nodes = sample('n', 30);
  const std::vector<uint64_t> relations = sample('r', 10);
  const std::string by_id =
      "node(id:" + join(nodes) + "); rel(id:" + join(relations) + ");";
  // The requests mix union, difference, a named-set filter, foreach with an accumulating set and
  // complete with an argument; each runs once as written and once from its XML print.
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
    // The non-empty check keeps the comparison from passing on two empty selections.
    EXPECT_FALSE(selected.empty()) << request;
    EXPECT_EQ(execute(xml), selected) << xml;
  }
}

TEST_F(Monaco_Sets, for_groups_by_a_tag_value_in_byte_order_like_pyosmium) {
  struct Case {
    const char* what;
    std::string request;  // compact, run through its XML print
    std::string xml;      // or XML
    Texts expected;
  };
  const Case cases[] = {
      // Few groups; numbers as texts: "10", "100", "15", "2", ...
      {"capacity", "node[amenity];for(t[\"capacity\"]){}", "",
       as_passes(grouped("amenity", "capacity"))},
      {"the same in XML", "",
       "<osm-script><query type=\"node\"><has-kv k=\"amenity\"/></query>"
       "<for into=\"g\"><test-tag k=\"capacity\"/><test-record from=\"g\"/></for></osm-script>",
       as_passes(grouped("amenity", "capacity"))},
      // Many groups, names beyond ASCII among them.
      {"amenity of named nodes", "node[name]->.n;for.n->.g(t[\"amenity\"]){}", "",
       as_passes(grouped("name", "amenity"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must form at least five groups.
    ASSERT_GE(c.expected.size(), 5u);
    EXPECT_EQ(c.expected.front().substr(0, 2), ": ");  // the empty value runs first
    std::string xml = c.xml;
    // A compact request cannot name test-record, so its XML print gets one inserted before the
    // closing for tag, reading "g" when the print has into="g" and "_" otherwise.
    if (xml.empty()) {
      xml = front_end_print(c.request, parser_dump_xml);
      const size_t end = xml.rfind("</for>");
      ASSERT_NE(end, std::string::npos) << xml;
      const std::string name = xml.find("into=\"g\"") == std::string::npos ? "_" : "g";
      xml.insert(end, "<test-record from=\"" + name + "\"/>");
    }
    // recorded_passes is global, so it is cleared before each run.
    recorded_passes.clear();
    execute(xml);
    EXPECT_EQ(recorded_passes, c.expected);
  }
}

TEST_F(Monaco_Sets, for_leaves_the_last_group_in_what_its_body_writes) {
  // Groups come in byte order, so the last group holds the greatest capacity value by bytes.
  const std::vector<Group> groups = grouped("amenity", "capacity");
  const std::string last = groups.back().value;
  const Selection expected =
      group_members(groups, [&last](const std::string& value) { return value == last; });
  const std::string requests[] = {
      "node[amenity];for->.g(t[\"capacity\"]){.g->.last;}",
      "<osm-script><query type=\"node\"><has-kv k=\"amenity\"/></query>"
      "<for into=\"g\"><test-tag k=\"capacity\"/><item from=\"g\" into=\"last\"/></for>"
      "</osm-script>",
  };
  for (const std::string& request : requests) {
    // The body copies g into last on each pass, so last keeps the final group's nodes; g is empty
    // after the loop and "_" still holds the amenity nodes.
    const auto sets = execute(request, {"last", "g", "_"});
    EXPECT_EQ(sets.at("last"), expected) << request;
    EXPECT_EQ(sets.at("g"), Selection{}) << request;
    EXPECT_FALSE(sets.at("_").empty()) << request;
  }
}

TEST_F(Monaco_Sets, if_runs_the_branch_its_condition_chooses) {
  const Selection cafes = tagged(R"(["n", [["kv", "amenity", "cafe", false]]])");
  const Selection bars = tagged(R"(["n", [["kv", "amenity", "bar", false]]])");
  ASSERT_FALSE(cafes.empty());
  ASSERT_FALSE(bars.empty());
  struct Case {
    std::string request;
    Selection expected;
  };
  const std::string cafe_query = "<query type=\"node\"><has-kv k=\"amenity\" v=\"cafe\"/></query>";
  const std::string bar_query = "<query type=\"node\"><has-kv k=\"amenity\" v=\"bar\"/></query>";
  // With 2 > 10 false the else-branch runs; without an else-branch, or with an empty one, "_"
  // keeps the set written before the if. The XML cases use an evaluator and a plain literal as
  // conditions.
  const Case cases[] = {
      {"if(2>10){node[amenity=cafe];}else{node[amenity=bar];}", bars},
      {"if(2<10){node[amenity=cafe];}else{node[amenity=bar];}", cafes},
      // No else-branch: the set before the statement stays.
      {"node[amenity=bar];if(\"\"){node[amenity=cafe];}", bars},
      {"node[amenity=bar];if(\"0x0\"){node[amenity=cafe];}else{}", bars},
      {"<osm-script><if><eval-greater><test-literal v=\"2\"/><test-literal v=\"10\"/>"
       "</eval-greater>" + cafe_query + "<else/>" + bar_query + "</if></osm-script>",
       bars},
      {"<osm-script><if><test-literal v=\"1\"/>" + cafe_query + "<else/>" + bar_query +
           "</if></osm-script>",
       cafes},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.request), c.expected) << c.request;
}

TEST_F(Monaco_Sets, filter_keeps_the_elements_whose_tag_values_pass) {
  const std::vector<Group> cuisine = grouped("amenity", "cuisine");
  const std::vector<Group> wheelchair = grouped("amenity", "wheelchair");
  const std::vector<Group> capacity = grouped("amenity", "capacity");
  // A group with a non-empty value counts as carrying the tag.
  const auto any = [](const std::string& value) { return !value.empty(); };
  const Selection pizza =
      group_members(cuisine, [](const std::string& value) { return value == "pizza"; });
  const Selection accessible = group_members(wheelchair, any);
  // stod reads the capacity text as a number; the emptiness check runs first, so only groups with
  // a value are parsed.
  const Selection large = group_members(capacity, [](const std::string& value) {
    return !value.empty() && std::stod(value) >= 10;
  });
  ASSERT_FALSE(pizza.empty());
  ASSERT_FALSE(large.empty());
  struct Case {
    std::string request;
    Selection expected;
  };
  // Each compact or XML filter must select exactly the nodes that pyosmium's grouping predicts.
  const Case cases[] = {
      {"node[amenity](if:t[\"cuisine\"]==\"pizza\");", pizza},
      {"node[amenity](if:is_tag(\"wheelchair\"));", accessible},
      {"node[amenity](if:t[\"cuisine\"]==\"pizza\"||is_tag(\"wheelchair\"));",
       united(pizza, accessible)},
      {"node[amenity](if:!is_tag(\"capacity\"));",
       group_members(capacity, [](const std::string& value) { return value.empty(); })},
      {"node[amenity](if:number(t[\"capacity\"])>=10);", large},
      // The conditional binds more loosely than "if:".
      {"node[amenity](if:is_tag(\"capacity\")?number(t[\"capacity\"])>=10:0);", large},
      {"<osm-script><query type=\"node\"><has-kv k=\"amenity\"/><filter><eval-greater-equal>"
       "<eval-number><test-tag k=\"capacity\"/></eval-number><test-literal v=\"10\"/>"
       "</eval-greater-equal></filter></query></osm-script>",
       large},
      // Filters of several clauses all apply, whatever their order.
      {"node(if:is_tag(\"wheelchair\"))[amenity](if:t[\"cuisine\"]==\"pizza\");",
       common(pizza, accessible)},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.request), c.expected) << c.request;
}

TEST_F(Monaco_Sets, a_query_of_filter_clauses_alone_is_too_weak_to_run) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  // Parsing succeeds; the query of filter clauses alone is refused only when it runs, with a
  // runtime error.
  ASSERT_TRUE(parse_and_validate(factory, settings, "node(if:1);", &errors, parser_execute));
  Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
  for (Statement* statement : get_statement_stack()) statement->execute(rman);
  EXPECT_EQ(errors.runtime_errors,
            std::vector<std::string>{"Filters too weak in query statement: specify in addition a "
                                     "bbox, a tag filter, or similar."});
}

TEST_F(Monaco_Sets, complete_over_members_and_subrelations_reaches_osmiums_closure) {
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no osmium";
  // Relations with relations among their members: a boundary, a super
  // route, a network.
  for (uint64_t relation : {7385ull, 285633ull, 1732453ull}) {
    // getid with -r gives the relation together with everything it references; more than three
    // elements shows that members were followed.
    const Selection expected = osmium_getid('r', {relation}, true);
    ASSERT_GT(expected.size(), 3u) << relation;
    const std::string id = std::to_string(relation);
    // Inside complete the first union adds relations found through rel(r) and the second adds what
    // > yields; the result is expected to equal osmium's closure.
    EXPECT_EQ(execute("rel(" + id + ");complete{(._;rel(r););(._;>;);}"), expected) << relation;
  }
}

}  // namespace
