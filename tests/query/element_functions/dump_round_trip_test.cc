// The compact form of every element function reads back to the same tree:
// the same compact text and the same XML form.

#include <gtest/gtest.h>

#include <string>

#include "tests/query/element_functions/element_contexts.h"

namespace {

// Holds the compact and XML dumps of one parsed expression, or, when nothing was built, an error
// message with both dumps left empty.
struct Dumped {
  std::string compact;
  std::string xml;
  std::string error;
};

// Parses `text` where elements are evaluated; a missing evaluator or any error yields the first
// message ("none built" when there is none), otherwise both dumps with an empty indent.
Dumped dump(const std::string& text) {
  harness::Expression expression(text, Statement::elem_eval);
  if (!expression.evaluator || !expression.all_errors().empty())
    return {"", "", expression.all_errors().empty() ? "none built" : expression.all_errors()[0]};
  return {expression.evaluator->dump_compact_ql(""), expression.evaluator->dump_xml(""), ""};
}

// Each entry is parsed, its compact dump parsed again, and the second parse must give the same
// compact and XML text; e.g. "007" dumps as "\"007\"", so the check compares that quoted form with
// itself, not with the source text.
TEST(Dump_Round_Trip, every_function_reads_back_to_itself) {
  const char* const corpus[] = {
      "id()", "type()", "t[\"name\"]", "t[t[\"a\"]]", "t[\"007\"]", "is_tag(\"a b\")",
      "is_tag(name)", "keys()", "version()", "timestamp()", "changeset()", "uid()", "user()",
      "::", "'abc'", "42", "-7", "007", "1.5", "1.50", "2e3", "inf", "\"a\\\"b\\n\\\\\"",
      "count_tags()", "count_members()", "count_members(ways)", "count_members(rels)",
      "count_distinct_members(relations)", "count_by_role(\"outer\")",
      "count_by_role(inner,ways)", "count_distinct_by_role(\"a\\\"b\",nodes)", "_.val",
      "x.key", "center(geom())", "trace(geom())", "hull(geom())",
      "center(hull(trace(geom())))", "is_closed()", "geom()", "length()", "lat()", "lon()",
      "pt(lat(),lon())", "pt(1,2)", "pt(\"51.5\",'-0.1')", "lstr(pt(1,2),pt(3,4),geom())",
      "poly(lstr(pt(0,0),pt(0,1),pt(1,1)))", "per_member(pos())", "per_member(ref())",
      "per_member(mtype())", "per_member(role())", "per_vertex(angle())",
      "per_member(per_member(pos()))", "per_member(pos()+1)", "number(t[\"x\"])+length()",
      "is_closed()?length():count_members()", "lrs_max(per_vertex(angle()))"};
  for (const char* text : corpus) {
    const Dumped first = dump(text);
    // ASSERT leaves the whole test at the first entry that fails to parse, so later entries go
    // unchecked until it passes.
    ASSERT_EQ(first.error, "") << text;
    const Dumped second = dump(first.compact);
    ASSERT_EQ(second.error, "") << text << " -> " << first.compact;
    EXPECT_EQ(second.compact, first.compact) << text;
    EXPECT_EQ(second.xml, first.xml) << text;
  }
}

}  // namespace
