// The CGI intake and the web framing of its answers: form decoding, the
// parameter maps of CGI environments and bodies, and the header blocks of
// GET, POST, HEAD, OPTIONS and cross-origin answers read back by Python's
// email parser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/request_intake.h"
#include "output/web_output.h"
#include "query/escaping.h"
#include "tests/output/print_fixture.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace {

using Parameters = std::map<std::string, std::string>;

// Wraps the text in single quotes for the shell and writes each embedded quote as '\'' (close,
// escaped quote, reopen). So it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text)
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Builds a JSON object from the map in key order. Only "{" is present before the first entry, so a
// size above 1 means a comma is needed. Names and values go through escape_cstr.
std::string json_object(const std::map<std::string, std::string>& entries) {
  std::string result = "{";
  for (const auto& [name, value] : entries)
    result += (result.size() > 1 ? ", \"" : "\"") + escape_cstr(name) + "\": \"" +
              escape_cstr(value) + "\"";
  return result + "}";
}

// The arguments must already be quoted by the caller. The script path is single-quoted here, and
// std::system returns the script's status, which is 0 when the check passed.
int run_checker(const std::string& arguments) {
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + TESSEL_SOURCE_DIR +
                              "/tests/output/check_cgi.py' " + arguments;
  return std::system(command.c_str());
}

// Only "%" followed by two hex digits is decoded. Incomplete or invalid sequences stay as they
// are. "+" becomes a blank but "%2b" becomes "+". Whole UTF-8 sequences come through byte by byte.
TEST(Cgi_Decoding, DecodesValuesButNotKeys) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"x%4", "x%4"}, {"%zz", "%zz"}, {"%41%42", "AB"}, {"%2b+", "+ "}, {"%", "%"},
      {"a%4g", "a%4g"}, {"%e2%82%ac", "\xe2\x82\xac"}, {"", ""}};
  for (const auto& [encoded, decoded] : values)
    EXPECT_EQ(replace_cgi(encoded), decoded) << encoded;

  // In a form the later duplicate wins. Keys stay encoded. A pair without "=" is dropped. data is
  // always present. An empty data value makes the whole form the data. Trailing raw blanks and
  // line feeds are cut, but an encoded %20 survives.
  const std::vector<std::pair<std::string, Parameters>> forms = {
      {"data=node%5Bname%3D%22A+B%22%5D%3Bout%3B", {{"data", "node[name=\"A B\"];out;"}}},
      {"a=1&a=2&data=x", {{"a", "2"}, {"data", "x"}}},
      {"flag&data=x", {{"data", "x"}}},
      {"data=", {{"data", "data="}}},
      {"", {{"data", ""}}},
      {"data=out;%20", {{"data", "out; "}}},
      {"data=out; \n", {{"data", "out;"}}},
      {"a%20b=c&data=x", {{"a%20b", "c"}, {"data", "x"}}},
  };
  for (const auto& [form, parameters] : forms)
    EXPECT_EQ(decode_cgi_to_plain(form), parameters) << form;

  // Well-formed forms decode as urllib decodes them.
  for (const std::string form :
       {"data=node%5Bname%3D%22A+B%22%5D%3Bout%3B", "a=1&a=2&data=x", "data=%E2%82%AC+%2B",
        "jsonp=cb&data=out%3B&bbox=1%2C2%2C3%2C4"})
    EXPECT_EQ(run_checker("form " + shell_quoted(form) + " " +
                          shell_quoted(json_object(decode_cgi_to_plain(form)))),
              0)
        << form;
}

// One CGI call: the environment, the body and what the intake made of it.
struct Cgi_Call {
  // Each field is either set in the environment or fed to standard input. An empty string means
  // the variable is absent.
  std::string method;
  std::string query;
  std::string body;
  std::string origin;
  std::string request_headers;
};

// This holds what get_xml_cgi reports through its out-parameters, with the errors collected by the
// recording output.
struct Intake_Result {
  Parameters parameters;
  Http_Methods method = http_unknown;
  std::string allow_headers;
  bool has_origin = false;
  Recording_Error_Output errors;
};

// The environment outlives each case, so an empty value has to unset the variable. Otherwise a
// value from an earlier case would leak into the next one.
void set_or_unset(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

// The intake reads the body from std::cin, so its buffer is swapped for the body stream and
// restored afterwards. Without the restore, later reads would use a destroyed stream. clear()
// resets the end-of-file and failure flags that reading the body leaves. The default limit is
// 1048576 bytes.
void take_cgi_call(const Cgi_Call& call, Intake_Result& result, uint32_t limit = 1048576) {
  set_or_unset("REQUEST_METHOD", call.method);
  set_or_unset("QUERY_STRING", call.query);
  set_or_unset("HTTP_ORIGIN", call.origin);
  set_or_unset("HTTP_ACCESS_CONTROL_REQUEST_HEADERS", call.request_headers);
  std::istringstream body(call.body);
  std::streambuf* const old = std::cin.rdbuf(body.rdbuf());
  std::cin.clear();
  result.parameters =
      get_xml_cgi(&result.errors, limit, result.method, result.allow_headers, result.has_origin);
  std::cin.rdbuf(old);
  std::cin.clear();
}

// An XML body comes back wrapped in osm-script, behind this declaration.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST(Cgi_Intake, GivesTheParameterMapOfEachCall) {
  struct Case {
    Cgi_Call call;
    Parameters parameters;
    std::vector<std::string> encoding_errors;
  };
  // OPTIONS yields data "out;" and never reads the body. POST takes the body and ignores the query
  // string, and a blank query string also falls back to the body, with a line feed added. An XML
  // body gets no jsonp or bbox keys. An empty body is refused as whitespace only. bbox 1,2,3,4
  // (longitude, latitude, longitude, latitude) replaces every "(bbox)" and the first "[bbox]" with
  // 2,1,4,3.
  const std::vector<Case> cases = {
      {{"OPTIONS", "", "never read", "", ""}, {{"data", "out;"}}, {}},
      {{"GET", "data=node%5Bname%3D%22A+B%22%5D%3Bout%3B", "", "", ""},
       {{"data", "node[name=\"A B\"];out;"}, {"jsonp", ""}, {"bbox", ""}},
       {}},
      {{"HEAD", "data=out%3B&jsonp=f", "", "", ""},
       {{"data", "out;"}, {"jsonp", "f"}, {"bbox", ""}},
       {}},
      {{"POST", "data=ignored", "data=node(1)%3Bout%3B", "", ""},
       {{"data", "node(1);out;"}, {"jsonp", ""}, {"bbox", ""}},
       {}},
      {{"GET", "  ", "node(1);out;", "", ""},
       {{"data", "node(1);out;\n"}, {"jsonp", ""}, {"bbox", ""}},
       {}},
      {{"GET", "", "<union/>", "", ""},
       {{"data", declaration + "<osm-script>\n<union/>\n\n</osm-script>\n"}},
       {}},
      {{"POST", "", "", "", ""}, {{"data", "\n"}}, {"Your input contains only whitespace."}},
      {{"GET", "bbox=1,2,3,4&data=node(bbox);way(bbox);[bbox];[bbox];out;", "", "", ""},
       {{"data", "node(2,1,4,3);way(2,1,4,3);[bbox:2,1,4,3];[bbox];out;"},
        {"jsonp", ""},
        {"bbox", "1,2,3,4"}},
       {}},
  };
  for (const auto& c : cases) {
    Intake_Result result;
    take_cgi_call(c.call, result);
    EXPECT_EQ(result.parameters, c.parameters) << c.call.method << " " << c.call.query;
    EXPECT_EQ(result.errors.encoding_errors, c.encoding_errors) << c.call.query;
  }
}

// A box must be exactly four numbers in range, with the first and third values up to 180 and the
// second and fourth up to 90. Otherwise the data is left unchanged and one encoding error is
// reported, including for nan, a leading blank, or a trailing comma.
TEST(Cgi_Intake, RefusesBoxesThatAreNotFourNumbersInRange) {
  const std::string request = "data=node(bbox);out;&bbox=";
  for (const std::string bbox : {"1,2,3", "1,2,3,4,5", "1,2,3,4);out meta;(", "a,b,c,d",
                                 "1,2,3,", "181,0,0,0", "0,91,0,0", "0,0,0,-90.5",
                                 "nan,0,0,0", " 1,2,3,4"}) {
    Intake_Result result;
    take_cgi_call({"GET", request + bbox, "", "", ""}, result);
    EXPECT_EQ(result.parameters["data"], "node(bbox);out;") << bbox;
    EXPECT_EQ(result.errors.encoding_errors.size(), 1u) << bbox;
  }
  // The exact limits are accepted, and the number text is kept verbatim, so "90.0" stays "90.0" in
  // the data.
  Intake_Result edge;
  take_cgi_call({"GET", request + "-180,-90,180,90.0", "", "", ""}, edge);
  EXPECT_EQ(edge.parameters["data"], "node(-90,-180,90.0,180);out;");
  EXPECT_TRUE(edge.errors.encoding_errors.empty());
}

TEST(Cgi_Intake, KeepsOnlyTheStartOfAnOverlongBody) {
  Intake_Result result;
  // "data=" plus 1000 bytes is 1005, and the final line feed makes 1006. The data keeps limit + 1
  // = 101 bytes. The maximum is printed in MB as 100 / 1048576 ≈ 9.53674e-05.
  take_cgi_call({"POST", "", "data=" + std::string(1000, 'x'), "", ""}, result, 100);
  EXPECT_EQ(result.errors.encoding_errors,
            std::vector<std::string>{"Input Input too long (length: 1006). The maximum query "
                                     "length is 9.53674e-05 MB."});
  EXPECT_EQ(result.parameters["data"].size(), 101u);

  // A body kept whole (at most limit + 1 bytes with its final line feed)
  // is decoded before its length is judged.
  Intake_Result fits;
  // "data=%41%41%41" is 14 bytes, and with its line feed it is 15, which is 14 + 1. So it is not
  // cut, and it decodes to "AAA".
  take_cgi_call({"POST", "", "data=%41%41%41", "", ""}, fits, 14);
  EXPECT_TRUE(fits.errors.encoding_errors.empty());
  EXPECT_EQ(fits.parameters["data"], "AAA");
}

// The header list requested by an OPTIONS call is passed through exactly as the environment gives
// it. A call without HTTP_ORIGIN reports no origin.
TEST(Cgi_Intake, ReportsMethodOriginAndRequestedHeaders) {
  Intake_Result result;
  take_cgi_call({"OPTIONS", "", "", "https://a.example", "X-Custom, Content-Type"}, result);
  EXPECT_EQ(result.method, http_options);
  EXPECT_TRUE(result.has_origin);
  EXPECT_EQ(result.allow_headers, "X-Custom, Content-Type");
  Intake_Result head;
  take_cgi_call({"HEAD", "data=out;", "", "", ""}, head);
  EXPECT_EQ(head.method, http_head);
  EXPECT_FALSE(head.has_origin);
}

// What a CGI program answers: the frame with header lines, the format's
// head and tail, and optionally an error reported before the head.
struct Answer_Case {
  // method_name labels the case and is what the checker script receives; headers holds every
  // header line the parsed answer must carry.
  Http_Methods method;
  std::string method_name;
  std::string format;
  std::string format_config;
  std::string allow_headers;
  bool origin;
  bool error_first;
  std::map<std::string, std::string> headers;
};

TEST(Web_Framing, HeaderBlocksReadBackByPythonsEmailParser) {
  const std::map<std::string, std::string> cors = {
      {"Access-Control-Allow-Origin", "*"}, {"Access-Control-Max-Age", "600"}};
  // a is taken by value, so each call returns a new merged map. insert keeps keys already present
  // in a.
  auto with = [](std::map<std::string, std::string> a,
                 const std::map<std::string, std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::map<std::string, std::string> options_lines = {
      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}, {"Content-Length", "0"}};
  const std::string html = "text/html; charset=utf-8";
  // Content-type follows the format, and unknown formats fall back to html. An origin adds the two
  // CORS lines, and OPTIONS adds Allow-Methods and Content-Length 0. The requested header list is
  // reduced to letters, digits, "-" and ",", so the line break and "Set-Cookie: a=1" cannot form a
  // header of their own. An error reported first gives status 400 and html for any format.
  const std::vector<Answer_Case> cases = {
      {http_get, "GET", "xml", "", "", false, false,
       {{"Content-type", "application/tessel+xml"}}},
      {http_post, "POST", "json", "", "", true, false,
       with({{"Content-type", "application/json"}}, cors)},
      {http_get, "GET", "csv", "(::id)", "", false, false, {{"Content-type", "text/csv"}}},
      {http_get, "GET", "popup", "]", "", false, false, {{"Content-type", html}}},
      {http_get, "GET", "custom", "", "", false, false, {{"Content-type", html}}},
      {http_head, "HEAD", "xml", "", "", false, false,
       {{"Content-type", "application/tessel+xml"}}},
      {http_head, "HEAD", "custom", "", "", false, false, {{"Content-type", html}}},
      {http_options, "OPTIONS", "json", "", "X-A, X-B\r\nSet-Cookie: a=1", true, false,
       with(with({{"Content-type", "application/json"},
                  {"Access-Control-Allow-Headers", "X-A,X-BSet-Cookiea1"}},
                 cors),
            options_lines)},
      {http_get, "GET", "xml", "", "", false, true,
       {{"Status", "400 Bad Request"}, {"Content-type", html}}},
      {http_head, "HEAD", "xml", "", "", true, true,
       with({{"Status", "400 Bad Request"}, {"Content-type", html}}, cors)},
      {http_options, "OPTIONS", "xml", "", "", false, true,
       with({{"Status", "400 Bad Request"}, {"Content-type", html}}, options_lines)},
  };
  // The directory holds the answer file for the checker and is emptied at the end of the test.
  Temp_Dir dir;
  for (const auto& c : cases) {
    const std::string label = c.method_name + " " + c.format + (c.error_first ? " error" : "");
    std::unique_ptr<Output_Handler> handler =
        print_fixture::make_handler(c.format, c.format_config);
    print_fixture::Captured_Stdout out;
    {
      // The braces end frame's lifetime before the captured text is read, so whatever its
      // destructor writes is part of the answer.
      Web_Output frame(c.method, c.allow_headers, c.origin, 4, handler.get());
      if (c.error_first)
        frame.add_parse_error("bad <request>", 3);
      frame.write_payload_header("", "2024-01-01T00:00:00Z", "", true);
      frame.write_footer();
    }
    const std::string file = dir.file("answer");
    std::ofstream(file) << out.text();
    // Names and values are inserted without escaping, and none of the expected ones contains a
    // quote or backslash.
    std::string headers = "{";
    for (const auto& [name, value] : c.headers)
      headers += (headers.size() > 1 ? ", \"" : "\"") + name + "\": \"" + value + "\"";
    headers += "}";
    // In answer mode the script parses the saved file's header block for the named method and
    // compares it with the expected JSON map. The captured answer is printed when it fails.
    EXPECT_EQ(run_checker("answer " + shell_quoted(file) + " " + c.method_name + " " +
                          shell_quoted(headers)),
              0)
        << label << "\n"
        << out.text();
  }
}

}  // namespace
