// Localize on small hand-made networks: the vertices, links and trigraphs
// that each must give, their ids from the request's counter, the chains of
// trigraphs, the box across the antimeridian, the attribute checks and the
// printed forms. Shapely checks that the links of each way cover exactly the
// way and that every link of a boxed request touches the box.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/query/command_output.h"
#include "tests/query/derived/derived_fixture.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/storage/temp_dir.h"

namespace {

using Texts = std::vector<std::string>;

std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// "id type k=v ... | lat lon, lat lon" with "null" for no positions.
std::string element_text(const Derived_Structure& element) {
  std::string result = std::to_string(element.id.value) + " " + element.name;
  for (const auto& [key, value] : element.tags) result += " " + key + "=" + value;
  result += " |";
  const Opaque_Geometry* geometry = element.geometry.get();
  if (geometry && geometry->get_line_geometry()) {
    bool first = true;
    for (const Point_Double& point : *geometry->get_line_geometry()) {
      result += std::string(first ? " " : ", ") + number(point.lat) + " " + number(point.lon);
      first = false;
    }
  } else if (geometry && geometry->has_center()) {
    result += " " + number(geometry->center_lat()) + " " + number(geometry->center_lon());
  } else {
    result += " null";
  }
  return result;
}

class Localize : public Derived_Database_Test {
 protected:
  static void SetUpTestSuite() {
    database = new Built_Database;
    database->build_from_file(std::string(TESSEL_SOURCE_DIR) + "/tests/query/localize/network.osm");
  }

  Texts localized(const std::string& request) {
    Texts result;
    errors = Recording_Error_Output();
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    if (!parse_and_validate(factory, settings, request, &errors, parser_execute)) {
      for (const std::string& error : all_errors()) result.push_back("error " + error);
      return result;
    }
    Resource_Manager rman(*database->transaction, &settings, nullptr, &errors);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    const Set* set = rman.get_set("_");
    if (!set) return {"no set"};
    for (const auto& [index, elements] : set->deriveds)
      for (const Derived_Structure& element : elements) result.push_back(element_text(element));
    return result;
  }
};

struct Localize_Case {
  std::string request;
  Texts expected;
};

TEST_F(Localize, gives_the_vertices_links_and_trigraphs_of_each_network) {
  const Localize_Case cases[] = {
      // Crossing ways are cut at the shared node; untagged nodes make no
      // vertex in mode l.
      // Ways come in index order: way 11 lies in the lower index.
      {"(way(10); way(11);); local;",
       {"1 link highway=b | -1 1, 0 1", "2 link highway=b | 0 1, 1 1",
        "3 link highway=a | 0 0, 0 1", "4 link highway=a | 0 1, 0 2"}},
      // A closed way without other vertices is one link.
      {"way(20); local;", {"1 link area=yes | 10 0, 10 1, 11 1, 10 0"}},
      // Two ways from the same node to the same node are ranked by way id.
      {"(way(30); way(31);); local llb;",
       {"1 link _local_id=1 _way_ref=30 highway=c | 20 0, 20 1",
        "2 link _local_id=2 _way_ref=31 highway=d | 20 0, 20 1"}},
      // Way 31 is gathered as a user of the same nodes, so it still counts.
      {"way(30); local;", {"1 link _local_id=1 highway=c | 20 0, 20 1"}},
      // A tagged node of the input cuts the way through it.
      {"(node(12); way(40);); local llb;",
       {"1 vertex _node_ref=12 amenity=bench | 30 1",
        "2 link _way_ref=40 highway=e | 30 0, 30 1",
        "3 link _way_ref=40 highway=e | 30 1, 30 2"}},
      {"way(40); local;", {"1 link highway=e | 30 0, 30 1, 30 2"}},
      // A way of one node is a link of two equal points; a way of none is a
      // link without geometry in modes ll and llb only.
      {"(way(50); way(51);); local;", {"1 link barrier=f | 40 0, 40 0"}},
      {"(way(50); way(51);); local ll;",
       {"1 link barrier=f | 40 0, 40 0", "2 link barrier=g | null"}},
      // Nodes at one position are told apart by local ids.
      {"(node(22); node(23); way(90);); local llb;",
       {"1 vertex _local_id=1 _node_ref=22 | 80 0", "2 vertex _local_id=2 _node_ref=23 | 80 0",
        "3 link _local_from=1 _way_ref=90 | 80 0, 80 1"}},
      // The box crosses the antimeridian: the way across it stays, the
      // other one is outside.
      {"(way(80); way(81);); local(59,179,61,-179);", {"1 link highway=h | 60 179.5, 60 -179.5"}},
      {"(way(80); way(81);); local(69.5,0.5,70.5,0.6);", {"1 link highway=i | 70 0, 70 1"}},
      // Way 70 runs towards the end of way 71, which is then walked
      // backwards; the node member keeps the chain, the relation member
      // joins it in mode ll and breaks it in mode l.
      {"rel(60); local ll;",
       {"1 trigraph __x=y route=bus _next=2 | 50 0, 50 1",
        "2 trigraph __x=y _previous=1 route=bus _next=3 | 50 1, 50 2",
        "3 trigraph __x=y _previous=2 route=bus _next=4 | 40 0",
        "4 trigraph __x=y _previous=3 route=bus | null"}},
      {"rel(60); local;",
       {"1 trigraph __x=y route=bus _next=2 | 50 0, 50 1",
        "2 trigraph __x=y _previous=1 route=bus _next=3 | 50 1, 50 2",
        "3 trigraph __x=y _previous=2 route=bus | 40 0"}},
      {"rel(60); local llb;",
       {"1 trigraph __x=y _child_way_ref=70 _relation_ref=60 route=bus _next=2 | 50 0, 50 1",
        "2 trigraph __x=y _child_way_ref=71 _previous=1 _relation_ref=60 route=bus _next=3 | "
        "50 1, 50 2",
        "3 trigraph __x=y _child_node_ref=14 _previous=2 _relation_ref=60 route=bus _next=4 | "
        "40 0",
        "4 trigraph __x=y _child_relation_ref=61 _previous=3 _relation_ref=60 route=bus | null"}},
      // An untagged way, an untagged node: nothing in mode l.
      {"(way(70); node(15);); local;", {}},
      {".nothing local;", {}},
  };
  for (const Localize_Case& c : cases) EXPECT_EQ(localized(c.request), c.expected) << c.request;
}

// "way id<TAB>points" for every link of the request, which must run in
// mode llb so that links name their way.
std::string link_lines(const Texts& elements) {
  std::string result;
  for (const std::string& text : elements) {
    const size_t ref = text.find("_way_ref=");
    const size_t bar = text.find(" | ");
    if (text.find(" link ") == std::string::npos || ref == std::string::npos) continue;
    result += text.substr(ref + 9, text.find(' ', ref) - ref - 9) + "\t" + text.substr(bar + 3) +
              "\n";
  }
  return result;
}

std::string shapely_verdict(const std::string& arguments, const std::string& input) {
  Temp_Dir dir;
  const std::string file = dir.file("links.txt");
  std::ofstream(file) << input;
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " +
                              CHECK_LOCALIZED_GEOMETRY + " " + TESSEL_SOURCE_DIR +
                              "/tests/query/localize/network.osm " + arguments + " < " + file;
  return command_output(command);
}

TEST_F(Localize, links_cover_their_ways_and_touch_the_box_as_shapely_sees_it) {
  const Texts whole = localized(
      "(way(10); way(11); way(20); way(30); way(31); way(40); node(12); way(80); way(90););"
      "local llb;");
  EXPECT_EQ(shapely_verdict("", link_lines(whole)), "ok\n");
  const struct {
    const char* box;
    const char* request_box;
  } boxes[] = {{"59 179 61 -179", "(59,179,61,-179)"},
               {"-0.5 0.5 0.5 1.5", "(-0.5,0.5,0.5,1.5)"},
               {"69 0.2 71 0.4", "(69,0.2,71,0.4)"}};
  for (const auto& b : boxes) {
    const Texts boxed = localized("(way(10); way(11); way(80); way(81);); local llb" +
                                  std::string(b.request_box) + ";");
    EXPECT_EQ(shapely_verdict(b.box, "ways\t10 11 80 81\n" + link_lines(boxed)), "ok\n")
        << b.box;
  }
}

TEST_F(Localize, attributes_are_checked_and_every_failed_box_test_is_reported) {
  const std::string latitude =
      "1: For the attribute \"%\" of the element \"localize\" the only allowed values are floats "
      "between -90.0 and 90.0.";
  const std::string longitude =
      "1: For the attribute \"%\" of the element \"localize\" the only allowed values are floats "
      "between -180.0 and 180.0.";
  auto message = [](std::string text, const char* attribute) {
    return text.replace(text.find('%'), 1, attribute);
  };
  const std::string south_above_north =
      "1: The value of attribute \"n\" of the element \"localize\" must always be greater or "
      "equal than the value of attribute \"s\".";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"<localize/>", {}},
      {"<localize type=\"llb\"/>", {}},
      {"<localize type=\"L\"/>",
       {"1: Localize must have one of the values \"l\", \"ll\", or \"llb\". \"l\" is the "
        "default value."}},
      {"<localize type=\"lll\"/>",
       {"1: Localize must have one of the values \"l\", \"ll\", or \"llb\". \"l\" is the "
        "default value."}},
      {"<localize s=\"10\"/>",
       {message(latitude, "n"), south_above_north, message(longitude, "w"),
        message(longitude, "e")}},
      {"<localize s=\"52\" n=\"51\" w=\"7\" e=\"8\"/>", {south_above_north}},
      {"<localize s=\"0\" n=\"1\" w=\"170\" e=\"-170\"/>", {}},
      {"<localize s=\"abc\" n=\"1\" w=\"0\" e=\"1\"/>", {}},
      {"<localize s=\"-91\" n=\"1\" w=\"0\" e=\"181\"/>",
       {message(latitude, "s"), message(longitude, "e")}},
      {"<localize ref=\"1\"/>", {"1: Unknown attribute \"ref\" in element \"localize\"."}},
  };
  for (const auto& [request, expected] : cases)
    EXPECT_EQ(statement_prints(request).errors, expected) << request;
}

TEST_F(Localize, prints_back_in_every_notation) {
  const std::pair<std::string, std::string> cases[] = {
      {"local;", "local;"},
      {".a local ll(51,7,52,8)->.b;", ".a local ll(51.000000,7.000000,52.000000,8.000000)->.b;"},
      {"local llb(-1.5,170,1,-170.25);", "local llb(-1.500000,170.000000,1.000000,-170.250000);"},
      {"local l->.x;", "local->.x;"},
  };
  for (const auto& [request, compact] : cases) {
    SCOPED_TRACE(request);
    const Prints original = statement_prints(as_xml_element(request));
    ASSERT_EQ(original.errors, std::vector<std::string>{});
    EXPECT_EQ(original.compact, compact);
    EXPECT_EQ(original.pretty, compact);
    expect_prints_read_back(original);
  }
  EXPECT_EQ(statement_prints("<localize from=\"a\" into=\"b\" type=\"ll\" s=\"51\" w=\"7\" "
                             "n=\"52\" e=\"8\"/>").xml,
            "<localize from=\"a\" s=\"51.000000\" w=\"7.000000\" n=\"52.000000\" "
            "e=\"8.000000\" into=\"b\" type=\"ll\"/>\n");
}

}  // namespace
