#include "compact_scan.h"
#include "query/escaping.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Path of the program under test, from a macro set outside this file.
const std::string program = ROUTE_FRAME_QUERY_PROGRAM;

// Options files of a case: file name and content. "--options=NAME" in the
// arguments is rewritten to the file's path in the test's directory.
using Files = std::vector<std::pair<std::string, std::string>>;

// The files are written first so that the rewritten paths exist. Only arguments that start exactly
// with "--options=" change: "--options=d.xml" becomes "--options=DIR/d.xml". All others pass as
// given, unknown ones included, and standard input is empty.
Program_Result run_with_files(const Temp_Dir& dir, std::vector<std::string> arguments, const Files& files)
{
  for (const auto& file : files)
    dir.write_file(file.first, file.second);
  const std::string prefix = "--options=";
  for (std::string& argument : arguments)
  {
    if (argument.compare(0, prefix.size(), prefix) == 0)
      argument = prefix + dir.path() + "/" + argument.substr(prefix.size());
  }
  return run_program(program, arguments);
}

struct Golden_Case
{
  const char* label;
  std::vector<std::string> arguments;
  Files files;
  // The whole standard output, byte for byte.
  std::string expected_out;
};

// Lets the test framework print the case's label when a case fails.
std::ostream& operator<<(std::ostream& out, const Golden_Case& c) { return out << c.label; }

class Route_Frame_Golden_Test : public testing::TestWithParam<Golden_Case> {};

TEST_P(Route_Frame_Golden_Test, WritesTheRequest)
{
  Temp_Dir dir;
  const Program_Result result = run_with_files(dir, GetParam().arguments, GetParam().files);
  // Any status but 0, any text on standard error or any differing byte fails the case.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, GetParam().expected_out);
}

// One display sits inside a group and the other follows stray text; the golden cases expect both,
// in document order.
const char* const two_displays = R"(<?xml version="1.0"?>
<options>
  <group><display k="amenity" v="bench" text="Bench" limit="5"/></group>
  text between elements
  <display k="shop" v="kiosk"/>
</options>
)";

// The cases show the rules. A network with a semicolon is matched as a whole tag rather than
// through lrs_in. Without a size there are no surroundings, and the stops join the result instead.
// Displays appear only with a brim, which a correspondences limit in an options file can give, and
// several files add their displays in argument order. The last repetition of an argument wins,
// "--operator=" empties the operator, and "ref=9" and "--verbose" change nothing.
INSTANTIATE_TEST_SUITE_P(Requests, Route_Frame_Golden_Test, testing::Values(
    Golden_Case{"no_arguments", {}, {},
        R"(rel(if:lrs_in("", t["network"]))[ref=""];
node(r)->.stops;
( ._; .stops; );
out;
)"},
    Golden_Case{"network_reference_and_size", {"--network=Metro", "--ref=U2", "--size=250"}, {},
        R"(rel(if:lrs_in("Metro", t["network"]))[ref="U2"];
node(r)->.stops;
(
  node(around.stops:250)[railway];
  node(around.stops:250)[highway];
  node(around.stops:250)[public_transport];
  node(around.stops:250)[amenity=ferry_terminal];
);
( ._; rel(bn);

);
out;
)"},
    Golden_Case{"operator_filter", {"--ref=7", "--operator=City Bus", "--network=Verbund"}, {},
        R"(rel(if:lrs_in("Verbund", t["network"]))[ref="7"][operator="City Bus"];
node(r)->.stops;
( ._; .stops; );
out;
)"},
    Golden_Case{"network_list_matches_whole_tag", {"--network=A;B", "--ref=1"}, {},
        R"(rel[network="A;B"][ref="1"];
node(r)->.stops;
( ._; .stops; );
out;
)"},
    Golden_Case{"display_lines_in_file_order_end_with_semicolons",
        {"--options=d.xml", "--options=o.xml", "--network=N", "--ref=R"},
        {{"o.xml", "<o><correspondences limit=\"300\"/></o>"}, {"d.xml", two_displays}},
        R"(rel(if:lrs_in("N", t["network"]))[ref="R"];
node(r)->.stops;
(
  node(around.stops:300)[railway];
  node(around.stops:300)[highway];
  node(around.stops:300)[public_transport];
  node(around.stops:300)[amenity=ferry_terminal];
);
( ._; rel(bn);
node(around.stops:300)[amenity=bench];
node(around.stops:300)[shop=kiosk];

);
out;
)"},
    Golden_Case{"two_options_files_accumulate_displays",
        {"--options=o.xml", "--options=d.xml", "--size=100", "--ref=R"}, {{"o.xml",
        "<o><correspondences limit=\"300\"/><display k=\"tourism\" v=\"information\"/></o>"}, {"d.xml", two_displays}},
        R"(rel(if:lrs_in("", t["network"]))[ref="R"];
node(r)->.stops;
(
  node(around.stops:100)[railway];
  node(around.stops:100)[highway];
  node(around.stops:100)[public_transport];
  node(around.stops:100)[amenity=ferry_terminal];
);
( ._; rel(bn);
node(around.stops:100)[tourism=information];
node(around.stops:100)[amenity=bench];
node(around.stops:100)[shop=kiosk];

);
out;
)"},
    Golden_Case{"displays_need_a_brim", {"--options=d.xml", "--ref=R"}, {{"d.xml", two_displays}},
        R"(rel(if:lrs_in("", t["network"]))[ref="R"];
node(r)->.stops;
( ._; .stops; );
out;
)"},
    Golden_Case{"keys_and_values_that_are_not_words_are_quoted",
        {"--options=d.xml", "--size=5", "--ref=R"}, {{"d.xml",
        "<o><display k=\"name:en\" v=\"Main Street\"/><display k=\"level\" v=\"2\"/>"
        "<display k=\"_x9\" v=\"\"/><display v=\"-1\"/></o>"}},
        R"(rel(if:lrs_in("", t["network"]))[ref="R"];
node(r)->.stops;
(
  node(around.stops:5)[railway];
  node(around.stops:5)[highway];
  node(around.stops:5)[public_transport];
  node(around.stops:5)[amenity=ferry_terminal];
);
( ._; rel(bn);
node(around.stops:5)["name:en"="Main Street"];
node(around.stops:5)[level=2];
node(around.stops:5)[_x9=""];
node(around.stops:5)[""="-1"];

);
out;
)"},
    Golden_Case{"last_repetition_wins_and_unknown_arguments_are_ignored",
        {"--ref=1", "--network=X", "ref=9", "--verbose", "--ref=2", "--operator=O", "--operator="}, {},
        R"(rel(if:lrs_in("X", t["network"]))[ref="2"];
node(r)->.stops;
( ._; .stops; );
out;
)"}));

// The brim as the surroundings lines write it; empty when the request has
// no surroundings.
struct Brim_Case
{
  const char* label;
  std::vector<std::string> arguments;
  Files files;
  std::string expected_radius;
};

std::ostream& operator<<(std::ostream& out, const Brim_Case& c) { return out << c.label; }

class Route_Frame_Brim_Test : public testing::TestWithParam<Brim_Case> {};

// The text between the first "node(around.stops:" and the ")[railway]" after it:
// "node(around.stops:250)[railway];" gives "250", and a request without surroundings gives "".
std::string first_radius(const std::string& request)
{
  const std::string marker = "node(around.stops:";
  const std::size_t start = request.find(marker);
  if (start == std::string::npos)
    return "";
  const std::size_t end = request.find(")[railway]", start);
  return request.substr(start + marker.size(), end - start - marker.size());
}

TEST_P(Route_Frame_Brim_Test, WritesTheRadiusAsOneNumber)
{
  Temp_Dir dir;
  const Program_Result result = run_with_files(dir, GetParam().arguments, GetParam().files);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(first_radius(result.out), GetParam().expected_radius);
  // Besides the radius, the whole request must scan as compact query text.
  const Compact_Scan scan = scan_compact(result.out);
  EXPECT_TRUE(scan.ok) << scan.problem;
}

// Sizes print with at most six significant digits and an exponent without its plus, and infinities
// print as quoted literals. Zero, and text that is no number, drop the surroundings. --size beats
// any options file whatever the order, and a later file's limit replaces an earlier one unless it
// has none.
INSTANTIATE_TEST_SUITE_P(Sizes, Route_Frame_Brim_Test, testing::Values(
    Brim_Case{"fraction", {"--size=0.5"}, {}, "0.5"},
    Brim_Case{"six_significant_digits", {"--size=123.4567"}, {}, "123.457"},
    // The tokenizer would split 1.23457e+06 into 1.23457e, + and 06.
    Brim_Case{"large_exponent_has_no_plus", {"--size=1234567"}, {}, "1.23457e06"},
    Brim_Case{"small_exponent", {"--size=0.00001"}, {}, "1e-05"},
    Brim_Case{"negative_stays_a_number", {"--size=-20"}, {}, "-20"},
    Brim_Case{"not_a_number_means_no_surroundings", {"--size=abc"}, {}, ""},
    Brim_Case{"zero_means_no_surroundings", {"--size=0"}, {}, ""},
    Brim_Case{"infinity_is_a_literal", {"--size=inf"}, {}, "\"inf\""},
    Brim_Case{"negative_infinity_is_a_literal", {"--size=-inf"}, {}, "\"-inf\""},
    Brim_Case{"options_file_limit", {"--options=o.xml"},
        {{"o.xml", "<a><b><correspondences limit=\"300\"/></b></a>"}}, "300"},
    Brim_Case{"size_overrides_options_file_whatever_the_order", {"--size=100", "--options=o.xml"},
        {{"o.xml", "<correspondences limit=\"300\"/>"}}, "100"},
    Brim_Case{"size_zero_overrides_options_file", {"--options=o.xml", "--size=0"},
        {{"o.xml", "<correspondences limit=\"300\"/>"}}, ""},
    Brim_Case{"later_file_wins", {"--options=o.xml", "--options=p.xml"},
        {{"o.xml", "<correspondences limit=\"300\"/>"}, {"p.xml", "<correspondences limit=\"40\"/>"}}, "40"},
    Brim_Case{"correspondences_without_limit_keep_the_brim", {"--options=o.xml", "--options=p.xml"},
        {{"o.xml", "<correspondences limit=\"300\"/>"}, {"p.xml", "<correspondences/>"}}, "300"}));

struct Failure_Case
{
  const char* label;
  std::vector<std::string> arguments;
  Files files;
  std::string expected_err;  // "{dir}" stands for the test's directory
};

std::ostream& operator<<(std::ostream& out, const Failure_Case& c) { return out << c.label; }

class Route_Frame_Failure_Test : public testing::TestWithParam<Failure_Case> {};

TEST_P(Route_Frame_Failure_Test, ReportsAndWritesNoRequest)
{
  Temp_Dir dir;
  const Program_Result result = run_with_files(dir, GetParam().arguments, GetParam().files);
  std::string expected_err = GetParam().expected_err;
  // Only the first "{dir}" is replaced; 5 is its length.
  const std::size_t placeholder = expected_err.find("{dir}");
  if (placeholder != std::string::npos)
    expected_err.replace(placeholder, 5, dir.path());
  // Every failure ends with status 255 and no request on standard output.
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, expected_err);
}

INSTANTIATE_TEST_SUITE_P(Options, Route_Frame_Failure_Test, testing::Values(
    Failure_Case{"missing_file", {"--ref=1", "--options=missing.xml"}, {},
        "Couldn't open options file {dir}/missing.xml: No such file or directory\n"},
    Failure_Case{"missing_second_file", {"--options=o.xml", "--options=missing.xml", "--size=5"},
        {{"o.xml", "<display k=\"a\" v=\"b\"/>"}},
        "Couldn't open options file {dir}/missing.xml: No such file or directory\n"},
    Failure_Case{"mismatched_tag", {"--options=o.xml"}, {{"o.xml", "<o>\n<display k=\"a\" v=\"b\">\n</o>\n"}},
        "Parse error at line 3:\nmismatched tag\n"},
    Failure_Case{"empty_file", {"--options=o.xml"}, {{"o.xml", ""}},
        "Parse error at line 1:\nno element found\n"},
    Failure_Case{"text_after_document", {"--options=o.xml", "--options=p.xml"},
        {{"o.xml", "<o/>"}, {"p.xml", "<o/>\n<p/>"}},
        "Parse error at line 2:\njunk after document element\n"},
    Failure_Case{"directory_instead_of_file", {"--options=sub"}, {{"sub/.keep", ""}}, "Read error\n"}));

// Values from the command line and the options file with characters that
// mean something in the query syntax. The request must have the statements
// of a request with plain values and carry each value inside its literal.
enum class Field { network, reference, operator_name, display_key, display_value };

struct Literal_Case
{
  const char* label;
  Field field;
  std::string value;
  std::string decoded;  // the value as the query syntax reads the literal back
};

std::ostream& operator<<(std::ostream& out, const Literal_Case& c) { return out << c.label; }

// Stand-ins that are themselves written as literals.
const std::string plain_network = "nnn";
const std::string plain_network_list = "n;n";
const std::string plain_reference = "rrr";
const std::string plain_operator = "ooo";
const std::string plain_key = "k k";
const std::string plain_value = "v v";

Program_Result run_with_field(const Temp_Dir& dir, Field field, const std::string& value, bool list_network)
{
  std::string network = list_network ? plain_network_list : plain_network;
  std::string reference = plain_reference;
  std::string operator_name = plain_operator;
  std::string key = plain_key;
  std::string display_value = plain_value;
  switch (field)
  {
    case Field::network: network = value; break;
    case Field::reference: reference = value; break;
    case Field::operator_name: operator_name = value; break;
    case Field::display_key: key = value; break;
    case Field::display_value: display_value = value; break;
  }
  const std::string options =
      "<o><display k=\"" + xml_escaper(key) + "\" v=\"" + xml_escaper(display_value) + "\"/></o>";
  return run_with_files(dir, {"--options=o.xml", "--size=50", "--network=" + network,
                              "--ref=" + reference, "--operator=" + operator_name}, {{"o.xml", options}});
}

const std::string& stand_in(Field field, bool list_network)
{
  switch (field)
  {
    case Field::network: return list_network ? plain_network_list : plain_network;
    case Field::reference: return plain_reference;
    case Field::operator_name: return plain_operator;
    case Field::display_key: return plain_key;
    // The display value leaves the switch and takes the plain_value returned after it.
    case Field::display_value: break;
  }
  return plain_value;
}

class Route_Frame_Literal_Test : public testing::TestWithParam<Literal_Case> {};

TEST_P(Route_Frame_Literal_Test, ValueStaysInsideItsLiteral)
{
  const Literal_Case& c = GetParam();
  const bool list_network = c.field == Field::network && c.value.find(';') != std::string::npos;
  Temp_Dir dir;
  const Program_Result plain = run_with_field(dir, c.field, stand_in(c.field, list_network), list_network);
  const Program_Result odd = run_with_field(dir, c.field, c.value, list_network);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(odd.status, 0) << odd.err;

  const Compact_Scan plain_scan = scan_compact(plain.out);
  const Compact_Scan odd_scan = scan_compact(odd.out);
  ASSERT_TRUE(plain_scan.ok) << plain_scan.problem;
  ASSERT_TRUE(odd_scan.ok) << odd_scan.problem << "\n" << odd.out;
  // Equal shapes and equal literal counts show that the odd value changed nothing outside the
  // literals.
  EXPECT_EQ(odd_scan.shape, plain_scan.shape) << odd.out;
  ASSERT_EQ(odd_scan.literals.size(), plain_scan.literals.size()) << odd.out;

  int replaced = 0;
  for (std::size_t i = 0; i < plain_scan.literals.size(); ++i)
  {
    if (plain_scan.literals[i] == stand_in(c.field, list_network))
    {
      EXPECT_EQ(odd_scan.literals[i], c.decoded) << "literal " << i;
      ++replaced;
    }
    else
      EXPECT_EQ(odd_scan.literals[i], plain_scan.literals[i]) << "literal " << i;
  }
  EXPECT_EQ(replaced, 1);
}

// Each value holds characters that would close the literal, end the statement or open a comment if
// written raw. The decoded value differs from the value only where the written literal cannot
// carry a byte as it is.
INSTANTIATE_TEST_SUITE_P(Values, Route_Frame_Literal_Test, testing::Values(
    Literal_Case{"network_closing_quote", Field::network, "M\"]; out; rel[\"", "M\"]; out; rel[\""},
    Literal_Case{"network_trailing_backslash", Field::network, "Metro\\", "Metro\\"},
    Literal_Case{"network_list_with_quote_and_comment", Field::network, "A;B\"];out;//", "A;B\"];out;//"},
    Literal_Case{"reference_tab_and_newline", Field::reference, "U\t2\nx", "U\t2\nx"},
    // The query syntax reads a backslash and r as a plain r.
    Literal_Case{"reference_carriage_return", Field::reference, "U\r2", "Ur2"},
    Literal_Case{"operator_control_bytes", Field::operator_name, "a\x01" "b\x1f", "a?b?"},
    Literal_Case{"operator_apostrophe_and_comment", Field::operator_name, "it's /* x */", "it's /* x */"},
    Literal_Case{"operator_backslash_quote", Field::operator_name, "\\\"", "\\\""},
    Literal_Case{"key_with_colon", Field::display_key, "name:en", "name:en"},
    Literal_Case{"key_closing_bracket", Field::display_key, "amenity]=x;node(1);(", "amenity]=x;node(1);("},
    Literal_Case{"key_number_start", Field::display_key, "3d", "3d"},
    Literal_Case{"value_quote_and_backslash", Field::display_value, "\"\\", "\"\\"},
    Literal_Case{"value_newline_and_tab", Field::display_value, "a\nb\tc", "a\nb\tc"},
    Literal_Case{"value_utf8", Field::display_value, "Caf\xc3\xa9", "Caf\xc3\xa9"},
    Literal_Case{"value_empty", Field::display_value, "", ""},
    Literal_Case{"value_semicolon_and_bracket", Field::display_value, "x];out;", "x];out;"}));

// The scan above is the oracle of the literal tests: it must notice a value
// that breaks out of its literal.
TEST(CompactScan, SeesValuesThatLeaveTheirLiteral)
{
  // Three requests: the plain one, one whose value was written raw and so ends its literal early
  // and adds statements, and one with escaped quotes, which keeps the plain shape and one literal
  // holding the whole value.
  const Compact_Scan plain = scan_compact("rel[ref=\"x\"];");
  const Compact_Scan broken = scan_compact("rel[ref=\"x\"];out;[\"\"];");
  const Compact_Scan escaped = scan_compact("rel[ref=\"x\\\"];out;[\\\"\"];");
  ASSERT_TRUE(plain.ok && broken.ok && escaped.ok);
  EXPECT_NE(broken.shape, plain.shape);
  EXPECT_EQ(escaped.shape, plain.shape);
  EXPECT_EQ(escaped.literals, std::vector<std::string>{"x\"];out;[\""});
  // An escaped closing quote leaves the literal open, and a trailing comment is refused as well.
  EXPECT_FALSE(scan_compact("rel[ref=\"x\\\"];").ok);
  EXPECT_FALSE(scan_compact("node[a=b]; // c").ok);
}

}  // namespace
