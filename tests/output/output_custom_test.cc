// The custom format on a built database with a templates folder: the
// redirection for one element, the page for several, template loading and
// the parameters that must not leave the folder or the web.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "elements/simple_geometries.h"
#include "output/output_custom.h"
#include "tests/output/print_fixture.h"
#include "tests/query/recording_error_output.h"

namespace {

using print_fixture::make_handler;
using print_fixture::print_document;
using print_fixture::select;

// Two nodes, a way through both and a relation holding that way as its outer member. Node 1's name
// is stored with XML entities, so it reads back as a name with angle brackets, and the page tests
// below show it escaped again as "Caf&lt;e&gt;".
const char* const town =
    "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n"
    " <node id=\"1\" version=\"1\" lat=\"43.7300000\" lon=\"7.4200000\">\n"
    "  <tag k=\"name\" v=\"Caf&lt;e&gt;\"/>\n </node>\n"
    " <node id=\"2\" version=\"1\" lat=\"43.7400000\" lon=\"7.4300000\"/>\n"
    " <way id=\"3\" version=\"1\">\n  <nd ref=\"1\"/>\n  <nd ref=\"2\"/>\n"
    "  <tag k=\"highway\" v=\"path\"/>\n </way>\n"
    " <relation id=\"4\" version=\"1\">\n  <member type=\"way\" ref=\"3\" role=\"outer\"/>\n"
    " </relation>\n</osm>\n";

// Every page of several elements must begin with this CGI header, the blank line that ends the
// header, and the XML declaration.
const std::string page_head_start =
    "Content-type: text/html; charset=utf-8\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class Custom_Format : public ::testing::Test {
 protected:
  void SetUp() override {
    db.build_from_text(town, "town.osm");
    // The database folder path is joined directly with "templates", so it must already end in a
    // separator. The return value is not checked, so a folder that already exists does not stop
    // the setup.
    mkdir((db.db_dir + "templates").c_str(), 0755);
    // Trace for way 3: its section prints "W3", then the zoom taken from its box ("z15"), or the
    // "none" text when it has no box. The members section writes the first member through the
    // first template and every later one through ",{{{ref}}}", giving "1,2". Each node writes
    // "/key=value" for each tag, so node 2, which has no tags, adds nothing after its coordinates.
    write_template("default.wiki",
                   "Found {{{count}}}:\n{{node:N{{{id}}} {{coords:{{{lat}}},{{{lon}}}}}"
                   "{{tags:/{{{key}}}={{{value}}}}}\n}}"
                   "{{way:W{{{id}}} z{{bbox:{{{zoom}}}{{none:none}}}} "
                   "{{members:{{first:{{{ref}}}}},{{{ref}}}}}\n}}"
                   "{{relation:R{{{id}}}{{members:[{{{type}}} {{{ref}}} {{{role}}}]}}\n}}");
  }

  void write_template(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next page is built.
    std::ofstream(db.db_dir + "templates/" + name) << text;
  }

  // The whole document comes from the custom handler built from `params`. The default bounds
  // geometry gives ways a box to take a zoom from. The scope sends errors raised while the page is
  // built to `errors`.
  std::string page(const std::map<std::string, std::string>& params,
                   const std::vector<uint64_t>& nodes, const std::vector<uint64_t>& ways,
                   const std::vector<uint64_t>& relations, const std::string& db_dir,
                   Statement::Attributes attributes = {{"geometry", "bounds"}}) {
    Request_Scope scope(&errors);
    return print_document(*db.rman, select(*db.rman, nodes, ways, relations), attributes,
                          make_handler("custom", "", &errors, params), db_dir);
  }

  // The page's text after the head and the data line.
  static std::string body(const std::string& page) {
    // This marker holds the timestamp that print_document passes to the header. If the marker is
    // not found, the whole page is returned, so a page without a data line is compared in full,
    // including its redirect header.
    const std::string marker = "Data included until: 2024-01-01T00:00:00Z</p>\n";
    const std::string::size_type at = page.find(marker);
    return at == std::string::npos ? page : page.substr(at + marker.size());
  }

  Built_Database db;
  // Collects the encoding errors that the parameter checks report. Tests that loop over cases
  // clear it before each case.
  Recording_Error_Output errors;
};

TEST_F(Custom_Format, AnswersOneElementWithARedirection) {
  EXPECT_EQ(page({}, {1}, {}, {}, db.db_dir),
            "Status: 302 Moved\nLocation: https://www.openstreetmap.org/browse/node/1\n\n");
  // The coords section renders as nothing inside a link, so the address ends at the type and id:
  // ".../ways/3".
  EXPECT_EQ(page({{"url", "https://example.org/{{{type}}}s/{{{id}}}{{coords:x}}"}}, {}, {3}, {},
                 db.db_dir),
            "Status: 302 Moved\nLocation: https://example.org/ways/3\n\n");
  // Only the exact "no" switches the redirection off.
  EXPECT_EQ(page({{"redirect", "No"}}, {1}, {}, {}, db.db_dir).substr(0, 18),
            "Status: 302 Moved\n");
}

TEST_F(Custom_Format, WritesEveryElementThroughItsKindsTemplate) {
  // Setting "no" turns the redirection off, so the page lists all four elements under the
  // template's head, with the count filled in as 4.
  const std::string all = page({{"redirect", "no"}}, {1, 2}, {3}, {4}, db.db_dir);
  EXPECT_EQ(all.substr(0, page_head_start.size()), page_head_start);
  EXPECT_NE(all.find("<body>\n"), std::string::npos);
  EXPECT_EQ(body(all),
            "Found 4:\n\n"
            "N1 43.7300000,7.4200000/name=Caf&lt;e&gt;\n"
            "N2 43.7400000,7.4300000\n"
            "W3 z15 1,2\n"
            "R4[way 3 outer]\n"
            "\n</body>\n</html>\n");
  // Valid parameters record no encoding errors.
  EXPECT_TRUE(errors.encoding_errors.empty());

  // Without geometry a way has no box: zoom 16, the "none" text.
  EXPECT_EQ(body(page({{"redirect", "no"}}, {}, {3}, {}, db.db_dir, {{"mode", "body"}})),
            "Found 1:\n\nW3 znone 1,2\n\n</body>\n</html>\n");
}

TEST_F(Custom_Format, WithoutElementsSaysSoAndReadsNoTemplate) {
  // If this template were read, its script would switch the body to onload="init()". The check on
  // init() shows that an empty result never opens the template.
  write_template("default.wiki", "<script>x</script>{{node:n}}");
  const std::string empty = page({}, {}, {}, {}, db.db_dir);
  EXPECT_EQ(body(empty), "<p>No results found.</p>\n\n</body>\n</html>\n");
  EXPECT_EQ(empty.find("init()"), std::string::npos);
}

TEST_F(Custom_Format, CutsIncludeonlyAndNoticesScripts) {
  // Only the text after <includeonly> counts, so "ignored" and the old node section drop out. Of
  // the two node sections that follow, only the second, "[1!]", appears in the output.
  write_template("cut.wiki",
                 "ignored {{node:old}}<includeonly>Head<script>{{node:[{{{id}}}]}}{{node:"
                 "[{{{id}}}!]}}");
  const std::string cut = page({{"template", "cut.wiki"}, {"redirect", "no"}}, {1}, {}, {},
                               db.db_dir);
  // A script in the template turns the body tag into one that calls init() on load.
  EXPECT_NE(cut.find("<body onload=\"init()\">"), std::string::npos);
  EXPECT_EQ(body(cut), "Head<script>\n[1!]\n</body>\n</html>\n");
}

TEST_F(Custom_Format, ReadsTemplatesOnlyFromTheDatabasesFolder) {
  // A template that cannot be read produces both messages: one that it was not found, and one that
  // it has no node section.
  const std::string not_found =
      "\n<p>Template not found.</p>\n\n\n<p>No {{node:..}} found in template.</p>\n";
  struct Case {
    std::map<std::string, std::string> params;
    std::string db_dir;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {{{"template", "missing.wiki"}}, db.db_dir, {}},
      {{{"template", "../../../etc/passwd"}},
       db.db_dir,
       {"Parameter \"template\" must not contain slashes."}},
      {{{"template", ".."}}, db.db_dir, {}},
      // No database directory: never the filesystem root's templates.
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    errors.encoding_errors.clear();
    std::map<std::string, std::string> params = c.params;
    // Without this setting a single element would produce a redirect, and the template messages
    // would never show.
    params["redirect"] = "no";
    EXPECT_EQ(body(page(params, {1}, {}, {}, c.db_dir)), not_found + "\n</body>\n</html>\n")
        << c.db_dir;
    EXPECT_EQ(errors.encoding_errors, c.errors);
  }
}

TEST_F(Custom_Format, RefusesLinkTemplatesThatAreNoWebLinks) {
  // Each value must fail the check: a script scheme, a header split by CR LF, a tab, a link with
  // no scheme, and a non-web scheme. Each one falls back to the default redirect and records
  // exactly one error.
  for (const std::string url :
       {"javascript:alert(1)", "https://a\r\nSet-Cookie: x=1", "https://a\tb", "//evil.org/",
        "ftp://a/"}) {
    errors.encoding_errors.clear();
    EXPECT_EQ(page({{"url", url}}, {1}, {}, {}, db.db_dir),
              "Status: 302 Moved\nLocation: https://www.openstreetmap.org/browse/node/1\n\n")
        << url;
    EXPECT_EQ(errors.encoding_errors,
              std::vector<std::string>{
                  "Parameter \"url\" must be an http or https address without control "
                  "characters."})
        << url;
  }
}

TEST(Custom_Zoom, FollowsTheBoxSize) {
  // A null geometry gets 16. A box 0.01 degrees wide gets 15, a box 0.03 degrees of longitude wide
  // and 0 high gets 13, and a box spanning the whole world gets 0.
  EXPECT_EQ(detect_zoom(Null_Geometry()), 16u);
  EXPECT_EQ(detect_zoom(Bbox_Geometry(1, 1, 1.01, 1.01)), 15u);
  EXPECT_EQ(detect_zoom(Bbox_Geometry(1, 1, 1.03, 1.0)), 13u);
  EXPECT_EQ(detect_zoom(Bbox_Geometry(-10, -180, 10, 180)), 0u);
}

}  // namespace
