// Proxies from OBJ files, engine scene files and packages: which paths make
// which proxy, sharing by path text, what the registry forgets and what a
// definition keeps, and files that load nothing.
#include "mirror_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <string>

#include "materials/loaders/vxs_loader.h"
#include "materials/loaders/vxs_material_set.h"
#include "materials/mat_manager.h"
#include "nodegraph/node_utils.h"

namespace Vorlux {
namespace {

// The model comes from the system's Assimp install, so these tests need it at this path. They only
// read or copy it.
const std::string kBox = "/usr/share/assimp/models/OBJ/box.obj";

// Each test gets an empty proxy registry, cleaned materials and a folder of its own for the files
// it writes, on top of the emptied mirror of the base fixture. The helpers build the inputs: File
// writes raw bytes, Scene has the engine export a real scene or package, and Vertices tells
// whether a proxy's mesh really loaded.
class ProxyManagerTest : public MirrorTest {
 protected:
  // This hides the base's static function of the same name, so it must call it. The engine has to
  // run before the material manager is set up.
  static void SetUpTestSuite() {
    MirrorTest::SetUpTestSuite();
    MaterialManager::Init();
  }

  void SetUp() override {
    MirrorTest::SetUp();
    ProxyManager::ClearProxies();
    MaterialManager::CleanMaterials();
    // Fixed start for the category counter: tests below expect a loaded scene to get exactly 10001
    // and a failed load to leave the counter there.
    MaterialManager::SetNextCategory(10001);
    // The process id and the test's name keep runs side by side from sharing files.
    dir_ = std::string(::testing::TempDir()) + "proxies_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("mkdir -p '" + dir_ + "'").c_str());
  }
  // Proxies go before the files they were loaded from.
  void TearDown() override {
    ProxyManager::ClearProxies();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string File(std::string const& name, std::string const& content) const {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A scene written by the engine itself: a render target whose geometry is
  // a mesh reading `obj` (none when `obj` is empty), and `materials` free
  // diffuse materials.
  std::string Scene(std::string const& name, int materials, std::string const& obj = kBox) const {
    // The scene is built in a root graph of its own and destroyed after the export, so nothing of
    // it stays in the project and item counts taken later see only what loading creates.
    ApiRootNodeGraph* graph = ApiRootNodeGraph::create(3080100);
    ApiNode* target = ApiNode::create(56, graph, true);
    if (!obj.empty()) {
      ApiNode* mesh = ApiNode::create(1, graph, true);
      mesh->set(34, obj);
      target->connectTo(111, mesh);
    }
    // The names m0, m1 and so on follow creation order, which lets a test check which material
    // landed in which slot.
    for (int i = 0; i < materials; ++i) ApiNode::create(17, graph, true)->setName(("m" + std::to_string(i)).c_str());
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(graph->exportToFile(path.c_str()));
    graph->destroy();
    return path;
  }

  // A null proxy or node counts as 0 vertices, so a failed load shows up as a failed expectation
  // and not as a crash.
  static size_t Vertices(std::shared_ptr<Proxy> const& proxy) {
    return proxy && proxy->node ? proxy->node->attrSize(190) : 0;
  }

  std::string dir_;
};

TEST_F(ProxyManagerTest, ExtensionChoosesTheKindInAnyCase) {
  const std::string upper = File("BOX.OBJ", "");
  // File only reserves the upper-case name with an empty file; the copy then fills it with the
  // real model.
  std::system(("cp '" + kBox + "' '" + upper + "'").c_str());
  for (std::string const& path : {kBox, upper}) {
    std::shared_ptr<Proxy> proxy = ProxyManager::CreateProxy(path);
    ASSERT_NE(proxy, nullptr) << path;
    EXPECT_EQ(proxy->node->type(), 1);
    EXPECT_EQ(proxy->node->getString(34), path);
    EXPECT_FALSE(proxy->node->getBool(124));
    EXPECT_GT(Vertices(proxy), 0u);
    EXPECT_EQ(proxy->path, path);
    EXPECT_EQ(ProxyManager::FindProxy(proxy->node), path);
  }
}

TEST_F(ProxyManagerTest, UnsupportedOrUnloadableFilesGiveNoProxyAndRegisterNothing) {
  std::system(("mkdir -p '" + dir_ + "/folder.obj'").c_str());
  // A device behind a model's path would never end (or block) when read.
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/device.obj").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/device.vxs").c_str()), 0);
  const std::string cases[] = {
      dir_ + "/model.fbx",               // other extension
      File("noextension", "v 0 0 0\n"),  // no '.': the whole path
      File("obj", "v 0 0 0\n"),          // named like the extension
      "",                                // nothing
      dir_ + "/missing.obj",             // no file
      dir_ + "/folder.obj",              // a folder
      File("garbage.obj", "this is no mesh\n\x01\x02\xff"),
      File("empty.obj", ""),
      "/usr/share/assimp/models/OBJ/testpoints.obj",  // points only
      dir_ + "/device.obj",
      dir_ + "/device.vxs",
      dir_ + "/missing.vxs",
      File("garbage.vxs", "<vorluxScene format=\"nonsense\">"),
      File("garbage.vxpk", "PK not really a zip"),
      Scene("no_target.vxs", 2, ""),  // no main mesh
      Scene("no_target.vxpk", 0, ""),
  };
  // Taken after the case list is built, because Scene creates and destroys engine items of its own
  // while writing its files.
  const size_t items = testing::liveItemCount();
  int const next_slot = MaterialManager::GetVxsLoader()->GetNextSlot();
  for (std::string const& path : cases) {
    EXPECT_EQ(ProxyManager::CreateProxy(path), nullptr) << path;
  }
  EXPECT_EQ(testing::liveItemCount(), items);
  // A refused scene must not use up material slots or a category either, or the numbering of later
  // scenes would shift.
  EXPECT_EQ(MaterialManager::GetVxsLoader()->GetNextSlot(), next_slot);
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10001);
}

TEST_F(ProxyManagerTest, EngineRefusalsGiveNoProxy) {
  // Both files are written before a failure switch is set, since Scene itself needs node and root
  // graph creation to work.
  const std::string scene = Scene("scene.vxs", 1);
  const std::string package = Scene("scene.vxpk", 1);
  const size_t items = testing::liveItemCount();
  testing::failNodeCreation(1);
  EXPECT_EQ(ProxyManager::CreateProxy(kBox), nullptr);
  testing::resetFailureSwitches();
  testing::failRootGraphCreation();
  EXPECT_EQ(ProxyManager::CreateProxy(scene), nullptr);
  EXPECT_EQ(ProxyManager::CreateProxy(package), nullptr);
  testing::resetFailureSwitches();
  testing::failImport();
  EXPECT_EQ(ProxyManager::CreateProxy(scene), nullptr);
  EXPECT_EQ(ProxyManager::CreateProxy(package), nullptr);
  testing::resetFailureSwitches();
  EXPECT_EQ(testing::liveItemCount(), items);  // the temporary graphs went too
  // The failed import left no material set under this path, and the same path loads once the
  // switches are reset.
  EXPECT_EQ(MaterialManager::GetVxsLoader()->FindSet(scene), nullptr);
  EXPECT_NE(ProxyManager::CreateProxy(scene), nullptr);
}

// Only successes are remembered: the first request finds no file, and the second must read the
// disk again instead of repeating the null answer.
TEST_F(ProxyManagerTest, AFailedLoadIsTriedAgainOnTheNextRequest) {
  const std::string path = dir_ + "/late.obj";
  EXPECT_EQ(ProxyManager::CreateProxy(path), nullptr);
  std::system(("cp '" + kBox + "' '" + path + "'").c_str());
  std::shared_ptr<Proxy> proxy = ProxyManager::CreateProxy(path);
  ASSERT_NE(proxy, nullptr);
  EXPECT_GT(Vertices(proxy), 0u);
}

TEST_F(ProxyManagerTest, OnePathTextSharesOneProxy) {
  std::shared_ptr<Proxy> a = ProxyManager::CreateProxy(kBox);
  std::shared_ptr<Proxy> b = ProxyManager::CreateProxy(kBox);
  ASSERT_NE(a, nullptr);
  // Compares the shared pointers themselves, so both requests must return the same object and not
  // merely equal ones.
  EXPECT_EQ(a, b);
  // The same file spelled differently is another proxy with its own node.
  std::shared_ptr<Proxy> c = ProxyManager::CreateProxy("/usr/share/assimp/models/OBJ/../OBJ/box.obj");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->node, a->node);
}

TEST_F(ProxyManagerTest, ClearingForgetsButAHolderKeepsItsNode) {
  // The proxy now has two owners, the registry and this pointer. The node lives as long as either
  // of them remains.
  std::shared_ptr<Proxy> held = ProxyManager::CreateProxy(kBox);
  ASSERT_NE(held, nullptr);
  ApiNode* node = held->node;
  ProxyManager::ClearProxies();
  EXPECT_FALSE(testing::isDestroyed(node));
  EXPECT_EQ(ProxyManager::FindProxy(node), "");
  std::shared_ptr<Proxy> fresh = ProxyManager::CreateProxy(kBox);
  ASSERT_NE(fresh, nullptr);
  // The old node is still alive here, so its address cannot have been reused and a different
  // pointer proves a new node.
  EXPECT_NE(fresh->node, node);
  // The last owner's release destroys the node.
  held.reset();
  EXPECT_TRUE(testing::isDestroyed(node));
  ApiNode* fresh_node = fresh->node;
  fresh.reset();
  EXPECT_FALSE(testing::isDestroyed(fresh_node));  // the registry still holds it
  // The registry was the last owner after the reset above, so dropping the path destroys the node
  // at once.
  EXPECT_TRUE(ProxyManager::DropProxy(kBox));
  EXPECT_TRUE(testing::isDestroyed(fresh_node));
}

TEST_F(ProxyManagerTest, FindAndDropByNode) {
  EXPECT_EQ(ProxyManager::FindProxy(nullptr), "");
  // The cast selects the overload that takes a node. Null is the one argument here that returns
  // false; an unknown path or an unregistered node still returns true, so the result does not tell
  // whether a proxy was removed.
  EXPECT_FALSE(ProxyManager::DropProxy(static_cast<ApiItem const*>(nullptr)));
  EXPECT_TRUE(ProxyManager::DropProxy(std::string("/not/registered.obj")));

  std::shared_ptr<Proxy> proxy = ProxyManager::CreateProxy(kBox);
  ASSERT_NE(proxy, nullptr);
  ApiNode* other = ApiNode::create(1, ApiProjectManager::rootNodeGraph(), true);
  EXPECT_EQ(ProxyManager::FindProxy(other), "");
  EXPECT_TRUE(ProxyManager::DropProxy(other));
  EXPECT_EQ(ProxyManager::FindProxy(proxy->node), kBox);  // untouched

  EXPECT_TRUE(ProxyManager::DropProxy(proxy->node));
  // The local pointer still holds the proxy, so its node can be used as a lookup key after the
  // registry has dropped it.
  EXPECT_EQ(ProxyManager::FindProxy(proxy->node), "");
  EXPECT_NE(ProxyManager::CreateProxy(kBox), proxy);
  NodeUtils::SafeDestroy(other);
}

TEST_F(ProxyManagerTest, SceneFileCopiesItsMainMeshAndRegistersItsMaterials) {
  const std::string path = Scene("scene.vxs", 3);
  // Listed after the scene was written and before it is loaded, so the difference to the second
  // list is what the load added to the project.
  ApiItemArray before;
  ApiProjectManager::rootNodeGraph()->getOwnedItems(before);
  std::shared_ptr<Proxy> proxy = ProxyManager::CreateProxy(path);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->node->type(), 1);
  EXPECT_GT(Vertices(proxy), 0u);
  ApiItemArray after;
  ApiProjectManager::rootNodeGraph()->getOwnedItems(after);
  ASSERT_FALSE(after.empty());
  // The copy lives in the project; the materials became library nodes there too.
  EXPECT_EQ(after.size(), before.size() + 1 + 3);
  EXPECT_NE(std::find(after.begin(), after.end(), static_cast<ApiItem*>(proxy->node)), after.end());

  std::shared_ptr<VxsMaterialSet> set = MaterialManager::GetVxsLoader()->FindSet(path);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name, "scene.vxs");
  // Three materials take consecutive slots from 10000, so m1 sits in 10001 and the next free slot
  // is 10003. The second request for the path below must not move that on.
  EXPECT_EQ(set->indices, (std::vector<int>{10000, 10001, 10002}));
  EXPECT_EQ(set->category, 10001);
  EXPECT_STREQ(MaterialManager::GetMaterialNode(10001)->name(), "m1");
  EXPECT_EQ(ProxyManager::CreateProxy(path), proxy);  // shared, not imported again
  EXPECT_EQ(MaterialManager::GetVxsLoader()->GetNextSlot(), 10003);
}

TEST_F(ProxyManagerTest, PackageCarriesItsMeshFileButRegistersNoMaterials) {
  const std::string obj = File("inside.obj", "");
  std::system(("cp '" + kBox + "' '" + obj + "'").c_str());
  const std::string path = Scene("scene.vxpk", 2, obj);
  // With the source file gone, vertices can only come from the mesh data inside the package.
  std::remove(obj.c_str());  // the package holds its own copy
  std::shared_ptr<Proxy> proxy = ProxyManager::CreateProxy(path);
  ASSERT_NE(proxy, nullptr);
  EXPECT_GT(Vertices(proxy), 0u);
  EXPECT_EQ(MaterialManager::GetVxsLoader()->FindSet(path), nullptr);
  EXPECT_EQ(MaterialManager::GetVxsLoader()->GetNextSlot(), 10000);
}

TEST_F(ProxyManagerTest, DefinitionKeepsItsMeshWhenTheProxyFails) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1), 1);
  ApiNode* mesh = d->MeshNode();
  // A failed load must leave the definition as it was: no proxy, and the streamed mesh still in
  // place and alive.
  d->SetProxy((dir_ + "/missing.obj").c_str());
  EXPECT_EQ(d->ProxyOf(), nullptr);
  EXPECT_EQ(d->MeshNode(), mesh);
  EXPECT_FALSE(testing::isDestroyed(mesh));

  d->SetProxy(kBox.c_str());
  ASSERT_NE(d->ProxyOf(), nullptr);
  // Once a proxy is set, GetMesh answers with the proxy's node instead of the streamed mesh.
  EXPECT_EQ(d->GetMesh(), d->ProxyOf()->node);
  // Forgotten by the registry, renewed from the same path.
  ApiNode* first = d->ProxyOf()->node;
  // Clearing leaves the definition as the only owner of the first proxy. UpdateProxy finds nothing
  // registered for the path, loads a new proxy and lets go of the old one, which destroys its
  // node.
  ProxyManager::ClearProxies();
  d->UpdateProxy();
  ASSERT_NE(d->ProxyOf(), nullptr);
  EXPECT_NE(d->ProxyOf()->node, first);
  EXPECT_TRUE(testing::isDestroyed(first));
}

}  // namespace
}  // namespace Vorlux
