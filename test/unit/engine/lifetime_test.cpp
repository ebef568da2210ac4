// Lifetime of items: what creation refuses, what destroy takes along, and
// that nothing reaches a destroyed node again.
#include <set>
#include <string>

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

// Destroyed items are freed, all but the latest few: memory follows what
// lives, not everything ever made. Ids stand for items past their memory.
TEST_F(EngineTest, DestroyedItemsAreFreedPastTheTombstoneLimit) {
  vt::keepDestroyedItems(4);
  size_t const live = vt::liveItemCount();
  std::vector<uint64_t> ids;
  for (int i = 0; i < 20; ++i) {
    ApiNode* material = make(17);  // with its colour and value nodes
    ids.push_back(vt::itemId(material));
    material->destroy();
  }
  make(17)->destroy();  // freeing happens as new items are made
  EXPECT_EQ(vt::liveItemCount(), live);
  EXPECT_LE(vt::tombstoneCount(), 4u + 16u) << "at most the limit past the last item made";
  EXPECT_EQ(vt::itemById(ids.front()), nullptr) << "freed";
  EXPECT_TRUE(vt::wasItemId(ids.front()));
  EXPECT_FALSE(vt::wasItemId(ids.back() + 100000));

  // The latest destroyed item is still a readable tombstone.
  ApiNode* last = make(17);
  uint64_t last_id = vt::itemId(last);
  last->destroy();
  EXPECT_TRUE(vt::isDestroyed(last));
  EXPECT_EQ(vt::itemById(last_id), last);
  EXPECT_STREQ(last->name(), "Diffuse material");
  EXPECT_EQ(last->toNode(), nullptr);

  // Ids are never reused, even where memory is.
  std::set<uint64_t> seen(ids.begin(), ids.end());
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen.insert(vt::itemId(make(31))).second);
}

// An item named by a queued event stays readable until the event is out,
// whatever the limit: observers get a pointer they can still ask about.
TEST_F(EngineTest, QueuedEventsKeepTheirItemsUntilDelivered) {
  vt::keepDestroyedItems(0);
  struct Seen {
    std::vector<std::string> names;
    static void Record(ApiChangeManager::ChangeEvent const& e, void* self) {
      static_cast<Seen*>(self)->names.push_back(e.mChangedItem->name());
    }
  } seen;
  ApiChangeManager::Observer observer{&Seen::Record, &seen};
  ApiNodeGraph* graph = ApiNodeGraph::create(1, root());
  ApiNode* inside = make(17, graph);
  inside->setName("inside");
  ASSERT_TRUE(ApiChangeManager::observeApiItem(graph, observer, ApiChangeManager::ChangeEvent::ITEM_DELETE));
  uint64_t graph_id = vt::itemId(graph);
  graph->destroy();
  make(31);  // would free tombstones if nothing were queued
  EXPECT_NE(vt::itemById(graph_id), nullptr);
  ApiChangeManager::update();
  EXPECT_EQ(seen.names, (std::vector<std::string>{"inside", "Node graph"}));
  EXPECT_EQ(vt::itemById(graph_id), nullptr) << "freed once delivered";
  EXPECT_EQ(vt::tombstoneCount(), 0u);
  // Stopping or asking about a freed item's observation reads nothing of it.
  EXPECT_FALSE(ApiChangeManager::isObserving(graph, observer));
  ApiChangeManager::stopObserving(graph, observer);
}

TEST_F(EngineTest, RenderCallLogKeepsTheLatestCalls) {
  for (int i = 0; i < 5000; ++i) ApiRenderEngine::restartRendering();
  ApiRenderEngine::stopRendering();
  std::vector<std::string> log = vt::renderCallLog();
  EXPECT_EQ(log.size(), 4096u);
  EXPECT_EQ(log.back(), "stopRendering");
}

// A window's editor showing a graph that goes shows nothing, rather than a
// pointer the engine will free.
TEST_F(EngineTest, DestroyedGraphLeavesTheWindow) {
  ApiMainWindow* window = ApiMainWindow::fetchOrCreateInstance(nullptr, nullptr);
  ApiNodeGraph* graph = ApiNodeGraph::create(1, root());
  window->setDefaultGraph(graph);
  std::vector<ApiNodeGraphEditor*> editors = window->projectWorkspace()->getNodeGraphEditors();
  ASSERT_FALSE(editors.empty());
  editors[0]->setContentGraph(graph);
  graph->destroy();
  EXPECT_EQ(window->defaultGraph(), nullptr);
  EXPECT_EQ(editors[0]->contentGraph(), nullptr);
}
