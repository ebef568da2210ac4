// The failure switches of the test-support surface and the render-control
// log, with the render state each call leaves.
#include "engine_fixture.h"

using namespace Vorlux;

TEST_F(EngineTest, SharedStartFailsWithTheGivenText) {
  vt::failSharedStart("no licence");
  char const* error = nullptr;
  EXPECT_FALSE(apiMode_Shared_start("PLVXSKUP", false, &error, nullptr, nullptr));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "no licence");
  // A null text switches the failure off again, and the same start call then succeeds.
  vt::failSharedStart(nullptr);
  EXPECT_TRUE(apiMode_Shared_start("PLVXSKUP", false, &error, nullptr, nullptr));
}

TEST_F(EngineTest, NodeCreationFailsForTheChosenTypeOnly) {
  vt::failNodeCreation(15);
  // Made while the switch is on: creating a node of another type must still work. Type 15 is
  // refused both as an internal node of a pin and as a free item of a graph.
  ApiNode* rt = make(56);
  EXPECT_EQ(rt->createInternal(78, 15, true, true), nullptr);
  EXPECT_EQ(ApiNode::create(15, root(), true), nullptr);
  EXPECT_NE(ApiNode::create(16, root(), true), nullptr);
  // Passing false lifts the failure for this type, and the createInternal call that returned null
  // above now yields a node.
  vt::failNodeCreation(15, false);
  EXPECT_NE(rt->createInternal(78, 15, true, true), nullptr);
}

TEST_F(EngineTest, RootGraphCreationAndRenderTargetCanBeMadeToFail) {
  vt::failRootGraphCreation();
  EXPECT_EQ(ApiRootNodeGraph::create(3080100), nullptr);
  ApiNode* rt = make(56);
  vt::failSetRenderTarget();
  EXPECT_FALSE(ApiRenderEngine::setRenderTargetNode(rt));
  // Ends the failure without a call for the single switch, so the same node is accepted as target
  // straight afterwards.
  vt::resetFailureSwitches();
  EXPECT_TRUE(ApiRenderEngine::setRenderTargetNode(rt));
  EXPECT_FALSE(ApiRenderEngine::setRenderTargetNode(nullptr));
  EXPECT_FALSE(ApiRenderEngine::setRenderTargetNode(make(16)));
  // Neither the null nor the node of type 16 was accepted, and a refused call leaves the earlier
  // target in place.
  EXPECT_EQ(ApiRenderEngine::getRenderTargetNode(), rt);
  // Destroying the target also clears it in the render engine, so no pointer to a dead node is
  // handed out.
  rt->destroy();
  EXPECT_EQ(ApiRenderEngine::getRenderTargetNode(), nullptr);
}

TEST_F(EngineTest, RenderControlCallsAreLoggedInOrder) {
  struct Step {
    void (*call)();
    ApiRenderEngine::RenderState after;
  };
  // The order of the rows matters, as each starts from the state the previous one left. Pausing
  // gives RENDER_STOPPED in the first row, where nothing runs yet, but RENDER_PAUSED after a
  // restart. Continuing resumes a paused render and leaves a stopped one stopped.
  Step const steps[] = {
      {&ApiRenderEngine::pauseRendering, ApiRenderEngine::RENDER_STOPPED},
      {&ApiRenderEngine::restartRendering, ApiRenderEngine::RENDER_RUNNING},
      {&ApiRenderEngine::pauseRendering, ApiRenderEngine::RENDER_PAUSED},
      {&ApiRenderEngine::restartRendering, ApiRenderEngine::RENDER_RUNNING},
      {&ApiRenderEngine::pauseRendering, ApiRenderEngine::RENDER_PAUSED},
      {&ApiRenderEngine::continueRendering, ApiRenderEngine::RENDER_RUNNING},
      {&ApiRenderEngine::stopRendering, ApiRenderEngine::RENDER_STOPPED},
      {&ApiRenderEngine::continueRendering, ApiRenderEngine::RENDER_STOPPED},
  };
  for (Step const& s : steps) {
    s.call();
    EXPECT_EQ(ApiRenderEngine::renderState(), s.after);
  }
  ApiChangeManager::update();
  // Setting a null target is refused, yet the call is still logged: the log records calls, not
  // successes.
  ApiRenderEngine::setRenderTargetNode(nullptr);
  // Eight entries from the steps, then the two calls made after the loop. The state queries in
  // between leave no entry.
  std::vector<std::string> expected = {"pauseRendering", "restartRendering",   "pauseRendering", "restartRendering",
                                       "pauseRendering", "continueRendering",  "stopRendering",  "continueRendering",
                                       "update",         "setRenderTargetNode"};
  EXPECT_EQ(vt::renderCallLog(), expected);
  vt::clearRenderCallLog();
  EXPECT_TRUE(vt::renderCallLog().empty());
}
