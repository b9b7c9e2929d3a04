// The ranges of an around search are made once while its source tiles stay
// the same: a query asks for them for nodes, ways and relations, to read
// and to filter, and for a large radius making them costs more than reading
// what they hold.

#include "query/spatial/around_range_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/query/spatial/index_range_pairs.h"

namespace {

using spatial_test::r31;
using spatial_test::r32;

TEST(Around_Range_Cache, makes_each_range_set_once_per_source) {
  Around_Range_Cache cache;
  int widenings = 0;
  int parent_makings = 0;
  int node_makings = 0;
  auto widen_to = [&widenings](const Node_Ranges& ranges) {
    return [&widenings, ranges]() {
      ++widenings;
      return ranges;
    };
  };
  auto parents = [&parent_makings]() {
    ++parent_makings;
    return Way_Ranges({r31(1, 2)});
  };
  auto nodes = [&node_makings]() {
    ++node_makings;
    return Node_Ranges({r32(3, 4)});
  };
  const Node_Ranges source = {r32(10, 11)};
  const Node_Ranges other = {r32(10, 12)};

  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(cache.widened(source, widen_to({r32(5, 20)})), Node_Ranges({r32(5, 20)}));
    EXPECT_EQ(cache.parents(parents), Way_Ranges({r31(1, 2)}));
    EXPECT_EQ(cache.node_ranges(nodes), Node_Ranges({r32(3, 4)}));
  }
  EXPECT_EQ(widenings, 1);
  EXPECT_EQ(parent_makings, 1);
  EXPECT_EQ(node_makings, 1);

  // Another source drops what was kept for the first one.
  EXPECT_EQ(cache.widened(other, widen_to({r32(6, 21)})), Node_Ranges({r32(6, 21)}));
  cache.parents(parents);
  cache.node_ranges(nodes);
  EXPECT_EQ(widenings, 2);
  EXPECT_EQ(parent_makings, 2);
  EXPECT_EQ(node_makings, 2);
  EXPECT_EQ(cache.widened(source, widen_to({r32(5, 20)})), Node_Ranges({r32(5, 20)}));
  EXPECT_EQ(widenings, 3);
}

// A request stopped while its ranges were being widened leaves nothing
// behind that a later call could take for finished.
TEST(Around_Range_Cache, a_stopped_widening_is_not_kept) {
  Around_Range_Cache cache;
  const Node_Ranges source = {r32(10, 11)};
  cache.widened(source, []() { return Node_Ranges({r32(1, 2)}); });
  EXPECT_THROW(cache.widened({r32(7, 8)}, []() -> Node_Ranges { throw std::runtime_error("stop"); }),
               std::runtime_error);
  int widenings = 0;
  EXPECT_EQ(cache.widened({r32(7, 8)},
                          [&widenings]() {
                            ++widenings;
                            return Node_Ranges({r32(0, 9)});
                          }),
            Node_Ranges({r32(0, 9)}));
  EXPECT_EQ(widenings, 1);
}

}  // namespace
