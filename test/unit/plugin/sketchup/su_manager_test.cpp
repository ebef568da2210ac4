// The registry's lookups by kind, the edit list's discard, and the hand-over
// of engine material nodes when the editor replaces or deletes one.
#include <random>

#include "mirror_fixture.h"

namespace Vorlux {
namespace {

using SuManagerTest = MirrorTest;

TEST_F(SuManagerTest, LookupsAnswerOnlyForTheirKind) {
  AddDefinition(10);
  AddInstance(11, 10);
  // The id is present in the registry but holds a null pointer, a state the lookups must treat
  // like a missing id.
  SketchupManager::SetEntity(12, nullptr);

  // The root answers to id -2 through GetDefinition although the definitions' own table does not
  // list it.
  EXPECT_EQ(SketchupManager::GetDefinition(-2), SketchupManager::GetRoot());
  EXPECT_EQ(SketchupManager::Definitions().count(-2), 0u) << "the root is no registered definition";
  EXPECT_NE(SketchupManager::GetDefinition(10), nullptr);
  EXPECT_EQ(SketchupManager::GetInstance(10), nullptr);
  EXPECT_NE(SketchupManager::GetInstance(11), nullptr);
  EXPECT_EQ(SketchupManager::GetDefinition(11), nullptr);
  EXPECT_FALSE(SketchupManager::IsEntityValid(12)) << "a null entry counts as absent";
  EXPECT_EQ(SketchupManager::GetEntity(12), nullptr);
}

// The lookup without a reference count answers as the registry's other
// accessors do through any mix of insertions, replacements, erasures and
// flushes (ids clustered so that probe runs are long and erasures shift
// them).
TEST_F(SuManagerTest, FindEntityAgreesWithTheRegistry) {
  // The fixed seed repeats the same sequence of edits on each run, so a failure can be reproduced.
  std::mt19937 rng(5);
  // Keeps replaced and erased instances alive. Otherwise a new instance could get a freed one's
  // address, and a stale pointer would pass for the right one.
  std::vector<std::shared_ptr<Instance>> kept;
  auto agree = [&] {
    // Starts below zero to cover the root's id and its neighbours, then goes through the whole
    // range of ids the steps below use.
    for (int id = -3; id < 3000; id += 1) {
      std::shared_ptr<Entity> entry = SketchupManager::GetEntity(id);
      ASSERT_EQ(SketchupManager::FindEntity(id), entry.get()) << id;
    }
    // Counts by hand, skipping null entries and other kinds, to check the count the registry
    // reports.
    size_t instances = 0;
    for (const auto& entry : SketchupManager::Entities()) instances += entry.second && entry.second->IsInstance();
    ASSERT_EQ(SketchupManager::InstanceCount(), instances);
  };
  for (int round = 0; round < 3; ++round) {
    for (int step = 0; step < 4000; ++step) {
      // The second round multiplies by 64 before wrapping at 3000, which leaves only multiples of
      // 8: 47 gives 3008 and so id 8. Its 4000 steps thus fall on 375 ids and mostly hit ones
      // already used.
      int const id = static_cast<int>(rng() % 3000) * (round == 1 ? 64 : 1) % 3000;
      // Half the steps insert or replace, a quarter erase and a quarter store a null entry.
      switch (rng() % 4) {
        case 0:
        case 1: kept.push_back(AddInstance(id, 10)); break;
        case 2: SketchupManager::EraseEntity(id); break;
        default: SketchupManager::SetEntity(id, nullptr);
      }
    }
    agree();
    // Flushing after the second round makes the third one fill an emptied registry again.
    if (round == 1) {
      SketchupManager::FlushEntities();
      agree();
    }
  }
}

TEST_F(SuManagerTest, DiscardTakesEveryOccurrenceOffTheEditList) {
  auto kept = AddInstance(1, 10);
  auto dropped = AddInstance(2, 10);
  // The dropped instance is listed twice, on both sides of the kept one, so removing just the
  // first match would leave it listed.
  for (auto const& i : {dropped, kept, dropped}) {
    i->SetEditFlag(true);
    SketchupManager::AddEditInstance(i);
  }
  SketchupManager::DiscardEntity(dropped);
  SketchupManager::DiscardEntity(AddDefinition(10));  // definitions: nothing
  SketchupManager::DiscardEntity(nullptr);
  // Clearing resets the edit flag of the instances still listed, so the flags show afterwards who
  // was on the list.
  SketchupManager::ClearEditList(false);
  EXPECT_FALSE(kept->EditMode());
  EXPECT_TRUE(dropped->EditMode()) << "no longer listed, so not cleared";
}

TEST_F(SuManagerTest, DiscardedMaterialNodeTakesItsMaterialsAlong) {
  auto uses = AddMaterial(20001, true);
  auto other = AddMaterial(20002, true);
  AddMaterial(20003, false);
  // Saved first, because the material no longer has its node after the discard.
  ApiNode* gone = uses->GetNode();

  SketchupManager::DiscardVorluxMaterial(gone);
  EXPECT_FALSE(SketchupManager::IsMaterialValid(20001));
  EXPECT_EQ(uses->GetNode(), nullptr) << "the mirror let go of the node";
  EXPECT_TRUE(SketchupManager::IsMaterialValid(20002));
  EXPECT_FALSE(SketchupManager::IsMaterialValid(20003)) << "it had no node to begin with";

  // A node no material uses still sweeps the node-less ones out.
  AddMaterial(20004, false);
  ApiNode* unused = ApiNode::create(16, ApiProjectManager::rootNodeGraph(), true);
  SketchupManager::DiscardVorluxMaterial(unused);
  EXPECT_FALSE(SketchupManager::IsMaterialValid(20004));
  EXPECT_EQ(SketchupManager::GetMaterial(20002), other);
}

TEST_F(SuManagerTest, ReplacedMaterialNodeIsUsedFromThenOn) {
  auto a = AddMaterial(20011, true);
  auto b = AddMaterial(20012, true);
  ApiNode* old_node = a->GetNode();
  ApiNode* b_node = b->GetNode();
  ApiNode* new_node = ApiNode::create(16, ApiProjectManager::rootNodeGraph(), true);

  // Only the material holding the old node changes over; the other one keeps its own.
  SketchupManager::ReplaceVorluxMaterial(old_node, new_node);
  EXPECT_EQ(a->GetNode(), new_node);
  EXPECT_EQ(b->GetNode(), b_node);
  SketchupManager::ReplaceVorluxMaterial(nullptr, new_node);
  EXPECT_EQ(b->GetNode(), b_node) << "a null old node names no material";
}

}  // namespace
}  // namespace Vorlux
