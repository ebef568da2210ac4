// Material types and the destroy operations every owner of engine nodes uses.
#include "nodegraph/node_utils.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace Vorlux {
namespace {

using NodeUtilsTest = EngineTest;

TEST(MaterialTypes, ListInOrderAndMembership) {
  EXPECT_EQ(NodeUtils::MaterialTypes(), (std::vector<NodeType>{17, 16, 120, 19, 20, 18, 121}));
  for (NodeType type : {17, 16, 120, 19, 20, 18, 121}) EXPECT_TRUE(NodeUtils::IsMaterialType(type)) << type;
  for (NodeType type : {0, -1, 1, 15, 21, 34, 56, 30007}) EXPECT_FALSE(NodeUtils::IsMaterialType(type)) << type;
}

TEST_F(NodeUtilsTest, SafeDestroyEndsAFreeNodeAndNullsThePointer) {
  ApiNode* node = Make(17);
  ApiNode* kept = node;
  NodeUtils::SafeDestroy(node);
  EXPECT_EQ(node, nullptr);
  EXPECT_TRUE(testing::isDestroyed(kept));

  ApiNode* none = nullptr;
  NodeUtils::SafeDestroy(none);  // nothing to do
  EXPECT_EQ(none, nullptr);
}

TEST_F(NodeUtilsTest, SafeDestroyLeavesAPinOwnedNodeToItsOwner) {
  ApiNode* material = Make(17);
  ApiNode* colour = material->createInternal(30, 33, true, true);
  ASSERT_NE(colour, nullptr);
  ApiNode* pointer = colour;
  NodeUtils::SafeDestroy(pointer);
  EXPECT_EQ(pointer, colour);
  EXPECT_FALSE(testing::isDestroyed(colour));
  EXPECT_EQ(material->connectedNode(30), colour);
}

TEST_F(NodeUtilsTest, SafeRecursiveDestroyEndsFreeInputsAndKeepsPinOwnedOnes) {
  ApiNode* material = Make(17);
  ApiNode* image = Make(34);
  ASSERT_TRUE(material->connectTo(18, image, true, false));
  ApiNode* colour = material->createInternal(30, 33, true, true);
  ApiNode* gamma = image->createInternal(57, 31, true, true);  // internal to the free input

  ApiNode* top = material;
  NodeUtils::SafeRecursiveDestroy(top);
  EXPECT_EQ(top, nullptr);
  EXPECT_TRUE(testing::isDestroyed(material));
  EXPECT_TRUE(testing::isDestroyed(image));
  // Pin-owned nodes go with their owners; the engine ends them, not us.
  EXPECT_TRUE(testing::isDestroyed(colour));
  EXPECT_TRUE(testing::isDestroyed(gamma));
}

TEST_F(NodeUtilsTest, DestroyItemEndsNodesAndGraphsAndIgnoresNull) {
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  ASSERT_NE(graph, nullptr);
  ApiNode* inside = ApiNode::create(17, graph, true);
  NodeUtils::DestroyItem(graph);
  EXPECT_TRUE(testing::isDestroyed(graph));
  EXPECT_TRUE(testing::isDestroyed(inside));
  NodeUtils::DestroyItem(nullptr);
}

}  // namespace
}  // namespace Vorlux
