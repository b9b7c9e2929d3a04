#include "system/gnssd/pooled_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Block : gnssd::PooledBlocks<Block> {
  virtual ~Block() = default;
  int value = 0;
};

// A derived class of another size must not be served from the base's list.
struct LargerBlock : Block {
  char extra[64] = {};
};

TEST(PooledBlocks, FreedBlocksAreHandedOutAgain) {
  auto first = std::make_unique<Block>();
  const void* address = first.get();
  first.reset();
  auto second = std::make_unique<Block>();
  EXPECT_EQ(second.get(), address);
}

TEST(PooledBlocks, ManyLiveBlocksStayDistinctAndUsable) {
  std::vector<std::unique_ptr<Block>> blocks;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      blocks.push_back(std::make_unique<Block>());
      blocks.back()->value = i;
    }
    for (int i = 0; i < 300; ++i) ASSERT_EQ(blocks[static_cast<size_t>(i)]->value, i);
    blocks.clear();
  }
}

TEST(PooledBlocks, DerivedClassOfOtherSizeTakesTheGeneralAllocator) {
  // A freed block waits on the list, so a larger one served from it would
  // overrun it, whichever tests ran before.
  std::make_unique<Block>().reset();
  std::unique_ptr<Block> larger = std::make_unique<LargerBlock>();
  larger->value = 7;
  larger.reset();  // sized delete with the derived size
  auto plain = std::make_unique<Block>();
  EXPECT_EQ(plain->value, 0);
}

// Each thread has its own list, freed when the thread ends (the leak checker
// of the sanitizer build would report it otherwise).
TEST(PooledBlocks, ThreadsKeepListsOfTheirOwn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < 100; ++round) {
        std::vector<std::unique_ptr<Block>> blocks(50);
        for (auto& block : blocks) block = std::make_unique<Block>();
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
