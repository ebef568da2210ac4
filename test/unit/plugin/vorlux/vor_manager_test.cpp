// The render target, the geometry group and the render state machine, as
// the engine sees them (its render-control call log and its scene).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>

#include "vorlux/vor_manager.h"

namespace {

using namespace Vorlux;
namespace vt = Vorlux::testing;
using Calls = std::vector<std::string>;

class VorluxManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { apiMode_Shared_start("PLVXSKUP", true, nullptr, nullptr, nullptr); }
  void SetUp() override {
    VorluxManager::FlushGeometryGroup();
    vt::clearRenderCallLog();
  }

  // Puts the manager into `state` by the shortest route.
  static void Reach(VorluxManager::StateType state) {
    VorluxManager::SetRenderState(VorluxManager::Running);
    if (state == VorluxManager::Paused) VorluxManager::SetRenderState(VorluxManager::Paused);
    if (state == VorluxManager::Stopped) VorluxManager::SetRenderState(VorluxManager::Stopped);
    ASSERT_EQ(VorluxManager::GetRenderState(), state);
    vt::clearRenderCallLog();
  }

  static Calls RenderCalls() { return vt::renderCallLog(); }
};

// First in this file: every later case makes render targets, and the
// manager's state lives for the whole process.
TEST_F(VorluxManagerTest, NothingExistsBeforeTheFirstRenderTarget) {
  EXPECT_EQ(VorluxManager::RenderTarget(), nullptr);
  VorluxManager::InitGeometryGroup();
  EXPECT_EQ(VorluxManager::GeometryGroup(), nullptr);
  EXPECT_FALSE(VorluxManager::UpdateAndRestart());  // the engine refuses null
}

TEST_F(VorluxManagerTest, StateMachineMakesOneEngineCallPerChange) {
  using S = VorluxManager::StateType;
  const S stopped = VorluxManager::Stopped, paused = VorluxManager::Paused, running = VorluxManager::Running;
  const struct {
    S from, requested, to;
    Calls calls;
  } cases[] = {
      {stopped, running, running, {"restartRendering"}},
      {paused, running, running, {"continueRendering"}},
      {running, running, running, {}},
      {stopped, paused, stopped, {}},
      {paused, paused, paused, {}},
      {running, paused, paused, {"pauseRendering"}},
      {stopped, stopped, stopped, {}},
      {paused, stopped, stopped, {"stopRendering"}},
      {running, stopped, stopped, {"stopRendering"}},
      {running, static_cast<S>(7), running, {}},
      {paused, static_cast<S>(-1), paused, {}},
  };
  for (auto const& c : cases) {
    Reach(c.from);
    VorluxManager::SetRenderState(c.requested);
    EXPECT_EQ(VorluxManager::GetRenderState(), c.to) << c.from << " <- " << c.requested;
    EXPECT_EQ(RenderCalls(), c.calls) << c.from << " <- " << c.requested;
  }
}

TEST_F(VorluxManagerTest, StatesPrintByName) {
  const struct {
    VorluxManager::StateType state;
    char const* text;
  } cases[] = {{VorluxManager::Stopped, "Stopped"},
               {VorluxManager::Paused, "Paused"},
               {VorluxManager::Running, "Running"},
               {static_cast<VorluxManager::StateType>(9), "9"}};
  for (auto const& c : cases) {
    std::ostringstream out;
    out << c.state;
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST_F(VorluxManagerTest, UpdateAndRestartLeavesTheEngineRendering) {
  VorluxManager::CreateRenderTarget();
  const struct {
    VorluxManager::StateType from;
    Calls calls;
  } cases[] = {
      {VorluxManager::Stopped, {"setRenderTargetNode", "update", "restartRendering"}},
      {VorluxManager::Paused, {"setRenderTargetNode", "update", "continueRendering"}},
      {VorluxManager::Running, {"setRenderTargetNode", "update"}},
  };
  for (auto const& c : cases) {
    Reach(c.from);
    EXPECT_TRUE(VorluxManager::UpdateAndRestart());
    EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Running);
    EXPECT_EQ(RenderCalls(), c.calls) << c.from;
  }
}

TEST_F(VorluxManagerTest, UpdateAndRestartStopsWhenTheEngineRefusesTheTarget) {
  VorluxManager::CreateRenderTarget();
  Reach(VorluxManager::Paused);
  vt::failSetRenderTarget(true);
  EXPECT_FALSE(VorluxManager::UpdateAndRestart());
  vt::failSetRenderTarget(false);
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Paused);
  EXPECT_EQ(RenderCalls(), Calls{"setRenderTargetNode"});
}

TEST_F(VorluxManagerTest, CreateRenderTargetMakesOneDefaultViewWithEveryInput) {
  VorluxManager::CreateRenderTarget();
  ApiNode* first = VorluxManager::RenderTarget();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type(), 56);
  EXPECT_STREQ(first->name(), "Default View");
  EXPECT_EQ(first->uiOperationFlags(), 4u);
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(ApiRenderEngine::getRenderTargetNode(), first);
  EXPECT_TRUE(VorluxManager::IsRenderTarget(first));
  const struct {
    PinId pin;
    NodeType type;
  } inputs[] = {{19, 13}, {43, 14}, {311, 100}, {78, 15}, {136, 61}, {89, 24}};
  for (auto const& input : inputs) {
    ApiNode* node = first->inputNode(input.pin);
    ASSERT_NE(node, nullptr) << input.pin;
    EXPECT_EQ(node->type(), input.type) << input.pin;
  }

  // Again: the first one is destroyed, a fresh one stands alone.
  VorluxManager::CreateRenderTarget();
  ApiNode* second = VorluxManager::RenderTarget();
  EXPECT_TRUE(vt::isDestroyed(first));
  EXPECT_FALSE(VorluxManager::IsRenderTarget(first));
  EXPECT_TRUE(VorluxManager::IsRenderTarget(second));
  ApiNodeArray targets;
  ApiProjectManager::rootNodeGraph()->findNodes(56, targets);
  EXPECT_EQ(targets.size(), 1u);
}

TEST_F(VorluxManagerTest, OnlyItsOwnRenderTargetsCount) {
  VorluxManager::CreateRenderTarget();
  ApiNode* other = ApiNode::create(56, ApiProjectManager::rootNodeGraph(), true);
  EXPECT_FALSE(VorluxManager::IsRenderTarget(other));
  EXPECT_FALSE(VorluxManager::IsRenderTarget(nullptr));
  EXPECT_FALSE(VorluxManager::IsRenderTarget(ApiProjectManager::rootNodeGraph()));
}

TEST_F(VorluxManagerTest, OneGeometryGroupUntilFlushed) {
  VorluxManager::CreateRenderTarget();
  ApiNode* target = VorluxManager::RenderTarget();
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->type(), 3);
  EXPECT_EQ(target->connectedNode(111), group);

  VorluxManager::InitGeometryGroup();
  EXPECT_EQ(VorluxManager::GeometryGroup(), group);

  VorluxManager::FlushGeometryGroup();
  EXPECT_EQ(VorluxManager::GeometryGroup(), nullptr);
  EXPECT_FALSE(vt::isDestroyed(group));  // the flush only forgets it
  VorluxManager::InitGeometryGroup();
  ApiNode* fresh = VorluxManager::GeometryGroup();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, group);
  EXPECT_EQ(target->connectedNode(111), fresh);
}

// Last in this file: it resets the engine. Cleanup runs while the engine
// still has its scene, which goes right after it; nothing of that scene may
// stay in the manager, so that the next start (a new engine scene) never
// reaches a node of the old one.
TEST_F(VorluxManagerTest, CleanupForgetsEveryPageAndAFreshStartFollows) {
  VorluxManager::CreateRenderTarget();
  VorluxManager::InitGeometryGroup();
  VorluxManager::SetRenderTargetXml("Scene 1", VorluxManager::GetRenderTargetXml("Default View"));
  ASSERT_NE(VorluxManager::RenderTarget(), nullptr);
  ASSERT_NE(VorluxManager::GeometryGroup(), nullptr);

  VorluxManager::Cleanup();
  EXPECT_EQ(VorluxManager::RenderTarget(), nullptr);
  EXPECT_EQ(VorluxManager::GeometryGroup(), nullptr);

  vt::resetEngine();
  vt::keepDestroyedItems(0);  // a stale pointer's use would be a use after free
  VorluxManager::CreateRenderTarget();
  ApiNode* target = VorluxManager::RenderTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(VorluxManager::IsRenderTarget(target));
  EXPECT_STREQ(target->name(), "Default View");
  // The old "Scene 1" is gone with the old scene: a page call builds it anew.
  VorluxManager::SetRenderTargetXml("Scene 1", VorluxManager::GetRenderTargetXml("Default View"));
  EXPECT_NE(VorluxManager::RenderTarget(), target);
  EXPECT_STREQ(VorluxManager::RenderTarget()->name(), "Scene 1");
}

}  // namespace
