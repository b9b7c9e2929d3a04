// Attributes of the root statement: limits, output, box, dates.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "query/output_handler.h"
#include "query/osm_script_statement.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "tests/query/recording_error_output.h"

namespace {

// One parameter of the suite: name becomes the test's name through the naming lambda, attributes
// go to the root statement, and errors is the exact list of static errors expected, in order.
struct Attribute_Case {
  const char* name;
  Statement::Attributes attributes;
  std::vector<std::string> errors;
};

// errors is declared before scope because members are built in declaration order and scope is
// given the address of errors.
class Root_Attributes : public ::testing::TestWithParam<Attribute_Case> {
 protected:
  Recording_Error_Output errors;
  Request_Scope scope{&errors};
};

const std::string timeout_message =
    "1: For the attribute \"timeout\" of the element \"osm-script\" the only allowed values are "
    "positive integers.";
const std::string limit_message =
    "1: For the attribute \"element-limit\" of the element \"osm-script\" the only allowed "
    "values are positive integers.";
// The table expects this message once for "1,2,3", for ",,," and for a word among the values, but
// three times for "1" alone.
const std::string comma_message = "1: A bounding box needs four comma-separated values.";
const std::string date_message =
    "1: The attribute \"date\" must be empty or contain a timestamp exactly in the form "
    "\"yyyy-mm-ddThh:mm:ssZ\".";

// A format whose configuration never yields a handler.
class Refusing_Format_Parser : public Output_Handler_Parser {
 public:
  // Selected by the name "refusing" in the case format_without_handler: the format is known, but
  // its handler comes back null, which gives the "cannot be set up" message rather than the
  // "Unknown output format" one.
  Refusing_Format_Parser() : Output_Handler_Parser("refusing", "Refusing_Format_Parser") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>&,
                                     Tokenizer_Wrapper*, Error_Output*) override {
    return nullptr;
  }
} refusing_format_parser;

// Building the statement is enough to run the attribute checks, and each run gets its own
// Parsed_Query and error record from the fixture.
TEST_P(Root_Attributes, reports_exactly_the_expected_static_errors) {
  Parsed_Query settings;
  Osm_Script_Statement root(1, GetParam().attributes, settings);
  EXPECT_EQ(errors.static_errors, GetParam().errors);
}

// Not every odd value is refused: "60s" as a timeout and a fifth bbox value give no error, while
// nan and -inf fail the range check rather than the comma check. February 29th is refused only in
// a common year, and "augmented" with a word other than "deletions" gives two errors, the value
// error first.
INSTANTIATE_TEST_SUITE_P(
    Cases, Root_Attributes,
    ::testing::Values(
        Attribute_Case{"defaults", {}, {}},
        Attribute_Case{"timeout_zero", {{"timeout", "0"}}, {timeout_message}},
        Attribute_Case{"timeout_negative", {{"timeout", "-5"}}, {timeout_message}},
        Attribute_Case{"timeout_word", {{"timeout", "abc"}}, {timeout_message}},
        Attribute_Case{"timeout_with_unit", {{"timeout", "60s"}}, {}},
        Attribute_Case{"element_limit_zero", {{"element-limit", "0"}}, {limit_message}},
        Attribute_Case{"unknown_format", {{"output", "XML"}}, {"1: Unknown output format: XML"}},
        Attribute_Case{"format_without_handler",
                       {{"output", "refusing"}},
                       {"1: Output format \"refusing\" cannot be set up with this configuration."}},
        Attribute_Case{"bbox_two_commas", {{"bbox", "1,2,3"}}, {comma_message}},
        Attribute_Case{"bbox_no_comma", {{"bbox", "1"}}, {comma_message, comma_message, comma_message}},
        Attribute_Case{"bbox_five_values", {{"bbox", "1,2,3,4,5"}}, {}},
        Attribute_Case{"bbox_south_out_of_range",
                       {{"bbox", "-91,0,10,10"}},
                       {"1: Latitudes in bounding boxes must be between -90.0 and 90.0."}},
        Attribute_Case{"bbox_west_out_of_range",
                       {{"bbox", "0,-181,10,10"}},
                       {"1: Longitudes in bounding boxes must be between -180.0 and 180.0."}},
        Attribute_Case{"bbox_of_empty_values", {{"bbox", ",,,"}}, {comma_message}},
        Attribute_Case{"bbox_with_a_word", {{"bbox", "1,2,north,4"}}, {comma_message}},
        Attribute_Case{"bbox_not_a_number",
                       {{"bbox", "nan,nan,nan,nan"}},
                       {"1: Latitudes in bounding boxes must be between -90.0 and 90.0."}},
        Attribute_Case{"bbox_east_not_a_number",
                       {{"bbox", "1,2,3,nan"}},
                       {"1: Longitudes in bounding boxes must be between -180.0 and 180.0."}},
        Attribute_Case{"bbox_infinite",
                       {{"bbox", "1,-inf,3,4"}},
                       {"1: Longitudes in bounding boxes must be between -180.0 and 180.0."}},
        Attribute_Case{"date_impossible", {{"date", "2019-02-30T25:61:61Z"}}, {date_message}},
        Attribute_Case{"date_february_29th_of_a_common_year",
                       {{"date", "2019-02-29T00:00:00Z"}},
                       {date_message}},
        Attribute_Case{"date_february_29th_of_a_leap_year", {{"date", "2020-02-29T23:59:59Z"}}, {}},
        Attribute_Case{"date_of_month_thirteen", {{"date", "2019-13-01T00:00:00Z"}}, {date_message}},
        Attribute_Case{"from_impossible",
                       {{"from", "2019-04-31T00:00:00Z"}},
                       {"1: The attribute \"from\" must be empty or contain a timestamp exactly "
                        "in the form \"yyyy-mm-ddThh:mm:ssZ\"."}},
        Attribute_Case{"date_without_time", {{"date", "2024-01-01"}}, {date_message}},
        Attribute_Case{"augmented_without_from",
                       {{"augmented", "deletions"}},
                       {"1: The attribute \"augmented\" can only be set if the attribute "
                        "\"from\" is set."}},
        Attribute_Case{"augmented_other_word_without_from",
                       {{"augmented", "all"}},
                       {"1: The only allowed values for \"augmented\" are an empty value or "
                        "\"deletions\".",
                        "1: The attribute \"augmented\" can only be set if the attribute "
                        "\"from\" is set."}},
        Attribute_Case{"unknown_attribute",
                       {{"colour", "red"}},
                       {"1: Unknown attribute \"colour\" in element \"osm-script\"."}}),
    [](const auto& info) { return std::string(info.param.name); });

// 536870912 is 2^29 bytes (512 MiB); a desired timestamp with all bits set means no date was asked
// for, and with no bbox attribute the global box is not valid.
TEST(Root_Settings, defaults_give_the_standard_limits_and_the_xml_format) {
  Parsed_Query settings;
  Osm_Script_Statement root(0, {}, settings);
  EXPECT_EQ(root.get_max_allowed_time(), 180u);
  EXPECT_EQ(root.get_max_allowed_space(), 536870912u);
  EXPECT_EQ(root.get_desired_timestamp(), ~uint64_t(0));
  ASSERT_NE(settings.get_output_handler(), nullptr);
  EXPECT_TRUE(settings.get_output_handler()->supports_diff());
  EXPECT_FALSE(settings.get_global_bbox().valid());
}

// 4294967297 is 2^32 + 1 and comes back as 2^32 - 1; the element limit is too large for 64 bits
// and comes back as 2^63 - 1.
TEST(Root_Settings, limits_beyond_their_range_saturate_instead_of_wrapping) {
  Parsed_Query settings;
  Osm_Script_Statement root(
      0, {{"timeout", "4294967297"}, {"element-limit", "99999999999999999999999"}}, settings);
  EXPECT_EQ(root.get_max_allowed_time(), 4294967295u);
  EXPECT_EQ(root.get_max_allowed_space(), 9223372036854775807ull);
}

// The bbox is read as south, west, north, east: 50 becomes south and 2 becomes east. South above
// north is stored without an error but is not a valid box.
TEST(Root_Settings, a_box_in_range_becomes_the_global_box_even_when_south_is_above_north) {
  Parsed_Query settings;
  Osm_Script_Statement root(0, {{"bbox", "50,1,40,2"}}, settings);
  EXPECT_EQ(settings.get_global_bbox().south, 50.0);
  EXPECT_EQ(settings.get_global_bbox().east, 2.0);
  EXPECT_FALSE(settings.get_global_bbox().valid());
}

// The first statement sets the default handler; an unknown format in the second statement leaves
// that same handler pointer in the shared settings.
TEST(Root_Settings, a_chosen_format_is_kept) {
  Parsed_Query settings;
  Osm_Script_Statement first(0, {}, settings);
  Output_Handler* chosen = settings.get_output_handler();
  Osm_Script_Statement second(0, {{"output", "no-such-format"}}, settings);
  EXPECT_EQ(settings.get_output_handler(), chosen);
}

}  // namespace
