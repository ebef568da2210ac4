// The splice of re-walked runs into a record's placements, against the
// obvious rebuild: every slot's entries in slot order, a re-walked slot's
// replaced by its new run.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "sketchup/sync/splice.h"

namespace Vorlux {
namespace {

Matrix<float> Tagged(float tag) {
  Matrix<float> m{};
  m[0][0] = tag;
  m[2][3] = -tag;
  return m;
}

struct Placements {
  std::vector<uint32_t> slots;
  std::vector<Matrix<float>> matrices;
};

// Slot -> the tags of its matrices, in order.
using Layout = std::map<uint32_t, std::vector<float>>;

Placements Build(Layout const& layout) {
  Placements p;
  for (auto const& [slot, tags] : layout)
    for (float tag : tags) {
      p.slots.push_back(slot);
      p.matrices.push_back(Tagged(tag));
    }
  return p;
}

struct Case {
  char const* name;
  Layout before;
  Layout runs;  // re-walked slots and their new tags (empty: dropped)
  bool changed;
};

void Check(Case const& c) {
  Placements p = Build(c.before);
  std::vector<PlacementRun> runs;
  std::vector<Matrix<float>> fresh;
  Layout after = c.before;
  for (auto const& [slot, tags] : c.runs) {
    runs.push_back({slot, static_cast<uint32_t>(fresh.size()), static_cast<uint32_t>(tags.size())});
    for (float tag : tags) fresh.push_back(Tagged(tag));
    if (tags.empty())
      after.erase(slot);
    else
      after[slot] = tags;
  }
  SpliceScratch scratch;
  EXPECT_EQ(SplicePlacements(p.slots, p.matrices, runs, fresh.data(), scratch), c.changed) << c.name;
  Placements const expected = Build(after);
  EXPECT_EQ(p.slots, expected.slots) << c.name;
  ASSERT_EQ(p.matrices.size(), expected.matrices.size()) << c.name;
  for (size_t k = 0; k < p.matrices.size(); ++k)
    EXPECT_EQ(p.matrices[k][0][0], expected.matrices[k][0][0]) << c.name << " at " << k;
}

TEST(SpliceTest, RunsReplaceTheirSlotsEntries) {
  const Case cases[] = {
      {"no runs", {{1, {1}}, {2, {2}}}, {}, false},
      {"same length, same matrices", {{1, {1}}, {2, {2, 3}}}, {{2, {2, 3}}}, false},
      {"same length, moved", {{1, {1}}, {2, {2, 3}}, {4, {4}}}, {{2, {7, 8}}}, true},
      {"grows in the middle", {{1, {1}}, {2, {2}}, {3, {3}}}, {{2, {5, 6, 7}}}, true},
      {"shrinks in the middle", {{1, {1}}, {2, {2, 3, 4}}, {3, {5}}}, {{2, {9}}}, true},
      {"dropped", {{1, {1}}, {2, {2}}, {3, {3}}}, {{2, {}}}, true},
      {"new slot between", {{1, {1}}, {3, {3}}}, {{2, {2}}}, true},
      {"new slot first and last", {{2, {2}}}, {{1, {1}}, {3, {3, 4}}}, true},
      {"into an empty record", {}, {{5, {1, 2}}}, true},
      {"everything dropped", {{1, {1}}, {2, {2}}}, {{1, {}}, {2, {}}}, true},
      {"mixed growth and shrink",
       {{0, {0}}, {1, {1, 1}}, {2, {2}}, {3, {3, 3, 3}}, {4, {4}}, {6, {6}}},
       {{1, {9}}, {3, {8, 8, 8, 8, 8}}, {5, {7}}, {6, {}}},
       true},
      {"growth before shrink", {{1, {1}}, {2, {2}}, {3, {3, 3, 3}}, {4, {4}}}, {{1, {5, 5, 5}}, {3, {6}}}, true},
  };
  for (Case const& c : cases) Check(c);
}

// Many random splices, including long runs of one slot and slots far apart
// (the search starts from an even spread's guess).
TEST(SpliceTest, RandomSplicesMatchTheRebuild) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    Case c{"random", {}, {}, true};
    float tag = 1;
    const uint32_t slots = 1 + rng() % 40;
    for (uint32_t s = 0; s < slots; ++s) {
      if (rng() % 3 == 0) continue;
      const uint32_t slot = s * (1 + rng() % 50);
      std::vector<float>& tags = c.before[slot];
      for (uint32_t k = 0, n = 1 + rng() % 4; k < n; ++k) tags.push_back(tag++);
    }
    std::vector<uint32_t> candidates;
    for (auto const& entry : c.before) candidates.push_back(entry.first);
    for (int extra = 0; extra < 3; ++extra) candidates.push_back(rng() % 2000);
    for (uint32_t slot : candidates) {
      if (rng() % 4 != 0) continue;
      std::vector<float>& tags = c.runs[slot];
      for (uint32_t k = 0, n = rng() % 5; k < n; ++k) tags.push_back(tag++);
    }
    // New tags everywhere: a splice with runs changes something unless all
    // its runs drop slots that were never there.
    bool changes = false;
    for (auto const& [slot, tags] : c.runs) changes = changes || !tags.empty() || c.before.count(slot);
    c.changed = changes;
    Check(c);
  }
}

TEST(SpliceTest, SlotBoundFindsTheFirstEntryNotBelow) {
  const std::vector<uint32_t> slots = {0, 0, 3, 3, 3, 4, 9, 9, 20, 21, 21, 100};
  for (uint32_t slot = 0; slot <= 101; ++slot) {
    size_t expected = 0;
    while (expected < slots.size() && slots[expected] < slot) ++expected;
    EXPECT_EQ(SlotBound(slots, 0, slots.size(), slot), expected) << slot;
    EXPECT_EQ(SlotBound(slots, 4, slots.size(), slot), std::max<size_t>(expected, 4)) << slot;
  }
}

}  // namespace
}  // namespace Vorlux
