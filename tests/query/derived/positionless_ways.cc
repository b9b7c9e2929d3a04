// Ways without a known position (no nodes at all, or only nodes missing from
// the file) have no centre and no bounds: lat() and lon() answer "NaN", the
// functions that take a centre get none, and the printers show no position,
// while a way with its nodes keeps the centre of its bounding box.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/recording_error_output.h"

namespace {

// Way 1 has no nodes, way 2 only nodes missing from the file, way 3 runs
// from (10, 20) to (11, 21): its box centre is (10.5, 20.5).
const char kWays[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
 <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="20"/>
 <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="11" lon="21"/>
 <way id="1" version="1" timestamp="2020-01-01T00:00:00Z"></way>
 <way id="2" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="98"/><nd ref="99"/></way>
 <way id="3" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="1"/><nd ref="2"/></way>
</osm>
)";

struct Ways_Database : Built_Database {
  Ways_Database() {
    const std::string file = dir.file("ways.osm");
    std::ofstream(file) << kWays;
    build_from_file(file);
  }

  // What the request prints; every error, one per line, goes to errors_text.
  std::string run(const std::string& request, std::string& errors_text) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    testing::internal::CaptureStdout();
    parse_and_validate(factory, settings, request, &errors, parser_execute);
    if (get_statement_stack().size() == 1 && errors.parse_errors.empty() &&
        errors.static_errors.empty()) {
      Resource_Manager runtime(*transaction, &settings, nullptr, &errors);
      get_statement_stack().front()->execute(runtime);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    for (const auto* list : {&errors.parse_errors, &errors.static_errors, &errors.runtime_errors})
      for (const std::string& e : *list) errors_text += e + "\n";
    return printed;
  }
};

// The printed text from the first element on; the header carries dates.
std::string elements_of(const std::string& printed, const std::string& first) {
  const size_t start = printed.find(first);
  return start == std::string::npos ? printed : printed.substr(start);
}

TEST(Positionless_Ways, have_no_centre_in_functions_or_printers) {
  Ways_Database db;
  struct Case {
    const char* what;
    const char* request;
    const char* first;  // where the compared text starts
    const char* expected;
  };
  const Case cases[] = {
      {"lat() and lon()",
       "[out:csv(::id,a,b)];way(id:1,2,3);convert x ::id=id(),a=lat(),b=lon();out;", "1\t",
       "1\tNaN\tNaN\n2\tNaN\tNaN\n3\t10.5000000\t20.5000000\n"},
      {"pt(lat(), lon())",
       "[out:csv(::id,::lat,::lon)];way(id:1,2,3);convert p ::id=id(),::geom=pt(lat(),lon());"
       "out center;",
       "1\t", "1\t\t\n2\t\t\n3\t10.5000000\t20.5000000\n"},
      {"center(geom())",
       "[out:csv(::id,::lat,::lon)];way(id:1,2,3);convert c ::id=id(),::geom=center(geom());"
       "out center;",
       "1\t", "1\t\t\n2\t\t\n3\t10.5000000\t20.5000000\n"},
      {"lstr(geom()), a line through the centres it has",
       "[out:csv(::id,::lat,::lon)];way(id:1,2,3);convert l ::id=id(),::geom=lstr(geom());"
       "out center;",
       "1\t", "1\t\t\n2\t\t\n3\t10.5000000\t20.5000000\n"},
      {"poly(geom()), a polygon without rings",
       "[out:csv(::id,::lat,::lon)];way(id:1,2);convert p ::id=id(),::geom=poly(geom());"
       "out center;",
       "1\t", "1\t\t\n2\t\t\n"},
      {"the way's own geometry, as a derived element's box",
       "[out:csv(::id,::lat,::lon)];way(id:1,2,3);convert g ::id=id(),::geom=geom();out bb;",
       "1\t", "1\t\t\n2\t\t\n3\t10.5000000\t20.5000000\n"},
      {"out center, out bb and out geom print no position",
       "way(id:1,2,3);out center;out bb;out geom;", "  <way id=\"1\"",
       "  <way id=\"1\"/>\n"
       "  <way id=\"2\">\n    <nd ref=\"98\"/>\n    <nd ref=\"99\"/>\n  </way>\n"
       "  <way id=\"3\">\n    <center lat=\"10.5000000\" lon=\"20.5000000\"/>\n"
       "    <nd ref=\"1\"/>\n    <nd ref=\"2\"/>\n  </way>\n"
       "  <way id=\"1\"/>\n"
       "  <way id=\"2\">\n    <nd ref=\"98\"/>\n    <nd ref=\"99\"/>\n  </way>\n"
       "  <way id=\"3\">\n    <bounds minlat=\"10.0000000\" minlon=\"20.0000000\" "
       "maxlat=\"11.0000000\" maxlon=\"21.0000000\"/>\n"
       "    <nd ref=\"1\"/>\n    <nd ref=\"2\"/>\n  </way>\n"
       "  <way id=\"1\"/>\n"
       "  <way id=\"2\">\n    <nd ref=\"98\"/>\n    <nd ref=\"99\"/>\n  </way>\n"
       "  <way id=\"3\">\n    <bounds minlat=\"10.0000000\" minlon=\"20.0000000\" "
       "maxlat=\"11.0000000\" maxlon=\"21.0000000\"/>\n"
       "    <nd ref=\"1\" lat=\"10.0000000\" lon=\"20.0000000\"/>\n"
       "    <nd ref=\"2\" lat=\"11.0000000\" lon=\"21.0000000\"/>\n  </way>\n"},
  };
  for (const Case& c : cases) {
    std::string errors;
    const std::string printed = db.run(c.request, errors);
    EXPECT_EQ(errors, "") << c.what;
    EXPECT_EQ(elements_of(printed, c.first), c.expected) << c.what;
  }
}

}  // namespace
