#include "util/stepped_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// An item sorted by its key alone; its place in the input tells equal keys
// apart, so that a result that is not stable shows.
using Item = std::pair<int, std::size_t>;
struct ByKey {
  bool operator()(const Item& a, const Item& b) const { return a.first < b.first; }
};

std::vector<Item> itemsOf(const std::vector<int>& keys) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < keys.size(); ++i) items.emplace_back(keys[i], i);
  return items;
}

// Sorts `items` a budget at a time; returns how many steps it took and the
// most work one step reported.
std::pair<std::size_t, std::size_t> sortInSteps(std::vector<Item>& items, std::size_t budget) {
  std::vector<Item> scratch(items.size());
  SteppedSort<Item, ByKey> sort(items.data(), items.size(), scratch.data(), ByKey{});
  std::size_t steps = 0;
  std::size_t most = 0;
  for (bool done = false; !done;) {
    std::size_t spent = 0;
    done = sort.step(budget, spent);
    ++steps;
    most = std::max(most, spent);
    if (steps > 10 * items.size() + 10) break;  // a sort that never ends fails below
  }
  return {steps, most};
}

TEST(SteppedSort, SortsStablyWhateverTheBudget) {
  std::mt19937 random(7);
  std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, std::vector<int>(100, 5)};
  for (const std::size_t size : {31, 32, 33, 64, 65, 1000, 4097}) {
    std::vector<int> keys(size);
    for (int& key : keys) key = static_cast<int>(random() % (size / 3 + 1));
    inputs.push_back(keys);
    std::vector<int> descending(size);
    for (std::size_t i = 0; i < size; ++i) descending[i] = static_cast<int>(size - i);
    inputs.push_back(descending);
  }
  for (const std::vector<int>& keys : inputs) {
    std::vector<Item> expected = itemsOf(keys);
    std::stable_sort(expected.begin(), expected.end(), ByKey{});
    for (const std::size_t budget : {std::size_t{1}, std::size_t{5}, std::size_t{100}, SIZE_MAX}) {
      SCOPED_TRACE(std::to_string(keys.size()) + " items, budget " + std::to_string(budget));
      std::vector<Item> items = itemsOf(keys);
      sortInSteps(items, budget);
      EXPECT_EQ(items, expected);
    }
  }
}

TEST(SteppedSort, NoStepGoesFarPastItsBudget) {
  std::mt19937 random(11);
  std::vector<int> keys(20000);
  for (int& key : keys) key = static_cast<int>(random());
  std::vector<Item> items = itemsOf(keys);
  constexpr std::size_t budget = 500;
  const auto [steps, most] = sortInSteps(items, budget);
  // A run sorted by insertion may pass the budget, by its own work at most.
  constexpr std::size_t run = SteppedSort<Item, ByKey>::insertionRun;
  EXPECT_LE(most, budget + run * run);
  // Some fifteen passes over the items, each a unit an item.
  EXPECT_GT(steps, keys.size() * 10 / budget);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), ByKey{}));
}

}  // namespace
}  // namespace corvane
