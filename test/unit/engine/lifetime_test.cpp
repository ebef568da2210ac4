// Lifetime of items: what creation refuses, what destroy takes along, and
// that nothing reaches a destroyed node again.
#include "engine_fixture.h"

using namespace Vorlux;

TEST_F(EngineTest, CreationRefusesTypeZeroAndUnknownTypes) {
  for (NodeType type : {0, -1, 4, 29999}) {
    EXPECT_EQ(ApiNode::create(type, root(), true), nullptr) << type;
  }
  ApiNode* rt = make(56);
  EXPECT_EQ(rt->createInternal(89, 0, true, true), nullptr);
  EXPECT_EQ(ApiNode::create(1, nullptr, true), nullptr);
  EXPECT_EQ(owned(root()).size(), 1u);
}

TEST_F(EngineTest, DestroyUnlinksFromEveryDestination) {
  ApiNode* mesh = make(1);
  ApiArray<std::string> unused;
  std::vector<std::string> slots = {"mat_1", "mat_2"};
  ASSERT_TRUE(mesh->setArray(63, std::move(slots), true));
  ApiNode* map = make(2);
  ASSERT_TRUE(map->connectTo(59, mesh, true, false));
  ASSERT_TRUE(map->evaluate());
  ApiNode* material = make(17);
  ApiNode* link = make(30007);
  ASSERT_TRUE(map->connectToIx(1, material, true, false));
  ASSERT_TRUE(map->connectToIx(2, material, true, false));
  ASSERT_TRUE(link->connectTo(82, material, true, false));

  material->destroy();

  EXPECT_TRUE(vt::isDestroyed(material));
  EXPECT_EQ(map->connectedNodeIx(1), nullptr);
  EXPECT_EQ(map->connectedNodeIx(2), nullptr);
  EXPECT_EQ(link->connectedNode(82), nullptr);
  EXPECT_EQ(link->inputNode(82), nullptr);
  for (ApiItem* item : owned(root())) EXPECT_NE(item, material);
  // The stale pointer is safe and inert.
  EXPECT_STREQ(material->name(), "Diffuse material");
  EXPECT_FALSE(map->connectToIx(1, material, true, false));
  EXPECT_EQ(material->toNode(), nullptr);
  EXPECT_FALSE(material->set(185, 1.0f, true));
  EXPECT_EQ(material->pinCount(), 0u);
}

TEST_F(EngineTest, InternalNodesDieWithTheirOwnerAndWhenReplaced) {
  ApiNode* rt = make(56);
  ApiNode* direct = rt->createInternal(89, 24, true, true);
  ASSERT_NE(direct, nullptr);
  EXPECT_TRUE(direct->pinOwned());
  EXPECT_EQ(direct->graphOwner(), nullptr);
  EXPECT_EQ(direct->pinOwnerNode(), rt);

  ApiNode* path = rt->createInternal(89, 25, true, true);
  EXPECT_TRUE(vt::isDestroyed(direct));
  EXPECT_EQ(rt->inputNode(89), path);

  ApiNode* camera = rt->connectedNode(19);  // made by configureEmptyPins
  ASSERT_NE(camera, nullptr);
  rt->destroy();
  EXPECT_TRUE(vt::isDestroyed(path));
  EXPECT_TRUE(vt::isDestroyed(camera));
  EXPECT_TRUE(owned(root()).empty());
}

TEST_F(EngineTest, PinOwnedNodesAreNotOwnedItems) {
  ApiNode* material = make(16);
  ApiNode* colour = material->createInternal(30, 33, true, true);
  std::vector<ApiItem*> items = owned(root());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], material);
  EXPECT_NE(colour, nullptr);
}

TEST_F(EngineTest, DestroyingAGraphTakesWhatItOwns) {
  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, root());
  ApiNode* inside = make(17, sandbox);
  ApiNode* outside = make(17);
  ApiNode* user = make(30007);
  ASSERT_TRUE(user->connectTo(82, inside, true, false));
  sandbox->destroy();
  EXPECT_TRUE(vt::isDestroyed(inside));
  EXPECT_EQ(user->connectedNode(82), nullptr);
  EXPECT_FALSE(vt::isDestroyed(outside));
}

TEST_F(EngineTest, ClearEmptiesTheGraphButKeepsIt) {
  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, root());
  make(17, sandbox);
  ApiNodeGraph::create(1, sandbox);
  sandbox->clear();
  EXPECT_EQ(sandbox->ownedItemCount(), 0u);
  EXPECT_FALSE(vt::isDestroyed(sandbox));
}

TEST_F(EngineTest, ProjectRootIsOneGraphThatCannotBeDestroyed) {
  ApiRootNodeGraph* first = root();
  first->destroy();
  EXPECT_EQ(ApiProjectManager::rootNodeGraph(), first);
  EXPECT_FALSE(vt::isDestroyed(first));
  ApiNode* node = make(1);
  EXPECT_EQ(node->graphOwner(), first);
  EXPECT_EQ(node->rootGraph(), first);
}
