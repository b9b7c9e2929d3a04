// Statements that exist only in the test build of tessel_query, so that
// requests can reach the memory and time limits before the real language
// has statements that fill sets. Their element names start with "test-",
// which the request language never uses.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "query/resource_manager.h"
#include "elements/set.h"
#include "query/statement.h"
#include "query/statement_factory.h"
#include "tests/query/unprinted_statement.h"

namespace {

// <test-fill n="N"/>: puts N nodes (ids 1 to N, all at one index) into the
// set "_". It runs no health check of its own: the limit is left to the
// final check of the root.
class Test_Fill_Statement : public Unprinted<Output_Statement> {
 public:
  Test_Fill_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
      : Unprinted(line_number) {
    Attributes allowed = {{"n", "0"}};
    eval_attributes_array(get_name(), allowed, attributes);
    const long long n = std::strtoll(allowed["n"].c_str(), nullptr, 10);
    if (n < 0)
      add_static_error("test-fill needs a count of at least 0.");
    else
      count_ = static_cast<uint64_t>(n);
  }

  std::string get_name() const override { return "test-fill"; }

  void execute(Resource_Manager& rman) override {
    Set result;
    if (count_ == 0) {
      transfer_output(rman, result);
      return;
    }
    std::vector<Node_Skeleton>& nodes = result.nodes[Uint32_Index(0u)];
    nodes.reserve(count_);
    for (uint64_t id = 1; id <= count_; ++id)
      nodes.emplace_back(Uint64(id), 0u);
    transfer_output(rman, result);
  }

 private:
  uint64_t count_ = 0;
};

// <test-spin seconds="S"/>: runs the health check until a limit ends the
// request or S seconds (at most 30) have passed. The stop makes a broken
// limit show as a request that ends normally instead of one that hangs.
class Test_Spin_Statement : public Unprinted<Statement> {
 public:
  Test_Spin_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
      : Unprinted(line_number) {
    Attributes allowed = {{"seconds", "30"}};
    eval_attributes_array(get_name(), allowed, attributes);
    const long long seconds = std::strtoll(allowed["seconds"].c_str(), nullptr, 10);
    stop_after_ = std::chrono::seconds(std::clamp(seconds, 0ll, 30ll));
  }

  std::string get_name() const override { return "test-spin"; }
  std::string get_result_name() const override { return ""; }

  void execute(Resource_Manager& rman) override {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < stop_after_) {
      rman.health_check(*this);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::chrono::seconds stop_after_{30};
};

Generic_Statement_Maker<Test_Fill_Statement> test_fill_maker("test-fill");
Generic_Statement_Maker<Test_Spin_Statement> test_spin_maker("test-spin");

}  // namespace
