// Copies of item trees: shared inputs copied once, internal inputs stay
// internal, values and links carried over, across root graphs.
#include "engine_fixture.h"

using namespace Vorlux;

namespace {

// Builds small node trees, copies or rearranges them, and checks the links, owners and values that
// result. The recurring distinction is between free nodes, which a graph owns and several users
// may share, and internal ones, which belong to the pin they feed and do not count among the
// graph's owned items. Copies go either into a graph, with copyItemTree, or onto a single pin,
// with copyFrom and copyFromIx. Many cases then destroy one side, or compare counts of items, to
// show that nothing is shared by mistake and nothing is left behind. The later cases cover
// ungrouping, searching and layout.
struct Scene {
  ApiNode* group;
  ApiNode* scatterA;
  ApiNode* scatterB;
  ApiNode* mesh;  // shared by both scatters
};

Scene BuildScene(ApiNodeGraph* graph) {
  Scene s;
  s.mesh = ApiNode::create(1, graph, true);
  s.mesh->setName("box");
  s.mesh->setArray(190, std::vector<Vec3<float>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
  s.scatterA = ApiNode::create(5, graph, true);
  s.scatterB = ApiNode::create(5, graph, true);
  s.scatterA->connectTo(59, s.mesh, true, false);
  s.scatterB->connectTo(59, s.mesh, true, false);
  Matrix<float> moved = gIdentityMatrixF;
  // Makes entry 1 differ from the identity in entry 0, so the copy's matrices can be told from
  // default ones.
  moved.m[1][3] = 2.5f;
  s.scatterA->setArray(170, std::vector<Matrix<float>>{gIdentityMatrixF, moved}, true);
  s.group = ApiNode::create(3, graph, true);
  // Evaluated at once so that the value 2 is in force before the two inputs are linked by index
  // below.
  s.group->set(113, 2, true);
  s.group->connectToIx(0, s.scatterA, true, false);
  s.group->connectToIx(1, s.scatterB, true, false);
  return s;
}

}  // namespace

TEST_F(EngineTest, CopyItemTreeCopiesSharedInputsOnceIntoTheTarget) {
  Scene s = BuildScene(root());
  ApiRootNodeGraph* temp = ApiRootNodeGraph::create(3080100);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->version(), 3080100u);

  ApiNode* group = temp->copyItemTree(s.group)->toNode();
  ASSERT_NE(group, nullptr);
  // A mesh copied once per scatter would make this 5.
  EXPECT_EQ(owned(temp).size(), 4u);  // group, two scatters, one mesh
  ApiNode* a = group->connectedNodeIx(0);
  ApiNode* b = group->connectedNodeIx(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, s.scatterA);
  EXPECT_EQ(a->graphOwner(), temp);
  // Compares the two links with each other: both scatter copies must lead to the same new mesh.
  EXPECT_EQ(a->connectedNode(59), b->connectedNode(59));
  ApiNode* mesh = a->connectedNode(59);
  EXPECT_STREQ(mesh->name(), "box");
  EXPECT_EQ(mesh->getFloat3Array(190).size(), 3u);
  EXPECT_EQ(a->getMatrixArray(170)[1].m[1][3], 2.5f);
  // The original is untouched.
  EXPECT_EQ(s.group->connectedNodeIx(0), s.scatterA);
  // Takes the copies down with their root graph. The source mesh has to survive, which it would
  // not if the copy had taken over the node itself.
  temp->destroy();
  EXPECT_FALSE(vt::isDestroyed(s.mesh));
}

TEST_F(EngineTest, CopyItemTreeKeepsInternalNodesInternal) {
  ApiNode* material = make(16);
  ApiNode* image = material->createInternal(30, 34, true, true);
  // Left pending; the evaluated write on the next line commits both.
  image->set(34, "/tmp/wood.png", false);
  image->set(124, false, true);
  // Nothing links to this node, so the copy of the mix must not bring it along.
  ApiNode* shared = make(17);
  ApiNode* mix = make(30007);
  mix->connectTo(82, material, true, false);

  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, root());
  ApiNode* copy = sandbox->copyItemTree(mix)->toNode();
  ApiNode* materialCopy = copy->connectedNode(82);
  ASSERT_NE(materialCopy, nullptr);
  // The material was a free node linked to the mix, so its copy is free too, while the image below
  // it stays owned by its pin.
  EXPECT_FALSE(materialCopy->pinOwned());
  ApiNode* imageCopy = materialCopy->connectedNode(30);
  ASSERT_NE(imageCopy, nullptr);
  EXPECT_NE(imageCopy, image);
  EXPECT_TRUE(imageCopy->pinOwned());
  EXPECT_STREQ(imageCopy->getString(34), "/tmp/wood.png");
  EXPECT_NE(imageCopy->inputNode(243), nullptr) << "internal inputs of internal nodes come along";
  // The mix and the material. The image copy belongs to its pin and is not counted.
  EXPECT_EQ(sandbox->ownedItemCount(), 2u);
  (void)shared;
}

TEST_F(EngineTest, CopyFromIxCopiesAPinOwnedInputAcrossRootGraphs) {
  ApiRootNodeGraph* temp = ApiRootNodeGraph::create(3080100);
  ApiNode* imported = ApiNode::create(56, temp, true);
  ApiNode* camera = imported->createInternal(19, 62, true, true);
  // Gives the camera a value to recognise it by, so that a newly made default camera cannot pass
  // for the copy.
  camera->setPinValue(54, 200.0f, true);

  ApiNode* rt = make(56);
  // One index serves both render targets because they are of the same type, so their pins are in
  // the same order.
  uint32_t ix = rt->pinIx(19);
  ASSERT_NE(rt->copyFromIx(ix, imported->connectedNodeIx(ix), false), nullptr);
  ApiNode* copied = rt->connectedNode(19);
  EXPECT_EQ(copied->type(), 62);
  EXPECT_TRUE(copied->pinOwned());
  EXPECT_EQ(copied->getPinFloat(54), 200.0f);
  // The copy must not depend on the graph it came from, so the source goes before the last check.
  temp->destroy();
  EXPECT_FALSE(vt::isDestroyed(copied));
}

TEST_F(EngineTest, CopyFromIxRefusesACopyThatWouldUseItsOwnHolder) {
  // The link node uses the material; a copy of it inside the material would
  // share that link and feed the material from itself.
  ApiNode* material = make(17);
  // Remembered so that the check after the refusal can show that the old input was not dropped
  // first.
  ApiNode* colour = material->connectedNode(30);
  ApiNode* link = make(30007);
  ASSERT_TRUE(link->connectTo(82, material, true, false));
  EXPECT_EQ(material->copyFrom(30, link, true), nullptr);
  EXPECT_EQ(material->connectedNode(30), colour) << "the pin keeps its input";
  ApiNodeArray users;
  material->destinationNodes(users);
  // The one user is the original link. A copy left over from the refused call would make it 2.
  EXPECT_EQ(users.size(), 1u) << "the refused copy left no link behind";

  ApiNode* other = make(17);
  // The same link is accepted here because the material does not use this holder, so no loop
  // arises.
  ApiNode* copy = other->copyFrom(30, link, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->connectedNode(82), material) << "a free input in the same root graph is shared";
}

TEST_F(EngineTest, CopyItemTreeRefusesAGraphIntoItself) {
  ApiNodeGraph* outer = ApiNodeGraph::create(1, root());
  ApiNodeGraph* inner = ApiNodeGraph::create(1, outer);
  make(17, inner);
  // Taken just before the refused calls, so even a half-made copy that was not cleaned up would
  // change the count.
  size_t live = vt::liveItemCount();
  EXPECT_EQ(outer->copyItemTree(outer), nullptr);
  // Refused as well: the target lies inside the graph being copied, so the copy would end up
  // within its own source.
  EXPECT_EQ(inner->copyItemTree(outer), nullptr);
  EXPECT_EQ(vt::liveItemCount(), live) << "nothing was made";
  // Copying the inner graph outwards is fine, and it brings the one material inside it.
  ApiItem* copy = root()->copyItemTree(inner);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->toGraph()->ownedItemCount(), 1u);
}

TEST_F(EngineTest, UngroupMovesItemsIntoTheParent) {
  ApiNodeGraph* group = ApiNodeGraph::create(1, root());
  group->setPosition({100, 0});
  ApiNode* a = make(17, group);
  ApiItemArray moved;
  ASSERT_TRUE(group->ungroup(&moved));
  EXPECT_TRUE(vt::isDestroyed(group));
  EXPECT_EQ(a->graphOwner(), root());
  // The item takes on the group's offset of 100 as it moves up, so it keeps its place in the
  // parent's layout.
  EXPECT_EQ(a->position().x, 100);
  EXPECT_EQ(moved.size(), 1u);
  // The root graph refuses both forms of the call.
  EXPECT_FALSE(root()->ungroup());
  EXPECT_FALSE(root()->ungroup(false));

  // Keeping the group leaves it empty in its owner; not keeping it destroys it.
  for (bool keep : {true, false}) {
    // A new graph for each pass, since the pass that does not keep it destroys it.
    ApiNodeGraph* g = ApiNodeGraph::create(1, root());
    ApiNode* b = make(17, g);
    ASSERT_TRUE(g->ungroup(keep)) << keep;
    EXPECT_EQ(b->graphOwner(), root()) << keep;
    EXPECT_EQ(vt::isDestroyed(g), !keep) << keep;
    if (keep) {
      EXPECT_EQ(g->ownedItemCount(), 0u);
    }
  }
}

TEST_F(EngineTest, FindNodesDoesNotDescendUnlessAsked) {
  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, root());
  make(16, sandbox);
  ApiNode* top = make(16);
  ApiNodeArray found;
  root()->findNodes(16, found, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], top);
  root()->findNodes(16, found, true);
  // The array still holds the first search's result. A count of 2, not 3, shows that a search
  // replaces the contents instead of adding to them.
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(root()->findFirstNode(56), nullptr);
}

TEST_F(EngineTest, UnfoldSpreadsInputsAboveTheirUserAndRecenterMovesNothing) {
  ApiNodeGraph* sandbox = ApiNodeGraph::create(1, root());
  ApiNode* link = make(30007, sandbox);
  ApiNode* mix = make(30007, sandbox);
  ApiNode* a = make(17, sandbox);
  link->setPosition({500, 300});
  // Builds a chain in which a feeds mix and mix feeds link, so unfolding has two levels to place.
  link->connectTo(82, mix, true, false);
  mix->connectTo(82, a, true, false);
  sandbox->unfold(false);
  // The node at the end of the chain keeps its position and the others are placed from it. Smaller
  // y means higher up.
  EXPECT_EQ(link->position().y, 300);
  EXPECT_LT(mix->position().y, link->position().y) << "inputs go above";
  EXPECT_LT(a->position().y, mix->position().y);
  Vec2<float> before = a->position();
  sandbox->recenter({40, 30});
  EXPECT_EQ(sandbox->viewCenter(), (Vec2<float>{40, 30}));
  // Recentring moves the view only; node positions must not change with it.
  EXPECT_EQ(a->position(), before);
}

// A copy holds its own values: for a node of few attributes (a scatter) and
// one of many (a mesh), every attribute reads as in the original, later
// writes to either leave the other alone, and the copy outlives the
// original.
TEST_F(EngineTest, CopiedNodesHoldTheirOwnAttributeValues) {
  ApiRootNodeGraph* temp = ApiRootNodeGraph::create(3080100);
  ASSERT_NE(temp, nullptr);
  struct Case {
    NodeType type;
    AttributeId intArray;
    AttributeId single;
  };
  for (Case const& c : {Case{5, 279, 280}, Case{1, 120, 161}}) {
    ApiNode* original = make(c.type);
    ASSERT_TRUE(original->setArray(c.intArray, std::vector<int32_t>{4, 5, 6}, false));
    ASSERT_TRUE(original->set(c.single, 7, true));
    ApiNode* copy = temp->copyItemTree(original)->toNode();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->attrCount(), original->attrCount());
    // Goes through every index, so attributes never written here are compared by id and size as
    // well.
    for (uint32_t i = 0; i < original->attrCount(); ++i) {
      EXPECT_EQ(copy->attrIdIx(i), original->attrIdIx(i));
      EXPECT_EQ(copy->attrSizeIx(i), original->attrSizeIx(i)) << c.type << " attribute " << i;
    }
    EXPECT_EQ(copy->getIntArray(c.intArray).values(), (std::vector<int32_t>{4, 5, 6}));
    // The writes cross: the copy changes its single value and the original its array. Each side
    // must then still hold its old value for the attribute the other one wrote, 7 in the original
    // and 4, 5, 6 in the copy.
    ASSERT_TRUE(copy->set(c.single, 8, true));
    ASSERT_TRUE(original->setArray(c.intArray, std::vector<int32_t>{1}, true));
    EXPECT_EQ(original->getInt(c.single), 7);
    EXPECT_EQ(copy->getIntArray(c.intArray).values(), (std::vector<int32_t>{4, 5, 6}));
    // Destroyed before the last reads, so a copy that still pointed into the original's storage
    // would not pass them.
    original->destroy();
    EXPECT_EQ(copy->getInt(c.single), 8);
    EXPECT_EQ(copy->getIntArray(c.intArray).values(), (std::vector<int32_t>{4, 5, 6}));
  }
}
