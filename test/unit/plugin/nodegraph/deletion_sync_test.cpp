// Nodes the user deletes in the engine window while the plug-in holds them:
// every holder lets go once the engine delivers the deletion, and the
// plug-in's own deletions queue nothing. The engine keeps no deleted item,
// so with the sanitizers any pointer kept past the delivery is a use after
// free.
#include "nodegraph/deletion_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

#include "materials/mat_manager.h"
#include "materials/su_material.h"
#include "nodegraph/node_json.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "sketchup/definition.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/su_manager.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

ApiNodeGraph* Root() { return ApiProjectManager::rootNodeGraph(); }

ApiNode* Make(NodeType type, ApiNodeGraph* graph = nullptr) {
  ApiNode* node = ApiNode::create(type, graph ? graph : Root(), true);
  EXPECT_NE(node, nullptr) << type;
  return node;
}

size_t UpdateCalls() {
  const std::vector<std::string> log = testing::renderCallLog();
  return static_cast<size_t>(std::count(log.begin(), log.end(), "update"));
}

class DeletionSyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr);
    SketchupManager::Init();
  }

  void SetUp() override {
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    MaterialManager::CleanMaterials();
    VorluxWindow::materials.clear();
    VorluxWindow::sandbox.reset();
    VorluxManager::CreateRenderTarget();
    VorluxManager::InitGeometryGroup();
    ApiChangeManager::update();
    testing::keepDestroyedItems(0);
    NodeUtils::TrackDeletions();
  }

  void TearDown() override {
    NodeUtils::StopTrackingDeletions();
    VorluxWindow::materials.clear();
    VorluxWindow::sandbox.reset();
    testing::keepDestroyedItems(1024);
  }

  // The user deletes the node in the editor; the plug-in's next call
  // delivers what the engine queued.
  static void UserDeletes(ApiItem* item) {
    ASSERT_TRUE(testing::simulateUserDelete(item));
    ASSERT_NE(ApiChangeManager::pendingEventCount(), 0u);
    NodeUtils::DeliverPendingDeletions();
    EXPECT_EQ(ApiChangeManager::pendingEventCount(), 0u);
  }
};

TEST_F(DeletionSyncTest, OnlyDeletionsBySomeoneElseQueueAnEvent) {
  ApiNode* mine = Make(17);
  ApiNode* graph_node = Make(17);
  NodeUtils::SafeDestroy(mine);
  std::shared_ptr<ApiNodeGraph> temporary(ApiNodeGraph::create(1, Root()), &NodeUtils::DestroyItem);
  temporary.reset();
  EXPECT_EQ(ApiChangeManager::pendingEventCount(), 0u) << "the plug-in's own deletions are quiet";

  // Nothing queued: no delivery, no engine call.
  const size_t before = UpdateCalls();
  NodeUtils::DeliverPendingDeletions();
  EXPECT_EQ(UpdateCalls(), before);

  ASSERT_TRUE(testing::simulateUserDelete(graph_node));
  EXPECT_EQ(ApiChangeManager::pendingEventCount(), 1u);
  NodeUtils::DeliverPendingDeletions();
  EXPECT_EQ(UpdateCalls(), before + 1);
}

// Each holder, given a node, then the user deletes it: the holder ends up
// without it (or with a rebuilt one), and the registries keep their entries.
TEST_F(DeletionSyncTest, EveryHolderLetsGoOfAUserDeletedNode) {
  struct Case {
    char const* what;
    std::function<ApiNode*()> hold;       // makes and hands a node to a holder
    std::function<void(ApiNode*)> check;  // after the deletion was delivered
  };
  std::shared_ptr<SuMaterial> mirror = std::make_shared<SuMaterial>(71);
  std::shared_ptr<Definition> definition;
  const std::vector<Case> cases = {
      {"material manager (no record)",
       [] {
         ApiNode* node = Make(17);
         MaterialManager::SetMaterial(20001, node);
         return node;
       },
       [](ApiNode*) { EXPECT_EQ(MaterialManager::GetMaterialNode(20001), nullptr); }},
      {"material manager (record rebuilds)",
       [] {
         ApiNode* node = Make(17);
         node->setName("Oak");
         MaterialManager::SetMaterial(20002, node);
         MaterialManager::SetMaterial(20002, NodeUtils::NodeToStr(node, true));
         return node;
       },
       [](ApiNode*) {
         ApiNode* rebuilt = MaterialManager::GetMaterialNode(20002);
         ASSERT_NE(rebuilt, nullptr);
         EXPECT_FALSE(testing::isDestroyed(rebuilt));
         EXPECT_STREQ(rebuilt->name(), "Oak");
       }},
      {"host material mirror",
       [&] {
         ApiNode* node = Make(16);
         mirror->SetNode(node);
         SketchupManager::SetMaterial(71, mirror);
         return node;
       },
       [&](ApiNode*) {
         EXPECT_EQ(mirror->GetNode(), nullptr);
         EXPECT_TRUE(SketchupManager::IsMaterialValid(71)) << "the mirror stays registered";
       }},
      {"definition mesh",
       [&] {
         definition = std::make_shared<Definition>(72);
         SketchupManager::SetDefinition(72, definition);
         SketchupManager::SetEntity(72, definition);
         definition->SetMeshNode(Make(1));
         return definition->MeshNode();
       },
       [&](ApiNode*) {
         EXPECT_EQ(definition->MeshNode(), nullptr);
         EXPECT_TRUE(SketchupManager::IsEntityValid(72));
       }},
      {"placement record's scatter",
       [&] {
         definition->SetMeshNode(Make(1));
         definition->AddInstance(Float4x4(), -1);
         definition->material_maps[-1]->GetGeometry();
         return definition->material_maps[-1]->scatter;
       },
       [&](ApiNode*) {
         MeshMaterialMap& record = *definition->material_maps[-1];
         EXPECT_EQ(record.scatter, nullptr);
         ASSERT_NE(record.material_map, nullptr);
         EXPECT_NE(record.GetGeometry(), nullptr) << "made again on use";
       }},
      {"placement record's material map", [&] { return definition->material_maps[-1]->material_map; },
       [&](ApiNode*) { EXPECT_EQ(definition->material_maps[-1]->material_map, nullptr); }},
      {"geometry group", [] { return VorluxManager::GeometryGroup(); },
       [](ApiNode*) {
         EXPECT_EQ(VorluxManager::GeometryGroup(), nullptr);
         VorluxManager::InitGeometryGroup();
         EXPECT_NE(VorluxManager::GeometryGroup(), nullptr);
       }},
      {"render target", [] { return VorluxManager::RenderTarget(); },
       [](ApiNode* gone) {
         EXPECT_EQ(VorluxManager::RenderTarget(), nullptr);
         EXPECT_FALSE(VorluxManager::IsRenderTarget(gone));
         // The setters let go of its inputs too: nothing is written.
         EXPECT_TRUE(VorluxManager::SetCameraPos({0, 0, 1}, {0, 0, 0}, {0, 1, 0}));
         EXPECT_TRUE(VorluxManager::SetCameraView(40.0f, false));
         EXPECT_FALSE(VorluxManager::UpdateAndRestart()) << "no render target to restart";
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ApiNode* node = c.hold();
    ASSERT_NE(node, nullptr);
    const uint64_t id = testing::itemId(node);
    UserDeletes(node);
    EXPECT_EQ(testing::itemById(id), nullptr) << "freed at the delivery";
    c.check(node);
  }
  SketchupManager::FlushMaterials();
}

// The sandbox's records lose the half the user deleted (the collection
// takes the other half); a deleted sandbox takes its records with it.
TEST_F(DeletionSyncTest, SandboxRecordsAndTheSandboxItself) {
  VorluxWindow::sandbox.reset(ApiNodeGraph::create(1, Root()), &NodeUtils::DestroyItem);
  NodeUtils::TrackDeletions();
  ApiNode* copy = Make(17, VorluxWindow::sandbox.get());
  ApiNode* link = Make(30007, VorluxWindow::sandbox.get());
  ASSERT_TRUE(link->connectTo(82, copy, true, false));
  ApiNode* user = Make(2);
  VorluxWindow::MaterialInfo info;
  info.material = copy;
  info.link = link;
  info.destinations[user] = "slot";
  info.id = 7;
  VorluxWindow::materials.push_back(info);
  MaterialManager::SetMaterial(20003, link);
  ASSERT_TRUE(VorluxWindow::AlreadyHaveId(7));

  UserDeletes(link);
  ASSERT_EQ(VorluxWindow::materials.size(), 1u);
  EXPECT_EQ(VorluxWindow::materials[0].link, nullptr);
  EXPECT_EQ(VorluxWindow::materials[0].material, copy);
  EXPECT_EQ(MaterialManager::GetMaterialNode(20003), nullptr);
  EXPECT_FALSE(VorluxWindow::AlreadyHaveId(7)) << "a broken record holds no material";

  UserDeletes(user);
  EXPECT_TRUE(VorluxWindow::materials[0].destinations.empty());

  // The collection destroys the copy that is left, quietly.
  VorluxWindow::GarbageCollectMaterials();
  EXPECT_TRUE(VorluxWindow::materials.empty());
  EXPECT_EQ(ApiChangeManager::pendingEventCount(), 0u);

  ApiNode* second = Make(17, VorluxWindow::sandbox.get());
  VorluxWindow::MaterialInfo again;
  again.material = second;
  VorluxWindow::materials.push_back(again);
  UserDeletes(VorluxWindow::sandbox.get());
  EXPECT_EQ(VorluxWindow::sandbox, nullptr);
  EXPECT_TRUE(VorluxWindow::materials.empty());
}

}  // namespace
}  // namespace Vorlux
