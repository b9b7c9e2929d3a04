// The template language of the custom format: blocks, placeholders and
// sections for each kind of element.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/template_expansion.h"

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// Each case gives a text, a start position and the index just past the block that opens there. For
// example, in "{{a{{b}}c}}x" from 0 the inner "{{b}}" is skipped whole, so the outer block ends at
// 11, the index of 'x'. A start that does not open a block gives 0 here, an unclosed block gives
// npos, and a start of npos gives npos.
TEST(Template_Expansion, FindsTheEndOfNestedBlocks) {
  const std::vector<std::tuple<std::string, std::string::size_type, std::string::size_type>>
      cases = {
          {"{{a}}x", 0, 5},
          {"{{{a}}}x", 0, 7},
          {"{{a{{b}}c}}x", 0, 11},
          {"{{{a{{b}}}}}", 0, 12},
          {"x{{a}}", 0, 0},
          {"{{a", 0, std::string::npos},
          {"{{a{{b}}", 0, std::string::npos},
          {"{{a}}", std::string::npos, std::string::npos},
      };
  for (const auto& [text, pos, end] : cases)
    EXPECT_EQ(find_block_end(text, pos), end) << text;

  // Nesting as deep as a request can make it costs no call depth.
  const std::string deep = std::string(2000000, '{') + std::string(2000000, '}');
  // Two million openers balanced by two million closers form one block, so its end is the string's
  // full length; with openers only, nothing closes and the result is npos.
  EXPECT_EQ(find_block_end(deep, 0), deep.size());
  EXPECT_EQ(find_block_end(std::string(2000000, '{'), 0), std::string::npos);
}

TEST(Template_Expansion, ExpandsAnElementAsItsTemplateSays) {
  const Tags two = {{"a", "1"}, {"b", "<x>"}};
  const Tags three = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  const Tags none;
  const std::vector<Uint64> refs = {Uint64(7), Uint64(8)};
  const std::vector<Relation_Entry> members = {Relation_Entry(Uint64(5), 1, 0),
                                               Relation_Entry(Uint64(6), 2, 9)};
  const std::map<uint32_t, std::string> roles = {{0, "in&out"}};

  // The id lies above 2^32, so the "{{{id}}}" case shows that it is printed in full.
  Template_Element node;
  node.id = 5000000000ull;
  node.type = "node";
  node.south = 1;
  node.west = 2;
  node.tags = &two;
  // With these coordinates and no tags, the cases expect the coords, tags and members sections of
  // this copy to print nothing.
  Template_Element unplaced = node;
  unplaced.south = 100;
  unplaced.west = 200;
  unplaced.tags = nullptr;
  // With all four bounds at 200, the bbox section falls back to the body of its none block, or to
  // its own body unexpanded when it has no none block.
  Template_Element way;
  way.id = 3;
  way.type = "way";
  way.south = way.west = way.north = way.east = 200;
  way.node_refs = &refs;
  Template_Element boxed = way;
  boxed.south = 1;
  boxed.west = 2;
  boxed.north = 3;
  boxed.east = 4;
  boxed.zoom = 9;
  Template_Element relation;
  relation.id = 4;
  relation.type = "relation";
  relation.members = &members;
  relation.roles = &roles;
  // An empty tag list prints no tags, while the members section of a way repeats once per node
  // ref, so "y" appears twice.
  Template_Element untagged = way;
  untagged.tags = &none;
  Template_Element three_tags = way;
  three_tags.tags = &three;

  struct Case {
    std::string text;
    const Template_Element* element;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"{{{id}}}}", &node, "5000000000}"},
      {"{{{type}}} {{{name}}} {{foo:bar}}", &node, "node {{{name}}} {{foo:bar}}"},
      {"{{tags:{{{key}}}={{{value}}}; }}", &node, "a=1; b=&lt;x&gt;; "},
      {"{{tags:{{first:[{{{key}}}]}}, {{{key}}}}}", &three_tags, "[a], b, c"},
      {"[{{tags:x}}{{members:y}}]", &untagged, "[yy]"},
      {"[{{tags:x}}{{members:y}}]", &unplaced, "[]"},
      {"{{bbox:{{{south}}},{{{west}}}{{none:n/a}}}}", &way, "n/a"},
      {"{{bbox:{{{south}}},{{{west}}}{{none:n/a}}}}", &boxed, "1.0000000,2.0000000"},
      {"{{bbox:{{{south}}},{{{west}}}{{none:n/a}}}}", &node, ""},
      {"{{bbox:({{{south}}})}}", &way, "({{{south}}})"},
      {"{{bbox:{{{lat}}} {{{lon}}} {{{zoom}}} {{{north}}} {{{east}}} {{{id}}}}}", &boxed,
       "2.0000000 3.0000000 9 3.0000000 4.0000000 3"},
      {"{{coords:{{{lat}}} {{{lon}}}}}", &node, "1.0000000 2.0000000"},
      {"{{coords:{{{lat}}} {{{lon}}}}}", &unplaced, ""},
      {"{{coords:{{none:x}}}}", &node, "{{none:x}}"},
      {"{{members:{{{ref}}} {{{id}}};}}", &way, "7 {{{id}}};8 {{{id}}};"},
      {"{{members:{{{id}}}:{{{type}}} {{{ref}}} {{{role}}};}}", &relation,
       "4:node 5 in&amp;out;4:way 6 ???;"},
      {"a{{tags:{{{key}}}", &node, "a{{tags:{{{key}}}"},
      {"{{{id}}}{{tags:x", &node, "5000000000{{tags:x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process_template(c.text, *c.element), c.expected) << c.text;
}

// The head form takes only a count, so any other placeholder stays as it is; in "{{{{{{count}}}",
// only the final "{{{count}}}" expands and the three leading braces are copied.
TEST(Template_Expansion, HeadKnowsOnlyTheCount) {
  EXPECT_EQ(process_template("Found {{{count}}} elements {{{id}}}", 3),
            "Found 3 elements {{{id}}}");
  EXPECT_EQ(process_template("{{{{{{count}}}", 0), "{{{0");
  // antiprocess_coords keeps only the body of a none block, and returns the text unchanged when it
  // finds none, as in "a{{x". extract_first returns the body of a first block, and "" when an
  // unclosed block comes before it.
  EXPECT_EQ(antiprocess_coords("a{{x}}{{none:b}}"), "b");
  EXPECT_EQ(antiprocess_coords("a{{x"), "a{{x");
  EXPECT_EQ(extract_first("{{first:b}}c"), "b");
  EXPECT_EQ(extract_first("{{x{{first:b}}"), "");
}

}  // namespace
