// Materials moving into the sandbox of an open window: copies, link nodes,
// their names and places, the re-linked users, the records and their
// collection, and the updates of single materials.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/testing.h>
#include <vorlux/window.h>

#include "application/app_manager.h"
#include "engine_fixture.h"
#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_sandbox.h"
#include "nodegraph/vor_window.h"
#include "sketchup/su_manager.h"
#include "utils/files.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

constexpr NodeType kDiffuse = 17;
constexpr NodeType kGlossy = 16;
constexpr NodeType kImage = 34;
constexpr NodeType kLink = 30007;
constexpr PinId kDiffusePin = 30;

ApiNode* Named(NodeType type, ApiNodeGraph* graph, std::string const& name) {
  ApiNode* node = ApiNode::create(type, graph, true);
  EXPECT_NE(node, nullptr) << type;
  if (node) node->setName(name.c_str());
  return node;
}

// A material map of the root graph over a mesh named `geometry` with one
// slot, which uses the material.
ApiNode* User(ApiNode* material, std::string const& geometry) {
  ApiNode* mesh = Named(1, ApiProjectManager::rootNodeGraph(), geometry);
  mesh->setArray(63, std::vector<std::string>{"slot"}, true);
  ApiNode* map = Named(2, ApiProjectManager::rootNodeGraph(), "map of " + geometry);
  map->connectTo(59, mesh, true, false);
  EXPECT_TRUE(map->connectTo("slot", material, true, false));
  return map;
}

std::vector<ApiNode*> SandboxNodes(NodeType type) {
  ApiNodeArray nodes;
  VorluxWindow::sandbox->findNodes(type, nodes, false);
  return std::vector<ApiNode*>(nodes.begin(), nodes.end());
}

class SandboxMovesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(Strings::GetUserHome() + "/Documents/Vorlux/SketchUp/logs");
    if (ApiMainWindow* window = ApiMainWindow::instance()) window->hide();
    VorluxWindow::main_window = nullptr;
    VorluxWindow::sandbox.reset();
    VorluxWindow::sandbox_editor = nullptr;
    VorluxWindow::materials.clear();
    VorluxWindow::suspend_recenter = false;
    SketchupManager::FlushMaterials();
    VorluxManager::CreateRenderTarget();
    VorluxManager::SetRenderState(VorluxManager::Stopped);
  }
  void TearDown() override {
    SketchupManager::FlushMaterials();
    VorluxWindow::CloseWindow();
  }
};

// Opening moves the used material: a copy, a link 100 below the middle of
// the tree's lower edge, the first tree at x = 300 with its lower edge at
// y = 0, the user re-linked, the link named after the user's geometry, and
// the root graph left without material.
TEST_F(SandboxMovesTest, OpeningMovesUsedMaterialsAndLaysThemOut) {
  ApiNode* tiles = Named(kGlossy, Root(), "tiles");
  ApiNode* left = Named(kImage, Root(), "left");
  ApiNode* right = Named(kImage, Root(), "right");
  tiles->connectTo(kDiffusePin, left, true, false);
  tiles->connectTo(222, right, true, false);
  ApiNode* floor = User(tiles, "Floor");
  ApiNode* wood = Named(kDiffuse, Root(), "wood");
  ApiNode* b = User(wood, "B");
  ApiNode* a = User(wood, "A");
  ApiNode* unused = Named(kDiffuse, Root(), "unused");

  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 2u);
  const VorluxWindow::MaterialInfo first = VorluxWindow::materials[0];
  const VorluxWindow::MaterialInfo second = VorluxWindow::materials[1];
  EXPECT_STREQ(first.material->name(), "tiles");
  EXPECT_STREQ(second.material->name(), "wood");
  EXPECT_EQ(first.id, 0);
  for (auto const& info : {first, second}) {
    EXPECT_EQ(info.material->graphOwner(), VorluxWindow::sandbox.get());
    EXPECT_EQ(info.link->type(), kLink);
    EXPECT_EQ(info.link->graphOwner(), VorluxWindow::sandbox.get());
    EXPECT_EQ(info.link->uiOperationFlags(), 4u);
    EXPECT_EQ(info.link->connectedNode(82), info.material);
  }
  EXPECT_STREQ(first.link->name(), "Link to Floor");
  EXPECT_STREQ(second.link->name(), "Link to A etc");
  EXPECT_EQ(floor->connectedNode("slot"), first.link);
  EXPECT_EQ(a->connectedNode("slot"), second.link);
  EXPECT_EQ(b->connectedNode("slot"), second.link);
  EXPECT_EQ(first.destinations, (std::map<ApiNode*, std::string>{{floor, "slot"}}));
  EXPECT_EQ(second.destinations, (std::map<ApiNode*, std::string>{{a, "slot"}, {b, "slot"}}));

  // The copies, not the originals, are in the sandbox; every root material
  // went, the unused one too.
  for (ApiNode* original : {tiles, wood, unused}) EXPECT_TRUE(testing::isDestroyed(original));
  EXPECT_TRUE(FindMaterialNodes(Root()).empty());
  EXPECT_FALSE(testing::isDestroyed(left));  // the images were not materials

  // The first tree: its two images side by side above the material, the
  // link below the middle.
  ApiNode* copy = first.material;
  ApiNode* copy_left = copy->connectedNode(kDiffusePin);
  ApiNode* copy_right = copy->connectedNode(222);
  ASSERT_NE(copy_left, nullptr);
  ASSERT_NE(copy_left, left);
  float const tree_left = std::min({copy->position().x, copy_left->position().x, copy_right->position().x});
  float const tree_right = std::max({copy->position().x, copy_left->position().x, copy_right->position().x});
  float const tree_bottom = std::max({copy->position().y, copy_left->position().y, copy_right->position().y});
  EXPECT_EQ(tree_left, 300.0f);
  EXPECT_EQ(first.link->position().x, 0.5f * (tree_left + tree_right));
  EXPECT_EQ(first.link->position().y, tree_bottom + 100.0f);
  EXPECT_EQ(first.link->position().y, 0.0f);
  EXPECT_LT(copy_left->position().y, copy->position().y);  // inputs above

  // The second tree: 300 right of the first one's right edge, lower edges
  // level.
  EXPECT_EQ(second.material->position().x, tree_right + 300.0f);
  EXPECT_EQ(second.link->position(), (Vec2<float>{tree_right + 300.0f, 0.0f}));
  EXPECT_EQ(second.material->position().y, -100.0f);
}

TEST_F(SandboxMovesTest, AMaterialUsedOnlyByAnotherTravelsInsideItsTree) {
  ApiNode* base = Named(kDiffuse, Root(), "base");
  ApiNode* coat = Named(kGlossy, Root(), "coat");
  coat->connectTo(kDiffusePin, base, true, false);
  User(coat, "Wall");
  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  ApiNode* copy = VorluxWindow::materials[0].material;
  EXPECT_STREQ(copy->name(), "coat");
  ApiNode* inner = copy->connectedNode(kDiffusePin);
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->name(), "base");
  EXPECT_EQ(inner->graphOwner(), VorluxWindow::sandbox.get());
  EXPECT_TRUE(testing::isDestroyed(base));
  EXPECT_TRUE(testing::isDestroyed(coat));
  EXPECT_EQ(SandboxNodes(kLink).size(), 1u);
}

// Used by another material through two pins, a material is still used by
// materials only: it is not moved on its own (no second copy, no link).
TEST_F(SandboxMovesTest, TwoPinsOfOneMaterialCountAsOneUser) {
  VorluxWindow::ShowWindow(0);
  ApiNode* base = Named(kDiffuse, Root(), "base");
  ApiNode* coat = Named(kGlossy, Root(), "coat");
  coat->connectTo(kDiffusePin, base, true, false);
  coat->connectTo(222, base, true, false);
  User(coat, "Wall");
  EXPECT_EQ(VorluxWindow::MoveToSandbox(base, 0, false), nullptr);
  EXPECT_NE(VorluxWindow::MoveToSandbox(coat, 0, false), nullptr);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_STREQ(VorluxWindow::materials[0].material->name(), "coat");
  EXPECT_EQ(SandboxNodes(kLink).size(), 1u);
  EXPECT_EQ(SandboxNodes(kDiffuse).size(), 1u);
}

// A material something still uses in the root graph (left there by an
// update while paused) survives later collections, with what it uses; the
// unused ones and the originals of moved copies go.
TEST_F(SandboxMovesTest, TheCollectionKeepsMaterialsStillInUse) {
  VorluxWindow::ShowWindow(0);
  VorluxManager::SetRenderState(VorluxManager::Paused);
  ApiNode* base = Named(kDiffuse, Root(), "base");
  ApiNode* idle = Named(kGlossy, Root(), "idle");
  idle->connectTo(kDiffusePin, base, true, false);
  ApiNode* map = User(idle, "Shelf");
  VorluxWindow::UpdateSandbox(idle, 4);
  ApiNode* unused = Named(kDiffuse, Root(), "unused");
  VorluxManager::SetRenderState(VorluxManager::Running);
  ApiNode* moved = Named(kDiffuse, Root(), "moved");
  User(moved, "Table");
  VorluxWindow::UpdateSandbox(moved, 5);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_TRUE(testing::isDestroyed(moved));
  EXPECT_TRUE(testing::isDestroyed(unused));
  EXPECT_FALSE(testing::isDestroyed(idle));
  EXPECT_FALSE(testing::isDestroyed(base));
  EXPECT_EQ(map->connectedNode("slot"), idle);
  EXPECT_EQ(idle->connectedNode(kDiffusePin), base);
  // A later move takes it into the sandbox.
  VorluxWindow::UpdateSandbox(idle, 6);
  EXPECT_TRUE(testing::isDestroyed(idle));
  EXPECT_TRUE(testing::isDestroyed(base));
  EXPECT_EQ(map->connectedNode("slot"), VorluxWindow::materials[1].link);
  EXPECT_TRUE(FindMaterialNodes(Root()).empty());
}

// One user on two pins (two slots of a map, as when two host materials link
// to one scene material): both pins use the link; the record keeps the first.
TEST_F(SandboxMovesTest, EveryPinOfAUserIsReLinked) {
  ApiNode* shared = Named(kDiffuse, Root(), "shared");
  ApiNode* mesh = Named(1, Root(), "Twin");
  mesh->setArray(63, std::vector<std::string>{"one", "two"}, true);
  ApiNode* map = Named(2, Root(), "map");
  map->connectTo(59, mesh, true, false);
  ASSERT_TRUE(map->connectTo("one", shared, true, false));
  ASSERT_TRUE(map->connectTo("two", shared, true, false));
  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  ApiNode* link = VorluxWindow::materials[0].link;
  EXPECT_EQ(map->connectedNode("one"), link);
  EXPECT_EQ(map->connectedNode("two"), link);
  EXPECT_EQ(VorluxWindow::materials[0].destinations, (std::map<ApiNode*, std::string>{{map, "one"}}));
  EXPECT_STREQ(link->name(), "Link to Twin");
}

// With nothing in the sandbox, the collection leaves the root graph alone.
TEST_F(SandboxMovesTest, NothingUsedNothingMovedAndNothingCollected) {
  ApiNode* unused = Named(kDiffuse, Root(), "unused");
  VorluxWindow::ShowWindow(0);
  EXPECT_TRUE(VorluxWindow::materials.empty());
  EXPECT_FALSE(testing::isDestroyed(unused));
  EXPECT_EQ(VorluxWindow::sandbox->ownedItemCount(), 0u);
  EXPECT_EQ(VorluxWindow::MoveToSandbox(unused, 0, false), nullptr);
  EXPECT_EQ(VorluxWindow::MoveToSandbox(nullptr, 0, true), nullptr);
  EXPECT_EQ(VorluxWindow::MoveToSandbox(Named(kImage, Root(), "image"), 0, true), nullptr);
}

// The host material mirror follows its node into the sandbox.
TEST_F(SandboxMovesTest, TheManagersHoldTheLinkAfterAMove) {
  ApiNode* paint = Named(kDiffuse, Root(), "paint");
  User(paint, "Door");
  auto mirror = std::make_shared<SuMaterial>(77);
  mirror->SetNode(paint);
  SketchupManager::SetMaterial(77, mirror);
  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_EQ(mirror->GetNode(), VorluxWindow::materials[0].link);
  EXPECT_TRUE(SketchupManager::IsMaterialValid(77));
}

TEST_F(SandboxMovesTest, UpdatesMoveWhileRunningAndVisibleOnly) {
  VorluxWindow::ShowWindow(0);
  ApiNode* first = Named(kDiffuse, Root(), "first");
  VorluxWindow::UpdateSandbox(first, 5);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);  // forced: unused but moved
  EXPECT_EQ(VorluxWindow::materials[0].id, 5);
  EXPECT_TRUE(VorluxWindow::AlreadyHaveId(5));
  EXPECT_FALSE(VorluxWindow::AlreadyHaveId(0));
  EXPECT_FALSE(VorluxWindow::AlreadyHaveId(-1));
  EXPECT_TRUE(testing::isDestroyed(first));

  // A known id: nothing at all.
  ApiNode* again = Named(kDiffuse, Root(), "again");
  VorluxWindow::UpdateSandbox(again, 5);
  EXPECT_FALSE(testing::isDestroyed(again));
  EXPECT_EQ(VorluxWindow::materials.size(), 1u);
  // Id 0 always moves.
  VorluxWindow::UpdateSandbox(again, 0);
  EXPECT_EQ(VorluxWindow::materials.size(), 2u);
  VorluxWindow::UpdateSandbox(Named(kDiffuse, Root(), "zero"), 0);
  EXPECT_EQ(VorluxWindow::materials.size(), 3u);

  for (auto state : {VorluxManager::Stopped, VorluxManager::Paused}) {
    VorluxManager::SetRenderState(state);
    ApiNode* idle = Named(kDiffuse, Root(), "idle");
    VorluxWindow::UpdateSandbox(idle, 9);
    EXPECT_FALSE(testing::isDestroyed(idle));
    EXPECT_EQ(VorluxWindow::materials.size(), 3u);
    EXPECT_NE(VorluxWindow::main_window, nullptr);
  }
  VorluxManager::SetRenderState(VorluxManager::Running);
  ASSERT_TRUE(testing::simulateHideWindow());
  ApiNode* hidden = Named(kDiffuse, Root(), "hidden");
  VorluxWindow::UpdateSandbox(hidden, 10);
  EXPECT_EQ(VorluxWindow::main_window, nullptr);
  EXPECT_FALSE(testing::isDestroyed(hidden));
  EXPECT_EQ(VorluxWindow::materials.size(), 3u);
}

// A material whose name the sandbox already holds: its users join the
// existing link; the copy the user edits is not replaced; a name the user
// gave the link stays.
TEST_F(SandboxMovesTest, ANameAlreadyInTheSandboxReusesItsRecord) {
  ApiNode* brick = Named(kDiffuse, Root(), "brick");
  User(brick, "Chimney");
  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  ApiNode* copy = VorluxWindow::materials[0].material;
  ApiNode* link = VorluxWindow::materials[0].link;
  ASSERT_TRUE(testing::simulateUserRename(link, "My bricks"));
  Vec2<float> const copy_at = copy->position();

  ApiNode* rebuilt = Named(kDiffuse, Root(), "brick");
  ApiNode* yard = User(rebuilt, "Yard");
  EXPECT_EQ(VorluxWindow::MoveToSandbox(rebuilt, 12, false), link);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_EQ(VorluxWindow::materials[0].id, 12);
  EXPECT_EQ(VorluxWindow::materials[0].material, copy);
  EXPECT_EQ(copy->position(), copy_at);
  EXPECT_STREQ(link->name(), "My bricks");
  EXPECT_EQ(yard->connectedNode("slot"), link);
  EXPECT_EQ(VorluxWindow::materials[0].destinations.size(), 2u);
  EXPECT_FALSE(testing::isDestroyed(rebuilt));  // left for the collection
  VorluxWindow::GarbageCollectMaterials();
  EXPECT_TRUE(testing::isDestroyed(rebuilt));
}

// The user deletes one half of a record in the editor: the collection
// destroys the other half and drops the record, and a later move of the same
// name makes a fresh record instead of reaching for the deleted node.
TEST_F(SandboxMovesTest, ARecordTheUserBrokeIsCollected) {
  for (bool delete_link : {true, false}) {
    ApiNode* glass = Named(kGlossy, Root(), "glass");
    ApiNode* window_map = User(glass, "Pane");
    auto mirror = std::make_shared<SuMaterial>(88);
    mirror->SetNode(glass);
    SketchupManager::SetMaterial(88, mirror);
    VorluxWindow::ShowWindow(0);
    ASSERT_EQ(VorluxWindow::materials.size(), 1u);
    VorluxWindow::MaterialInfo info = VorluxWindow::materials[0];
    ASSERT_TRUE(testing::simulateUserDelete(delete_link ? info.link : info.material));

    ApiNode* again = Named(kGlossy, Root(), "glass");
    ApiNode* pane = User(again, "Pane 2");
    ApiNode* link = VorluxWindow::MoveToSandbox(again, 3, false);
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link, info.link);
    EXPECT_EQ(pane->connectedNode("slot"), link);
    VorluxWindow::GarbageCollectMaterials();
    EXPECT_TRUE(testing::isDestroyed(info.link));
    EXPECT_TRUE(testing::isDestroyed(info.material));
    ASSERT_EQ(VorluxWindow::materials.size(), 1u);
    EXPECT_EQ(VorluxWindow::materials[0].link, link);
    EXPECT_NE(VorluxWindow::materials[0].material, info.material);
    // The mirror held the deleted link: it was let go of, not left dangling.
    EXPECT_FALSE(SketchupManager::IsMaterialValid(88));
    EXPECT_EQ(window_map->connectedNode("slot"), nullptr);
    VorluxWindow::CloseWindow();
    SketchupManager::FlushMaterials();
    testing::resetEngine();
    VorluxManager::CreateRenderTarget();
  }
}

// Re-centring after a move with the window's editor: one record uses four
// tenths of the editor, more records centre between the old contents and the
// new tree; nothing while suspended.
TEST_F(SandboxMovesTest, MovesRecentreTheEditorOnTheNewTree) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraphEditor* editor = VorluxWindow::GetSandboxEditor();
  ASSERT_NE(editor, nullptr);
  editor->place(0, 0, 1000, 500);
  VorluxWindow::UpdateSandbox(Named(kDiffuse, Root(), "one"), 0);
  EXPECT_EQ(VorluxWindow::sandbox->viewCenter(), (Vec2<float>{400.0f, 200.0f}));

  // Second tree: a single material, so P = its spread position, Q = (0, 100)
  // with its link. The sandbox held (300, -100) and (300, 0): E = (300,
  // -100), S = (0, 100).
  VorluxWindow::UpdateSandbox(Named(kDiffuse, Root(), "two"), 0);
  ASSERT_EQ(VorluxWindow::materials.size(), 2u);
  Vec2<float> const at = VorluxWindow::materials[1].material->position();
  EXPECT_EQ(at, (Vec2<float>{600.0f, -100.0f}));
  // M = (600, 0) lower right, L = (600, -50) middle of the left edge.
  // 0.5 (E + M) - L + 0.5 W = (450, -50) - (600, -50) + (500, 250).
  EXPECT_EQ(VorluxWindow::sandbox->viewCenter(), (Vec2<float>{350.0f, 250.0f}));

  VorluxWindow::suspend_recenter = true;
  VorluxWindow::UpdateSandbox(Named(kDiffuse, Root(), "three"), 0);
  EXPECT_EQ(VorluxWindow::sandbox->viewCenter(), (Vec2<float>{350.0f, 250.0f}));
  VorluxWindow::suspend_recenter = false;
}

TEST_F(SandboxMovesTest, PositionsMoveWithinTheNodesOwnGraphOnly) {
  ApiNode* outside = Named(kImage, Root(), "outside");
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  ApiNode* top = Named(kDiffuse, graph, "top");
  ApiNode* shared = Named(kImage, graph, "shared");
  ApiNode* mid = Named(kGlossy, graph, "mid");
  top->connectTo(kDiffusePin, mid, true, false);
  top->connectTo(222, shared, true, false);
  mid->connectTo(kDiffusePin, shared, true, false);
  mid->connectTo(222, outside, true, false);
  VorluxWindow::AdjustNodePosition(top, Vec2<float>{10.0f, -5.0f});
  for (ApiNode* n : {top, shared, mid}) EXPECT_EQ(n->position(), (Vec2<float>{10.0f, -5.0f})) << n->name();
  EXPECT_EQ(outside->position(), (Vec2<float>{0.0f, 0.0f}));
  VorluxWindow::AdjustNodePosition(nullptr, Vec2<float>{1.0f, 1.0f});
}

TEST_F(SandboxMovesTest, ResetAndCloseForgetTheRecordsAndTheLinks) {
  ApiNode* paint = Named(kDiffuse, Root(), "paint");
  User(paint, "Roof");
  auto mirror = std::make_shared<SuMaterial>(99);
  mirror->SetNode(paint);
  SketchupManager::SetMaterial(99, mirror);
  VorluxWindow::ShowWindow(0);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  AppManager::ResetScene();
  EXPECT_TRUE(VorluxWindow::materials.empty());
  EXPECT_EQ(VorluxWindow::sandbox->ownedItemCount(), 0u);
  EXPECT_FALSE(SketchupManager::IsMaterialValid(99));

  ApiNode* again = Named(kDiffuse, Root(), "again");
  User(again, "Roof 2");
  ASSERT_TRUE(testing::simulateUserCloseWindow());
  VorluxWindow::ShowWindow(0);  // a material in the root graph: a new sandbox
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_STREQ(VorluxWindow::materials[0].material->name(), "again");
  VorluxWindow::CloseWindow();
  EXPECT_TRUE(VorluxWindow::materials.empty());
}

// Extracting the scene keeps what it knows of the sandbox up to date as it
// goes; moving the same materials one by one, each measuring the sandbox
// afresh, must give the very same scene.
TEST_F(SandboxMovesTest, ExtractingAllAtOnceGivesWhatSingleMovesGive) {
  // Trees of varied width and depth (one deeper than the walks go), names
  // that repeat, materials used by materials, and unused ones.
  auto build = [] {
    ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 1000; };
    std::vector<ApiNode*> made;
    for (int i = 0; i < 60; ++i) {
      ApiNode* m = Named(next() % 2 ? kDiffuse : kGlossy, root, "m" + std::to_string(next() % 40));
      const unsigned width = next() % 3;
      for (unsigned k = 0; k < width; ++k) {
        ApiNode* image = Named(kImage, root, "i");
        image->setPosition(Vec2<float>{float(next()), float(next())});
        m->connectTo(k == 0 ? kDiffusePin : 222, image, true, false);
      }
      if (i % 7 == 3 && !made.empty()) m->connectTo(413, made[next() % made.size()], true, false);
      if (i == 20) {
        ApiNode* at = m;
        for (int depth = 0; depth < 25; ++depth) {
          ApiNode* link = ApiNode::create(kLink, root, false);
          link->setPosition(Vec2<float>{float(depth), float(next())});
          at->connectTo(222, link, true, false);
          at = link;
        }
      }
      if (next() % 5) User(m, "g" + std::to_string(next() % 9));
      made.push_back(m);
    }
  };
  auto scene = [] { return std::string(ApiProjectManager::rootNodeGraph()->exportToString(nullptr, true)); };

  build();
  VorluxWindow::sandbox.reset();
  VorluxWindow::CreateSandbox();
  const std::string at_once = scene();
  const size_t records = VorluxWindow::materials.size();
  ASSERT_GT(records, 20u);

  // The same scene again, in a fresh engine, moved one material at a time
  // into a sandbox made the same way.
  VorluxWindow::CloseWindow();
  testing::resetEngine();
  VorluxManager::CreateRenderTarget();
  build();
  std::shared_ptr<ApiNodeGraph> graph(ApiNodeGraph::create(1, Root()),
                                      [](ApiNodeGraph* g) { NodeUtils::DestroyItem(g); });
  graph->setName("Vorlux Sandbox");
  VorluxWindow::sandbox = graph;
  VorluxWindow::materials.clear();
  for (ApiNode* material : FindMaterialNodes(Root())) VorluxWindow::MoveToSandbox(material, 0, false);
  VorluxWindow::GarbageCollectMaterials();
  EXPECT_EQ(VorluxWindow::materials.size(), records);
  EXPECT_TRUE(scene() == at_once) << "the two ways give different scenes";
}

}  // namespace
}  // namespace Vorlux
