// Make and convert on a small database: the properties of the compact list,
// the counter of derived ids, and the order and contents of converted
// elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/derived/derived_fixture.h"
#include "tests/query/element_tag_stand_in.h"
#include "tests/query/evaluators/expression_harness.h"

namespace {

using Texts = std::vector<std::string>;

// Reuses the small database and the run/all_errors helpers of Derived_Database_Test.
class Make_Convert : public Derived_Database_Test {};

// Only an explicit id that is a whole integer bypasses the counter. a=1 and c=2 come from the
// counter, b keeps 5, and d "x" takes 3. 0 is kept, and -1 is taken as an unsigned 64-bit value,
// printing 2^64−1. A leading space is accepted (" 7"→7) but a trailing one is not ("7 "→4). "0x10"
// gives 16 and "010" gives 8. "7.0", "" and the over-long number take 5, 6 and 7.
TEST_F(Make_Convert, ids_come_from_one_counter_unless_a_whole_integer_is_given) {
  const auto sets = run(
      "make a->.a; make b ::id=5->.b; make c->.c; make d ::id=\"x\"->.d; make e ::id=0->.e;"
      "make f ::id=-1->.f; make g ::id=\" 7\"->.g; make h ::id=\"7 \"->.h;"
      "make i ::id=\"0x10\"->.i; make j ::id=\"010\"->.j; make k ::id=\"7.0\"->.k;"
      "make l ::id=\"\"->.l; make m ::id=\"99999999999999999999\"->.m;",
      {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"});
  ASSERT_EQ(all_errors(), Texts{});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "a 1"}, {"b", "b 5"},  {"c", "c 2"}, {"d", "d 3"}, {"e", "e 0"},
      {"f", "f 18446744073709551615"},           {"g", "g 7"}, {"h", "h 4"},
      {"i", "i 16"}, {"j", "j 8"}, {"k", "k 5"}, {"l", "l 6"}, {"m", "m 7"}};
  for (const auto& [name, text] : expected) EXPECT_EQ(sets.at(name), Texts{text}) << name;
  // The counter ends at 7 because exactly seven of the thirteen elements (a, c, d, h, k, l, m)
  // drew from it.
  EXPECT_EQ(counter, 7u);
}

// Ids 1, 2 and 3 follow statement order. b="" keeps its empty value. count(nodes) gives 0 because
// the default set is still empty at that point. The generic keys of set s are node 1's ref, name
// and _x minus the excluded name, sorted so "_x" comes before "ref".
TEST_F(Make_Convert, make_sets_tags_in_written_order_and_generic_keys_of_a_set) {
  const auto sets = run(
      "make t a=\"x\",b=\"\",\"name:en\"=count(nodes)->.plain;"
      "node(1)->.s; make t s::=test_keyval(),!name->.keys;"
      "make t->.bare;",
      {"plain", "keys", "bare"});
  ASSERT_EQ(all_errors(), Texts{});
  EXPECT_EQ(sets.at("plain"), Texts{"t 1 a=x b= name:en=0"});
  // Without an element every key of the set gets the empty value.
  EXPECT_EQ(sets.at("keys"), Texts{"t 2 _x= ref="});
  EXPECT_EQ(sets.at("bare"), Texts{"t 3"});
}

// make first takes id 1, so the four converted elements get 2 to 5. With ::id from the ref tag,
// node 1 and way 1 both get 1 and relation 5 gets 5; only node 2, which lacks ref, draws 6 from
// the counter. Converting the unset set .nothing yields nothing and uses no id, so the last make
// gets 7.
TEST_F(Make_Convert, convert_walks_kinds_in_order_and_numbers_the_elements_without_id) {
  const auto sets = run(
      "make first->.f; (rel(5); way(1); node(2); node(1);); convert d->.all;"
      "convert d ::id=test_tag(\"ref\")->.ids; .nothing convert d->.none; make last->.l;",
      {"all", "ids", "none", "l"});
  ASSERT_EQ(all_errors(), Texts{});
  EXPECT_EQ(sets.at("all"), (Texts{"d 2", "d 3", "d 4", "d 5"}));
  // Node 1 and way 1 share their id; node 2 has no ref and gets the
  // counter. A stored set is kept sorted by id.
  EXPECT_EQ(sets.at("ids"), (Texts{"d 1", "d 1", "d 5", "d 6"}));
  EXPECT_EQ(sets.at("none"), Texts{});
  EXPECT_EQ(sets.at("l"), Texts{"last 7"});
}

// The generic item puts the element's tags, sorted by key, where it stands between a=1 and z=2. A
// key declared elsewhere in the same list, such as !name or name="N", is left out of the copy.
// That key appears only at its own place, so way 1 also gets name=N. For from_set the keys come
// from set s, but the values come from the converted element; a and z of .copy are dropped because
// s lacks them.
TEST_F(Make_Convert, generic_items_copy_tags_where_they_stand_except_declared_keys) {
  const auto sets = run(
      "(node(1); way(1););"
      "convert d a=\"1\",::=test_keyval(),z=\"2\"->.copy;"
      "convert d ::=test_keyval(),!name->.declared;"
      "convert d ::=test_keyval(),name=\"N\"->.replaced;"
      "node(1)->.s; .copy convert e s::=test_keyval()->.from_set;",
      {"copy", "declared", "replaced", "from_set"});
  ASSERT_EQ(all_errors(), Texts{});
  EXPECT_EQ(sets.at("copy"), (Texts{"d 1 a=1 _x=u name=A ref=1 z=2",
                                    "d 2 a=1 highway=x ref=1 z=2"}));
  EXPECT_EQ(sets.at("declared"), (Texts{"d 3 _x=u ref=1", "d 4 highway=x ref=1"}));
  EXPECT_EQ(sets.at("replaced"), (Texts{"d 5 _x=u ref=1 name=N", "d 6 highway=x ref=1 name=N"}));
  // Every key of the set on every element, empty where the element lacks it;
  // derived elements are converted with their own tags.
  EXPECT_EQ(sets.at("from_set"), (Texts{"e 7 _x=u name=A ref=1", "e 8 _x= name= ref=1"}));
}

// make x takes id 1 and the convert takes 2. The generic copy sorts "_y" before "k", and test_tag
// reads the derived element's own tag k. The result goes to the default set "_".
TEST_F(Make_Convert, converted_derived_elements_offer_their_own_tags) {
  const auto sets = run("make x k=\"v\",\"_y\"=\"w\"->.m; .m convert y ::=test_keyval(),n=test_tag(\"k\");",
                        {"_"});
  ASSERT_EQ(all_errors(), Texts{});
  EXPECT_EQ(sets.at("_"), Texts{"y 2 _y=w k=v n=v"});
}

// A request and the exact list of parse and static errors it must produce.
struct Item_Case {
  std::string request;
  Texts errors;
};

// Each message starts with "1: ", the request's line. Some faults produce a second message from
// the later validation of the same item, as with "::=" or "::x" in make. Quoting allows "." in a
// key, and make takes no input set.
TEST_F(Make_Convert, faulty_items_are_refused_with_their_messages) {
  const Item_Case cases[] = {
      {"make t a=1,a=2;", {"1: A key cannot be added twice to an element: \"a\""}},
      {"make t a=1,!a,a=3;",
       {"1: A key cannot be added twice to an element: \"a\"",
        "1: A key cannot be added twice to an element: \"a\"",
        "1: A key cannot be added twice to an element: \"a\""}},
      {"make t ::=1;",
       {"1: The generic tag set property can only be called from convert",
        "1: For the statement \"set-prop\" in mode \"keytype\"=\"tag\", the attribute \"k\" "
        "must be nonempty."}},
      {"make t ::x=1;",
       {"1: The only allowed special properties are \"id\" and \"geometry\"",
        "1: For the statement \"set-prop\" in mode \"keytype\"=\"tag\", the attribute \"k\" "
        "must be nonempty."}},
      {"make t x.y=1;",
       {"1: if special character \".\" is present in property name then the property name "
        "must be in quotes",
        "1: \"=\" cannot be used as binary operator"}},
      {"make t \"x.y\"=1;", {}},
      {"make t ::geom=1;",
       {"1: Property assignment needs a right-hand-side value",
        "1: Evaluator for geometry expected, but function \"test-literal\" is an evaluator for "
        "string."}},
      {"make t ::id=1,::id=2;",
       {"1: A make statement can have at most one set-prop statement of subtype setting the "
        "id."}},
      {"make t ::geom=test_geom(),::geom=test_geom();",
       {"1: A make statement can have at most one set-prop statement of subtype setting the "
        "geometry."}},
      {"make t s::=1,r::=2;", {"1: A make statement can have at most one any-key set-prop statement."}},
      {"convert t ::id=1,::id=2;",
       {"1: A convert statement can have at most one set-prop statement of subtype setting "
        "the id."}},
      {"convert t ::=1,::=2;",
       {"1: A convert statement can have at most one any-key set-prop statement."}},
      {"convert t ::geom=test_geom(),::geom=test_geom();",
       {"1: A convert statement can have at most one set-prop statement of subtype setting "
        "the geometry."}},
      {"make;", {"1: The attribute type must be set to a nonempty string."}},
      {".a make t;", {"1: Unknown attribute \"from\" in element \"make\"."}},
  };
  // No set names are asked for; run resets the recorded errors each time, so each case sees only
  // its own messages.
  for (const Item_Case& c : cases) {
    run(c.request, {});
    EXPECT_EQ(all_errors(), c.errors) << c.request;
  }
}

}  // namespace
