/*
 * Tests how Requested_Context gathers per-set usage bits and how Prepare_Task_Context turns such a
 * request into prepared sets, role ids and user names over a small on-disk database. It also
 * checks the parse-time assertions that element and member functions appear in a fitting context.
 * Usage bits added without a set name wait in pending_usage until bind names them, and add merges
 * two requests by set name. The Prepared fixture writes the block files and installs two sets, so
 * each context built in a test reads only what its request asks for.
 */
#include "query/evaluation_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "query/token_tree.h"
#include "query/resource_manager.h"
#include "storage/transaction.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

// bind records the name even when nothing is pending, so a set can be listed with usage 0. The
// second bind moves the pending bits onto the existing entry rather than adding another, and
// clears pending_usage.
TEST(Requested_Context, BindCreatesTheEntryEvenWithoutPendingBits) {
  Requested_Context request;
  request.bind("a");
  ASSERT_EQ(request.object_usage.size(), 1u);
  EXPECT_EQ(request.object_usage[0].set_name, "a");
  EXPECT_EQ(request.object_usage[0].usage, 0u);

  // add_usage returns the request itself, which is what lets the calls chain.
  request.add_usage(Set_Usage::TAGS).add_usage(Set_Usage::META);
  request.bind("a");
  EXPECT_EQ(request.object_usage[0].usage, Set_Usage::TAGS | Set_Usage::META);
  EXPECT_EQ(request.pending_usage, 0u);
}

// Usage for a name already present is ORed into its entry, new names are appended after the
// existing ones, the right side's pending bits carry over and the name flags are ORed. "_"
// therefore ends with TAGS|GEOMETRY in first place.
TEST(Requested_Context, MergingKeepsOneEntryPerNameInOrderOfFirstMention) {
  Requested_Context left;
  left.add_usage("_", Set_Usage::TAGS).add_usage("b", Set_Usage::SKELETON);
  Requested_Context right;
  right.add_usage("c", Set_Usage::META).add_usage("_", Set_Usage::GEOMETRY);
  right.add_usage(Set_Usage::TAGS);
  right.add_user_names();

  left.add(right);
  ASSERT_EQ(left.object_usage.size(), 3u);
  EXPECT_EQ(left.object_usage[0].set_name, "_");
  EXPECT_EQ(left.object_usage[0].usage, Set_Usage::TAGS | Set_Usage::GEOMETRY);
  EXPECT_EQ(left.object_usage[1].set_name, "b");
  EXPECT_EQ(left.object_usage[2].set_name, "c");
  EXPECT_EQ(left.pending_usage, Set_Usage::TAGS);
  EXPECT_TRUE(left.user_names);
  EXPECT_FALSE(left.role_names);
}

// A text record: length as two bytes, then the text.
block_database::Bytes text_record(const std::string& text) {
  // Only the first of the two length bytes is set, so the helper fits texts shorter than 256
  // bytes, as all of those used here are.
  block_database::Bytes bytes(2 + text.size(), 0);
  bytes[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 2);
  return bytes;
}

// A user record is the 4-byte id followed by the name as a text record.
block_database::Bytes user(uint32_t id, const std::string& name) {
  block_database::Bytes bytes = block_database::u32(id);
  const block_database::Bytes text = text_record(name);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Takes the first derived of the first index; the caller needs a non-null set with at least one
// derived, as the fixture's sets have.
const Derived_Structure& derived(const Set_With_Context& context) {
  return context.set->deriveds.begin()->second.front();
}

class Prepared : public testing::Test {
 protected:
  // The role ids come from the group keys, which is why get_role_id("outer") later yields 2. Users
  // 5 and 9 share a single group.
  Prepared() {
    // Empty tag and metadata files: the stores open them even for no data.
    for (const char* kind : {"node_tags_local", "way_tags_local", "relation_tags_local",
                             "nodes_meta", "ways_meta", "relations_meta"})
      block_database::write_empty_block_file(dir.dir(), kind, 8, 0, 0);
    block_database::Block_Builder users;
    users.group(block_database::u32(0), {user(5, "ann"), user(9, "bo")});
    block_database::write_block_file(dir.dir(), "user_data", 8, 0, {{users.bytes()}});
    block_database::Block_Builder roles;
    roles.group(block_database::u32(1), {text_record("inner")});
    roles.group(block_database::u32(2), {text_record("outer")});
    block_database::write_block_file(dir.dir(), "relation_roles", 8, 0, {{roles.bytes()}});

    // One node and one derived, so the tag lookup has an element to attach to; only "a" also gets
    // the key value val=7.
    Set set;
    set.nodes[Uint32_Index(1u)].emplace_back(Uint64(3u), 0u);
    set.deriveds[Uint31_Index(0u)].emplace_back(
        "count", Uint64(1u), std::vector<std::pair<std::string, std::string>>{{"k", "v"}},
        nullptr);
    // Copied first because swap_set exchanges contents, leaving set with whatever the manager held
    // before.
    Set other = set;
    rman.swap_set("_", set);
    rman.swap_set("a", other);
    rman.set_value("a", "val", "7");
  }

  Temp_Dir dir;
  // Declaration order matters here: dir must exist before the transaction opens it, and the
  // transaction before the resource manager that holds it.
  Nonsynced_Transaction transaction{false, false, dir.dir(), ""};
  Resource_Manager rman{transaction, nullptr, nullptr, nullptr};
  Named_Statement stmt{"for", 3};
};

TEST_F(Prepared, PrefetchesExactlyWhatWasRequestedPerSet) {
  Requested_Context request;
  // TAGS waits until bind gives it to "_". The merged request then names "_", "a" and "missing",
  // hence three contexts. Only "_" asked for TAGS, so only it gets a tag context, and only "a"
  // asked for SET_KEY_VALUES, so only it gets key values.
  request.add_usage(Set_Usage::TAGS).bind("_");
  Requested_Context other;
  other.add_usage("_", Set_Usage::GEOMETRY);
  other.add_usage("a", Set_Usage::SET_KEY_VALUES | Set_Usage::META);
  other.add_usage("missing", Set_Usage::TAGS);
  request.add(other);

  Prepare_Task_Context context(request, stmt, rman);
  ASSERT_EQ(context.get_context_count(), 3u);

  const Set_With_Context* own = context.get_set("_");
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->set, rman.get_set("_"));
  EXPECT_TRUE(own->geometry_requested);
  EXPECT_NE(own->get_context(Uint31_Index(0u), derived(*own)).tags, nullptr);
  EXPECT_EQ(own->key_values, nullptr);
  EXPECT_EQ(own->parent, &context);

  const Set_With_Context* a = context.get_set("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->set, rman.get_set("a"));
  EXPECT_FALSE(a->geometry_requested);
  EXPECT_EQ(a->get_context(Uint31_Index(0u), derived(*a)).tags, nullptr);
  ASSERT_NE(a->key_values, nullptr);
  EXPECT_EQ(a->key_values->at("val"), "7");

  // A requested name that the manager does not hold still gets an entry, with a null set.
  const Set_With_Context* missing = context.get_set("missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->set, nullptr);
  EXPECT_FALSE(missing->geometry_requested);

  EXPECT_EQ(context.get_set("b"), nullptr);
  // Roles and users were not requested, so lookups fail even for names present on disk.
  EXPECT_EQ(context.get_role_id("outer"), -1);
  EXPECT_EQ(context.get_user_name(5), nullptr);
}

// A request for names alone prepares no set contexts. An unknown role gives -1 and an unknown user
// id gives null.
TEST_F(Prepared, RoleAndUserNamesOnlyWhenRequested) {
  Requested_Context request;
  request.add_role_names();
  request.add_user_names();
  Prepare_Task_Context context(request, stmt, rman);
  EXPECT_EQ(context.get_context_count(), 0u);
  EXPECT_EQ(context.get_role_id("outer"), 2);
  EXPECT_EQ(context.get_role_id("inner"), 1);
  EXPECT_EQ(context.get_role_id("nowhere"), -1);
  ASSERT_NE(context.get_user_name(9), nullptr);
  EXPECT_EQ(*context.get_user_name(9), "bo");
  EXPECT_EQ(context.get_user_name(6), nullptr);
}

// Token trees of one call: name(...) or base.name(...), on line 4.
Token_Tree call(const std::string& name, bool after_dot) {
  Token_Tree tree;
  auto add = [&tree](std::string token, uint32_t lhs, uint32_t rhs) {
    tree.tree.push_back(Token_Node{std::move(token), {4, 1}, lhs, rhs});
    return static_cast<uint32_t>(tree.tree.size() - 1);
  };
  const uint32_t name_node = add(name, 0, 0);
  const uint32_t call_node = add("(", name_node, 0);
  if (after_dot) add(".", add("base", 0, 0), call_node);
  return tree;
}

struct Assert_Case {
  std::string name;
  bool member;  // assert_member_in_context instead of the element one
  std::string function;
  bool after_dot;
  Statement::QL_Context context;
  bool accepted;
  std::string message;
};

// gtest uses PrintTo to show a failing parameter, so only the case name is printed.
void PrintTo(const Assert_Case& c, std::ostream* os) { *os << c.name; }

class Context_Assertions : public testing::TestWithParam<Assert_Case> {};

TEST_P(Context_Assertions, RefuseFunctionsWithoutTheirElementOrMember) {
  const Assert_Case& c = GetParam();
  Token_Tree tree = call(c.function, c.after_dot);
  Token_Node_Ptr node(tree, static_cast<uint32_t>(tree.tree.size() - 1));
  Recording_Error_Output errors;
  // Both assertions share one signature, so the case picks one of them as a plain function
  // pointer.
  auto check = c.member ? assert_member_in_context : assert_element_in_context;
  EXPECT_EQ(check(&errors, node, c.context), c.accepted);
  if (c.accepted) {
    EXPECT_TRUE(errors.parse_errors.empty());
  } else {
    ASSERT_EQ(errors.parse_errors.size(), 1u);
    EXPECT_EQ(errors.parse_errors[0], "4: " + c.message);
  }
  // With no error output the verdict must be the same; the rejection is then just not reported.
  EXPECT_EQ(check(nullptr, node, c.context), c.accepted);
}

const std::string element_message = " must be called in a context where it can evaluate an element";
const std::string member_message =
    " must be called in a context where it can evaluate an element's member";

// Element functions pass in elem_eval and member_eval and fail in once and make_item, while member
// functions pass only in member_eval. After a dot the message names the called function, not base.
// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Context_Assertions,
    testing::Values(
        Assert_Case{"IdInPlainCondition", false, "id", false, Statement::once, false,
                    "id(...)" + element_message},
        Assert_Case{"IdPerElement", false, "id", false, Statement::elem_eval, true, ""},
        Assert_Case{"IdPerMember", false, "id", false, Statement::member_eval, true, ""},
        Assert_Case{"LengthInMake", false, "length", false, Statement::make_item, false,
                    "length(...)" + element_message},
        Assert_Case{"PosInForExpression", true, "pos", false, Statement::elem_eval, false,
                    "pos(...)" + member_message},
        Assert_Case{"PosPerMember", true, "pos", false, Statement::member_eval, true, ""},
        Assert_Case{"CallAfterDot", true, "role", true, Statement::once, false,
                    "role(...)" + member_message}),
    [](const auto& info) { return info.param.name; });

// A bare token with no call node is reported as a "Void function", carrying the node's own line,
// 9.
TEST(Context_Assertion, NodeWithoutFunctionNameIsAVoidFunction) {
  Token_Tree tree;
  tree.tree.push_back(Token_Node{"x", {9, 2}, 0, 0});
  Recording_Error_Output errors;
  EXPECT_FALSE(assert_element_in_context(&errors, Token_Node_Ptr(tree, 1), Statement::once));
  ASSERT_EQ(errors.parse_errors.size(), 1u);
  EXPECT_EQ(errors.parse_errors[0], "9: Void function" + element_message);
}

}  // namespace
