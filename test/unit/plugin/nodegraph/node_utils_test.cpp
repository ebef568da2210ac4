// Material types, kinds and order of items, and the destroy operations every
// owner of engine nodes uses.
#include "nodegraph/node_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine_fixture.h"

namespace Vorlux {
namespace {

using NodeUtilsTest = EngineTest;

// The list is compared as a vector, so its order is part of the contract. The rejected types
// include 15 and 21, the neighbours of the run 16 to 20, so widening that run by one on either
// side fails here.
TEST(MaterialTypes, ListInOrderAndMembership) {
  EXPECT_EQ(NodeUtils::MaterialTypes(), (std::vector<NodeType>{17, 16, 120, 19, 20, 18, 121}));
  for (NodeType type : {17, 16, 120, 19, 20, 18, 121}) EXPECT_TRUE(NodeUtils::IsMaterialType(type)) << type;
  for (NodeType type : {0, -1, 1, 15, 21, 34, 56, 30007}) EXPECT_FALSE(NodeUtils::IsMaterialType(type)) << type;
}

TEST_F(NodeUtilsTest, SafeDestroyEndsAFreeNodeAndNullsThePointer) {
  ApiNode* node = Make(17);
  // SafeDestroy sets the caller's own pointer to null, so a second copy of the address is needed
  // to ask whether the node ended.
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
  // Passing a copy keeps colour as the reference value. The pointer must come back unchanged, so
  // after SafeDestroy a non-null pointer means the node is still held by its pin.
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

  // The walk starts from a separate variable because the call nulls it, while material is still
  // needed for the checks below.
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
  // DestroyItem also accepts a literal nullptr, so it cannot null the caller's variable as
  // SafeDestroy does. graph keeps its old address for the next check, and the node inside must end
  // along with its graph.
  NodeUtils::DestroyItem(graph);
  EXPECT_TRUE(testing::isDestroyed(graph));
  EXPECT_TRUE(testing::isDestroyed(inside));
  NodeUtils::DestroyItem(nullptr);
}

TEST_F(NodeUtilsTest, SafeRecursiveDestroyMeetsASharedInputOnce) {
  // top <- power: left <- power: shared ; top <- gamma: right <- power: shared
  ApiNode* outside = Make(17);  // not in the tree: survives
  // Counted after outside is made and before the tree, so the two counts match only if the whole
  // tree goes and outside stays.
  const size_t before = testing::liveItemCount();
  ApiNode* top = Make(34);
  ApiNode* left = Make(34);
  ApiNode* right = Make(34);
  ApiNode* shared = Make(34);
  // The links form a diamond: shared is reached through left and through right, so a walk that
  // destroyed a node once per path would meet it twice.
  ASSERT_TRUE(top->connectTo(138, left));
  ASSERT_TRUE(top->connectTo(57, right));
  ASSERT_TRUE(left->connectTo(138, shared));
  ASSERT_TRUE(right->connectTo(138, shared));

  ApiNode* pointer = top;
  NodeUtils::SafeRecursiveDestroy(pointer);
  EXPECT_EQ(pointer, nullptr);
  for (ApiNode* node : {top, left, right, shared}) EXPECT_TRUE(testing::isDestroyed(node));
  EXPECT_FALSE(testing::isDestroyed(outside));
  EXPECT_EQ(testing::liveItemCount(), before);  // the images and every value node they held
}

// The rows pin down a prefix match that ignores case: "Vorlux Sandboxes" passes without a word
// boundary, "My Vorlux Sandbox" fails because the prefix is not at the start, and a doubled space
// breaks it. The last row has the right name but is a node, so it fails.
TEST_F(NodeUtilsTest, SandboxesAreGraphsNamedAfterTheSandbox) {
  struct Case {
    char const* name;
    bool graph;
    bool sandbox;
  } cases[] = {
      {"Vorlux Sandbox", true, true},
      {"vorlux sandbox", true, true},
      {"VORLUX SANDBOX 2", true, true},
      {"Vorlux Sandboxes", true, true},
      {"My Vorlux Sandbox", true, false},
      {"Vorlux  Sandbox", true, false},
      {"Vorlux", true, false},
      {"", true, false},
      {"Vorlux Sandbox", false, false},
  };
  for (Case const& c : cases) {
    ApiItem* item = c.graph ? static_cast<ApiItem*>(ApiNodeGraph::create(1, Root())) : Make(17);
    ASSERT_NE(item, nullptr);
    item->setName(c.name);
    EXPECT_EQ(NodeUtils::IsSandbox(item), c.sandbox) << '"' << c.name << "\" graph " << c.graph;
  }
  EXPECT_FALSE(NodeUtils::IsSandbox(nullptr));
}

TEST_F(NodeUtilsTest, OwnedItemsPassingAPredicate) {
  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, Root());
  sandbox->setName("Vorlux Sandbox");
  ApiNodeGraph* other = ApiNodeGraph::create(1, Root());
  other->setName("Other");
  ApiNodeGraph* nested = ApiNodeGraph::create(1, other);
  nested->setName("vorlux sandbox inside");  // not owned by the root itself
  ApiNode* node = Make(17);
  node->setName("Vorlux Sandbox");

  // Only nested and node could slip in here: nested matches by name but belongs to other, and node
  // is no graph.
  EXPECT_EQ(NodeUtils::GetOwnedItems(Root(), NodeUtils::IsSandbox), (std::set<ApiItem const*>{sandbox}));
  EXPECT_EQ(NodeUtils::GetOwnedItems(Root(), [](ApiItem const*) { return true; }),
            (std::set<ApiItem const*>{sandbox, other, node}));
  EXPECT_EQ(NodeUtils::GetOwnedItems(other, NodeUtils::IsSandbox), (std::set<ApiItem const*>{nested}));
  EXPECT_TRUE(NodeUtils::GetOwnedItems(nullptr, NodeUtils::IsSandbox).empty());
  // An unset predicate selects nothing (and does not throw).
  EXPECT_TRUE(NodeUtils::GetOwnedItems(Root(), std::function<bool(ApiItem const*)>()).empty());
}

TEST_F(NodeUtilsTest, HasBeenNamedComparesWithTheTypesDefaultName) {
  ApiNode* node = Make(17);
  // Everything below rests on this default name, so the test stops here if it differs.
  ASSERT_STREQ(node->name(), "Diffuse material");
  EXPECT_FALSE(NodeUtils::HasBeenNamed(node));
  // The comparison is exact: a change of case, a trailing space or an empty name all count as
  // named.
  for (char const* name : {"Wood", "diffuse material", "Diffuse material ", ""}) {
    node->setName(name);
    EXPECT_TRUE(NodeUtils::HasBeenNamed(node)) << '"' << name << '"';
  }
  // Only the current text matters, so going back to the default name makes the node unnamed again.
  node->setName("Diffuse material");
  EXPECT_FALSE(NodeUtils::HasBeenNamed(node));
  EXPECT_FALSE(NodeUtils::HasBeenNamed(Make(30007)));  // "Link"
  EXPECT_FALSE(NodeUtils::HasBeenNamed(nullptr));
}

TEST_F(NodeUtilsTest, CompareItemsSortsGraphsFirstThenTypeNameAndAddress) {
  auto graph = [](NodeGraphType type, char const* name) {
    ApiNodeGraph* g = ApiNodeGraph::create(type, Root());
    g->setName(name);
    return static_cast<ApiItem*>(g);
  };
  auto node = [](NodeType type, char const* name) {
    ApiNode* n = Make(type);
    n->setName(name);
    return static_cast<ApiItem*>(n);
  };
  ApiItem* twin_a = node(17, "same");
  ApiItem* twin_b = node(17, "same");
  // The twins agree in type and name, which leaves the address to decide. std::less gives a total
  // order over pointers, which a plain < need not.
  if (std::less<ApiItem*>()(twin_b, twin_a)) std::swap(twin_a, twin_b);
  // Type outranks name: graph 2 "A" follows graph 1 "a", and node 1 "z" precedes node 16 "b".
  // Nulls come last.
  std::vector<ApiItem const*> expected{
      graph(1, "B"), graph(1, "a"), graph(2, "A"),  // graphs first; "B" < "a" byte-wise
      node(1, "z"),  node(16, "b"), twin_a,        twin_b, node(17, "z"), node(56, "a"), nullptr, nullptr,
  };
  std::vector<ApiItem const*> items = expected;
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(items.begin(), items.end(), random);
    std::sort(items.begin(), items.end(), NodeUtils::CompareItems);
    EXPECT_EQ(items, expected) << "round " << round;
  }
  // std::sort needs a strict weak ordering, so an item compared with its equal must give false,
  // for two nulls as well.
  EXPECT_FALSE(NodeUtils::CompareItems(nullptr, nullptr));
  EXPECT_FALSE(NodeUtils::CompareItems(nullptr, twin_a));
  EXPECT_TRUE(NodeUtils::CompareItems(twin_a, nullptr));
  EXPECT_FALSE(NodeUtils::CompareItems(twin_a, twin_a));

  // A deleted item still sorts by what it was.
  ApiItem* deleted = node(1, "a");
  ASSERT_TRUE(testing::simulateUserDelete(deleted));
  // expected[3] is node 1 "z". The types tie, so "a" before "z" holds only if the deleted item's
  // name is still read.
  EXPECT_TRUE(NodeUtils::CompareItems(deleted, expected[3]));
  // expected[2] is graph 2 "A", which comes first although its type number is higher than the
  // deleted node's 1.
  EXPECT_TRUE(NodeUtils::CompareItems(expected[2], deleted));
}

}  // namespace
}  // namespace Vorlux
