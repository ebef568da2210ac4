// The sandbox workflow's pieces that need no window: one material as scene
// text and back, the texture walks, the walks over inputs and the material
// search.
#include "nodegraph/vor_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/testing.h>

#include "engine_fixture.h"
#include "materials/texture_tracker.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/files.h"

namespace Vorlux {
namespace {

// Exercises the sandbox's static functions on small graphs built directly in the engine. Helpers
// build nodes in the project's root graph or in a throwaway scene; the tests pass these through
// SerializeMaterial and DeserializeMaterial and compare the text, the copy's name and the root
// graph's item count, which shows whether a call left nodes behind. The texture tests write real
// files first, since recording has to read them before paths can be replaced. The fixture clears
// the static window state that outlives a test, and tests that switch on engine failures switch
// them off again themselves.
constexpr NodeType kDiffuse = 17;
constexpr NodeType kGlossy = 16;
constexpr NodeType kLayered = 121;
// The number 34 has a second role below: passed to set, getString or ForAllWithAttribute it is the
// id of the attribute that holds the image's file path, not a node type.
constexpr NodeType kImage = 34;
constexpr NodeType kLink = 30007;
constexpr NodeType kMesh = 1;
constexpr NodeType kMaterialMap = 2;
// Also used on kLayered nodes, where it takes an inner material rather than an image.
constexpr PinId kDiffusePin = 30;

using Scene = std::shared_ptr<ApiRootNodeGraph>;

Scene NewScene() {
  // The deleter hands the graph to NodeUtils::DestroyItem; without it the shared pointer would
  // call delete on an engine object.
  return Scene(ApiRootNodeGraph::create(3080100), [](ApiRootNodeGraph* g) { NodeUtils::DestroyItem(g); });
}

ApiNode* Named(NodeType type, ApiNodeGraph* graph, char const* name) {
  ApiNode* node = ApiNode::create(type, graph, true);
  // A failed creation is reported but does not stop the test, so the caller gets null and must not
  // rely on the node.
  EXPECT_NE(node, nullptr) << type;
  if (node) node->setName(name);
  return node;
}

// A material map over a mesh with one slot, the material on that slot.
ApiNode* UseOnMap(ApiNode* material, ApiNodeGraph* graph) {
  ApiNode* mesh = Named(kMesh, graph, "mesh");
  std::vector<std::string> slots{"slot"};
  mesh->setArray(63, std::move(slots), true);
  ApiNode* map = Named(kMaterialMap, graph, "map");
  // The mesh with its slot list is joined to the map first, because the material is then connected
  // by that slot's name.
  map->connectTo(59, mesh, true, false);
  EXPECT_TRUE(map->connectTo("slot", material, true, false));
  return map;
}

std::string Text(ApiRootNodeGraph* scene) { return scene->exportToString(nullptr, true); }

class VorSandboxTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Both are static, so records from an earlier test would otherwise still point at that test's
    // nodes.
    VorluxWindow::sandbox.reset();
    VorluxWindow::materials.clear();
    std::filesystem::create_directories(Strings::GetWorkingTexturesPath());
  }
};

TEST_F(VorSandboxTest, SerialisingALinkGivesItsMaterialsTextAndNullGivesNothing) {
  ApiNode* material = Named(kGlossy, Root(), "Brass");
  // The image is created inside the material's pin and is not an item of the root graph. The final
  // count of 3 is therefore this material, its link and the empty link made near the end.
  ApiNode* image = material->createInternal(kDiffusePin, kImage, true, true);
  image->set(34, "/tmp/brass.png", true);
  ApiNode* link = ApiNode::create(kLink, Root(), true);
  ASSERT_TRUE(link->connectTo(82, material, true, false));

  const std::string text = VorluxWindow::SerializeMaterial(material);
  EXPECT_NE(text.find("name=\"Brass\""), std::string::npos);
  EXPECT_NE(text.find(">/tmp/brass.png<"), std::string::npos);
  EXPECT_EQ(text.find("type=\"30007\""), std::string::npos) << "the link is not part of the material";
  EXPECT_EQ(VorluxWindow::SerializeMaterial(link), text);
  EXPECT_EQ(VorluxWindow::SerializeMaterial(nullptr), "");
  // A link without a material stands for nothing.
  EXPECT_EQ(VorluxWindow::SerializeMaterial(ApiNode::create(kLink, Root(), true)), "");
  // Nothing is left behind in the project.
  EXPECT_EQ(Root()->ownedItemCount(), 3u);
}

TEST_F(VorSandboxTest, AFailedSceneGivesAnEmptyText) {
  ApiNode* material = Named(kDiffuse, Root(), "m");
  testing::failRootGraphCreation(true);
  EXPECT_EQ(VorluxWindow::SerializeMaterial(material), "");
  // The switch is still on, so the inner call yields an empty text and the outer one has to turn
  // that into null.
  EXPECT_EQ(VorluxWindow::DeserializeMaterial(VorluxWindow::SerializeMaterial(material), Root()), nullptr);
  testing::resetFailureSwitches();
}

// Which material of a text is taken: the only one, used or not; else the
// first that nothing uses; none when every one is used.
TEST_F(VorSandboxTest, DeserialisingTakesTheOneUsableMaterial) {
  struct Case {
    char const* what;
    std::function<void(ApiNodeGraph*)> build;
    char const* taken;  // name of the copy; null: nothing
  } cases[] = {
      {"exactly one, used by a map", [](ApiNodeGraph* g) { UseOnMap(Named(kDiffuse, g, "only"), g); }, "only"},
      {"exactly one, unused", [](ApiNodeGraph* g) { Named(kGlossy, g, "alone"); }, "alone"},
      {"two unused: the first in scene order",
       [](ApiNodeGraph* g) {
         Named(kGlossy, g, "first");
         Named(kDiffuse, g, "second");
       },
       "first"},
      {"several used, one unused: that one",
       [](ApiNodeGraph* g) {
         // Scene order is inner, other, top. The layered material uses inner and the map uses
         // other, so both are passed over and top is taken although it comes last.
         ApiNode* inner = Named(kDiffuse, g, "inner");
         ApiNode* other = Named(kGlossy, g, "other");
         ApiNode* top = Named(kLayered, g, "top");
         top->connectTo(kDiffusePin, inner, true, false);
         UseOnMap(other, g);
       },
       "top"},
      {"several, each used by another",
       [](ApiNodeGraph* g) {
         // With two materials the rule for a single one does not apply, and each has a map as its
         // user, so nothing is left to take.
         UseOnMap(Named(kDiffuse, g, "a"), g);
         UseOnMap(Named(kGlossy, g, "b"), g);
       },
       nullptr},
      {"no material", [](ApiNodeGraph* g) { Named(kImage, g, "picture"); }, nullptr},
  };
  for (Case const& c : cases) {
    Scene scene = NewScene();
    c.build(scene.get());
    const std::string text = Text(scene.get());
    // Counted after the text is ready, so a difference can only come from DeserializeMaterial.
    const size_t before = Root()->ownedItemCount();
    ApiNode* copy = VorluxWindow::DeserializeMaterial(text, Root());
    if (!c.taken) {
      EXPECT_EQ(copy, nullptr) << c.what;
      EXPECT_EQ(Root()->ownedItemCount(), before) << c.what;
      continue;
    }
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_STREQ(copy->name(), c.taken) << c.what;
    EXPECT_EQ(copy->graphOwner(), Root()) << c.what;
  }
}

TEST_F(VorSandboxTest, DeserialisingRefusesTextsThatAreNoScene) {
  ApiNode* material = Named(kDiffuse, Root(), "m");
  const std::string good = VorluxWindow::SerializeMaterial(material);
  const size_t before = Root()->ownedItemCount();
  // Four kinds of bad input: nothing, no markup, well-formed markup without a scene's contents,
  // and a real scene cut off halfway.
  for (std::string const& text :
       {std::string(), std::string("not xml"), std::string("<vorluxScene/>"), good.substr(0, good.size() / 2)}) {
    EXPECT_EQ(VorluxWindow::DeserializeMaterial(text, Root()), nullptr) << text;
  }
  EXPECT_EQ(VorluxWindow::DeserializeMaterial(good, nullptr), nullptr);
  // The text is valid here, so this reaches the path where the import itself fails; the count at
  // the end shows that none of the refusals left a node behind.
  testing::failImport(true);
  EXPECT_EQ(VorluxWindow::DeserializeMaterial(good, Root()), nullptr);
  testing::resetFailureSwitches();
  EXPECT_EQ(Root()->ownedItemCount(), before);
}

// What leaves as text comes back as the same text, trees with free and
// internal inputs, shared inputs and a material used by another included.
TEST_F(VorSandboxTest, ATextReadBackWritesTheSameText) {
  std::vector<std::function<ApiNode*()>> graphs = {
      [] { return Named(kDiffuse, Root(), "plain"); },
      [] {
        ApiNode* m = Named(kGlossy, Root(), "textured");
        ApiNode* image = m->createInternal(kDiffusePin, kImage, true, true);
        image->set(34, "/x/wood.jpg", true);
        // Scales of 2 and 3 and offsets of 0.5 and 1 differ from an identity matrix, so a
        // transform lost on reading back changes the second text.
        image->setPinValue(243, Matrix<float>{{{2, 0, 0, 0.5f}, {0, 3, 0, 1}, {0, 0, 1, 0}}}, true);
        return m;
      },
      [] {
        // The image has two users, inner and the layered material, and the round trip must keep
        // that sharing.
        ApiNode* shared = Named(kImage, Root(), "shared image");
        shared->set(34, "/x/a b.png", true);
        ApiNode* inner = Named(kDiffuse, Root(), "inner");
        inner->connectTo(kDiffusePin, shared, true, false);
        ApiNode* top = Named(kLayered, Root(), "layered");
        top->connectTo(kDiffusePin, inner, true, false);
        top->connectTo(125, shared, true, false);
        return top;
      },
  };
  for (auto& make : graphs) {
    ApiNode* material = make();
    const std::string text = VorluxWindow::SerializeMaterial(material);
    ASSERT_FALSE(text.empty());
    ApiNode* copy = VorluxWindow::DeserializeMaterial(text, Root());
    ASSERT_NE(copy, nullptr) << material->name();
    EXPECT_NE(copy, material);
    // Texts are compared because the copy is a different node; equal text means names, inputs and
    // values survived.
    EXPECT_EQ(VorluxWindow::SerializeMaterial(copy), text) << material->name();
  }
}

// --- textures -------------------------------------------------------------

TEST_F(VorSandboxTest, TexturesAreRecordedAndPointedAtWorkingCopies) {
  const std::string home = Strings::GetUserHome();
  const std::string file = home + "/sandbox-stone.png";
  // Only images are tracked: the bytes start as a PNG file does.
  const std::string stone = std::string("\x89PNG\r\n\x1a\n") + "stone bytes";
  std::filesystem::remove(file);  // an earlier run's file is not this process's to replace
  ASSERT_TRUE(Strings::SaveFileContent(file, stone));
  ApiNode* material = Named(kGlossy, Root(), "stone");
  ApiNode* image = material->createInternal(kDiffusePin, kImage, true, true);
  image->set(34, file, true);
  // This file does not exist, so it cannot be recorded and its path must come through
  // ReplaceTextures unchanged.
  ApiNode* untracked = material->createInternal(222, kImage, true, true);
  untracked->set(34, "/nowhere/sandbox-unknown.png", true);

  // Must run while the image still holds the real path. The later lookup has only the file name
  // sandbox-stone.png in common with it.
  VorluxWindow::RecordTextures(material);
  // On another machine the same file name is met under another folder.
  image->set(34, "/other/machine/sandbox-stone.png", true);
  // Set to true beforehand so that the check for false below proves ReplaceTextures cleared it.
  image->set(124, true, true);
  VorluxWindow::ReplaceTextures(material);
  const std::string copy = image->getString(34);
  // Searching backwards from position 0 can match only at the start, so this tests that the path
  // begins with the working folder.
  EXPECT_EQ(copy.rfind(Strings::GetWorkingTexturesPath(), 0), 0u) << copy;
  std::string bytes;
  ASSERT_TRUE(Strings::LoadFileContent(copy, bytes));
  EXPECT_EQ(bytes, stone);
  EXPECT_FALSE(image->getBool(124));
  EXPECT_STREQ(untracked->getString(34), "/nowhere/sandbox-unknown.png");
  VorluxWindow::ReplaceTextures(nullptr);
  VorluxWindow::RecordTextures(nullptr);
}

TEST_F(VorSandboxTest, EveryImageIsFoundOncePerPathAndAllTexturesOfAGraph) {
  ApiNode* shared = Named(kImage, Root(), "shared");
  ApiNode* inner = Named(kDiffuse, Root(), "inner");
  inner->connectTo(kDiffusePin, shared, true, false);
  ApiNode* top = Named(kLayered, Root(), "top");
  top->connectTo(kDiffusePin, inner, true, false);
  top->connectTo(125, shared, true, false);
  std::vector<ApiNode*> met;
  // The walk does not remember visited nodes: shared is met once through inner and once through
  // pin 125, hence twice.
  ForAllWithAttribute(top, 34, [&](ApiNode* n) { met.push_back(n); });
  EXPECT_EQ(met, (std::vector<ApiNode*>{shared, shared}));
  met.clear();
  // The starting node is tested too, not just its inputs.
  ForAllWithAttribute(shared, 34, [&](ApiNode* n) { met.push_back(n); });
  EXPECT_EQ(met, std::vector<ApiNode*>{shared});

  const std::string file = Strings::GetUserHome() + "/sandbox-graph.png";
  std::filesystem::remove(file);  // an earlier run's file is not this process's to replace
  ASSERT_TRUE(Strings::SaveFileContent(file, std::string("\x89PNG\r\n\x1a\n") + "graph bytes"));
  shared->set(34, file, true);
  // Limits ForEachNewTexture to what is recorded from here on, keeping textures of earlier tests
  // out of the list.
  TextureTracker::Bookmark();
  VorluxWindow::RecordAllTextures(Root());
  VorluxWindow::RecordAllTextures(nullptr);
  std::vector<std::string> names;
  TextureTracker::ForEachNewTexture([&](std::string const& name, std::string const&) { names.push_back(name); });
  // One file is listed under two names, its full path and its bare file name, and only once each
  // although the image has two users.
  EXPECT_EQ(names, (std::vector<std::string>{file, "sandbox-graph.png"}));
}

// --- walks and the search --------------------------------------------------

TEST_F(VorSandboxTest, InputWalksStopTwentyLinksDownAndWhereTheVisitorSays) {
  // Link nodes have one pin: the chain is all there is to walk.
  std::vector<ApiNode*> chain{ApiNode::create(kLink, Root(), false)};
  // Node i hangs i links below chain[0], so a visitor's depth is also the index into the chain.
  // With 25 links the walk has to stop by itself at 20.
  for (int i = 1; i <= 25; ++i) {
    chain.push_back(ApiNode::create(kLink, Root(), false));
    ASSERT_TRUE(chain[i - 1]->connectTo(82, chain[i], true, false));
  }
  std::vector<int> depths;
  ForAllInputNodes(chain[0], [&](ApiNode* n, int depth) {
    EXPECT_EQ(n, chain[depth]);
    depths.push_back(depth);
    return true;
  });
  ASSERT_EQ(depths.size(), 20u);
  // The first depth is 1: the starting node is not passed to the visitor.
  EXPECT_EQ(depths.front(), 1);
  EXPECT_EQ(depths.back(), 20);

  depths.clear();
  ForAllInputNodes(chain[0], [&](ApiNode*, int depth) {
    depths.push_back(depth);
    // Returning false at depth 3 still counts that node but keeps the walk from going to its
    // inputs, giving 1, 2, 3.
    return depth < 3;
  });
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3}));
  ForAllInputNodes(nullptr, [](ApiNode*, int) { return true; });
}

TEST_F(VorSandboxTest, TheMaterialSearchKeepsSceneOrderAndSkipsNestedGraphs) {
  // Made in an order unlike any order of types or addresses.
  std::vector<ApiNode*> made;
  // kDiffuse appears at both the second and the last place, so a search that grouped its results
  // by type would give another order. The images made in between must be skipped.
  for (NodeType type : {kLayered, kDiffuse, 20, kGlossy, 18, 120, 19, kDiffuse}) {
    made.push_back(ApiNode::create(type, Root(), true));
    ApiNode::create(kImage, Root(), true);
  }
  ApiNodeGraph* nested = ApiNodeGraph::create(1, Root());
  // Not added to made, so the comparison fails if the search enters nested graphs.
  ApiNode::create(kDiffuse, nested, true);
  EXPECT_EQ(FindMaterialNodes(Root()), made);
  EXPECT_TRUE(FindMaterialNodes(nullptr).empty());

  // A scene read back lists its materials the same way.
  Scene scene = NewScene();
  for (ApiNode* m : made) scene->copyItemTree(m);
  Scene again = NewScene();
  uint32_t version = 0;
  const std::string text = Text(scene.get());
  ASSERT_TRUE(again->import(text.data(), text.size(), nullptr, version));
  std::vector<NodeType> types;
  // The nodes read back are new ones, so their types are compared instead of their addresses.
  for (ApiNode* m : FindMaterialNodes(again.get())) types.push_back(m->type());
  EXPECT_EQ(types, (std::vector<NodeType>{kLayered, kDiffuse, 20, kGlossy, 18, 120, 19, kDiffuse}));
}

}  // namespace
}  // namespace Vorlux
