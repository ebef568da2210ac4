#pragma once
// A running engine, emptied before each test, with helpers to make nodes in
// the project's root graph.
#include <gtest/gtest.h>

#include <vorlux/graph.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Vorlux::apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr));
    Vorlux::testing::resetEngine();
  }

  static Vorlux::ApiNodeGraph* Root() { return Vorlux::ApiProjectManager::rootNodeGraph(); }
  // A free node; `configure` gives its empty pins the engine's default inputs.
  static Vorlux::ApiNode* Make(Vorlux::NodeType type, bool configure = false) {
    Vorlux::ApiNode* node = Vorlux::ApiNode::create(type, Root(), configure);
    EXPECT_NE(node, nullptr) << "type " << type;
    return node;
  }
};
