// Searches of node trees and the neighbours of a node, over trees built in
// the engine.
#include "nodegraph/node_queries.h"

#include <gtest/gtest.h>

#include <vorlux/graph.h>
#include <vorlux/testing.h>

#include "engine_fixture.h"
#include "nodegraph/node_json.h"

namespace Vorlux {
namespace {

using NodeQueriesTest = EngineTest;

constexpr PinId kPower = 138, kGamma = 57, kTexture = 240, kColorGamma = 57, kDiffuse = 30, kBump = 18;
constexpr PinId kTransform = 243, kLinkInput = 82, kMesh = 111;
constexpr AttributeId kFileName = 34;

ApiNode* Named(ApiNode* node, char const* name) {
  node->setName(name);
  return node;
}

TEST_F(NodeQueriesTest, StringSearchesTakeTheFirstNonEmptyTextAndTheFirstOwner) {
  // top image (empty file name) <- power: deep image "b.png"
  //                             <- gamma: other image "c.png" (a later pin)
  ApiNode* top = Named(Make(34), "top");
  ApiNode* deep = Named(Make(34), "deep");
  ApiNode* later = Named(Make(34), "later");
  ApiNode* tiles = Named(Make(41), "tiles");  // "filePattern" is a file-name attribute (type 10)
  ApiNode* text = Named(Make(84), "text");    // "value" is a string attribute (type 11)
  ASSERT_TRUE(deep->set(kFileName, "b.png"));
  ASSERT_TRUE(later->set(kFileName, "c.png"));
  ASSERT_TRUE(tiles->set(435, "tile_%u_%v.png"));
  ASSERT_TRUE(text->set(185, "hello"));
  ASSERT_TRUE(top->connectTo(kPower, deep));
  ASSERT_TRUE(top->connectTo(kGamma, later));
  ASSERT_TRUE(later->connectTo(kPower, tiles));
  ASSERT_TRUE(tiles->connectTo(kPower, text));

  struct Case {
    ApiNode* from;
    char const* name;
    std::string text;
    ApiNode* owner;
  } cases[] = {
      {top, "filename", "b.png", top},  // own empty text skipped, deeper text wins; owner is the node itself
      {later, "filename", "c.png", later}, {top, "filePattern", "tile_%u_%v.png", tiles},
      {top, "value", "hello", text},  // value nodes of the pins have no text attribute of that name
      {top, "reload", "", nullptr},   // a bool attribute is not text
      {top, "nothing", "", nullptr},       {nullptr, "filename", "", nullptr},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(NodeUtils::FindStringParam(c.from, c.name), c.text) << c.name;
    EXPECT_EQ(NodeUtils::FindStringParamOwner(c.from, c.name), c.owner) << c.name;
  }

  // Pin order decides, not the order the links were made in.
  ApiNode* first = Make(34);
  ApiNode* second = Make(34);
  ASSERT_TRUE(first->set(kFileName, "first.png"));
  ASSERT_TRUE(second->set(kFileName, "second.png"));
  ApiNode* user = Make(34);
  ASSERT_TRUE(user->connectTo(kGamma, second));
  ASSERT_TRUE(user->connectTo(kPower, first));  // power is pin 0, gamma pin 1
  EXPECT_EQ(NodeUtils::FindStringParam(user, "filename"), "first.png");
}

TEST_F(NodeQueriesTest, PinNodesAreListedOncePerPathInWalkOrder) {
  // correction <- texture: layerA <- texture: shared
  //            <- colorGamma: layerB <- texture: shared
  ApiNode* correction = Make(51);
  ApiNode* layer_a = Make(80);
  ApiNode* layer_b = Make(80);
  ApiNode* shared = Make(34);
  ASSERT_TRUE(correction->connectTo(kTexture, layer_a));
  ASSERT_TRUE(correction->connectTo(kColorGamma, layer_b));
  ASSERT_TRUE(layer_a->connectTo(kTexture, shared));
  ASSERT_TRUE(layer_b->connectTo(kTexture, shared));
  ApiNode* gamma_value = shared->connectedNode(kGamma);  // the pin's internal value node
  ASSERT_NE(gamma_value, nullptr);

  struct Case {
    ApiNode* from;
    char const* pin;
    std::vector<ApiNode*> found;
  } cases[] = {
      {correction, "texture", {layer_a, shared, shared}},
      {correction, "gamma", {gamma_value, gamma_value}},  // internal nodes count, once per path
      {layer_b, "texture", {shared}},
      {correction, "nothing", {}},
      {nullptr, "texture", {}},
  };
  for (Case const& c : cases) {
    std::vector<ApiNode*> found{correction};  // appended to, not replaced
    NodeUtils::FindAllPinNodes(c.from, c.pin, found);
    std::vector<ApiNode*> expected{correction};
    expected.insert(expected.end(), c.found.begin(), c.found.end());
    EXPECT_EQ(found, expected) << c.pin;
  }
}

TEST_F(NodeQueriesTest, TransformNodesOfEveryKindAreMarked) {
  ApiNode* material = Make(17);
  ApiNode* image = Make(34);  // its transform pin holds an internal transform value node (67)
  ApiNode* bump = Make(34);
  ApiNode* transform3d = Make(29);
  ApiNode* scale = Make(28);
  ApiNode* uv = Make(66);
  ApiNode* flat = Make(27);
  ASSERT_TRUE(material->connectTo(kDiffuse, image));
  ASSERT_TRUE(material->connectTo(kBump, bump));
  ASSERT_TRUE(bump->connectTo(kTransform, transform3d));
  ASSERT_TRUE(bump->connectTo(kPower, scale));  // no pin-type check in the engine: any node on any pin
  ASSERT_TRUE(bump->connectTo(kGamma, uv));
  ASSERT_TRUE(scale->connectTo(410, flat));
  ApiNode* value = image->connectedNode(kTransform);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->type(), 67);

  std::map<ApiNode*, bool> found{{material, false}};
  NodeUtils::FindAllTransformNodes(material, found);
  std::map<ApiNode*, bool> expected{{material, false}, {value, true}, {transform3d, true},
                                    {scale, true},     {uv, true},    {flat, true}};
  EXPECT_EQ(found, expected);

  std::map<ApiNode*, bool> none;
  NodeUtils::FindAllTransformNodes(nullptr, none);
  NodeUtils::FindAllTransformNodes(Make(31), none);
  EXPECT_TRUE(none.empty());
}

TEST_F(NodeQueriesTest, MainMeshIsTheGeometryOfTheFirstRenderTargetHavingOne) {
  ApiNode* empty_target = Make(56);
  ApiNode* target = Make(56);
  ApiNode* geometry = Make(1);
  ApiNode* loose = Make(1);
  ApiNode* other = Make(3);
  ASSERT_TRUE(target->connectTo(kMesh, geometry));
  ApiNode* second_geometry = Make(2);
  ApiNode* second_target = Make(56);
  ASSERT_TRUE(second_target->connectTo(kMesh, second_geometry));

  struct Case {
    std::vector<ApiItem*> items;
    ApiNode* mesh;
  } cases[] = {
      {{empty_target, target, second_target}, geometry},
      {{loose, empty_target, second_target, target}, second_geometry},
      {{loose, geometry, other}, nullptr},  // meshes without a render target name no main mesh
      {{empty_target}, nullptr},
      {{nullptr, Root(), target}, geometry},
      {{}, nullptr},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(NodeUtils::FindMainMesh(ApiItemArray(cases[i].items)), cases[i].mesh) << "case " << i;
}

std::vector<std::string> RecordNames(Json::Value const& records) {
  std::vector<std::string> names;
  for (Json::Value const& record : records) names.push_back(record["name"].asString());
  return names;
}

TEST_F(NodeQueriesTest, MaterialsAreWrittenOnceInTheOrderTheyAreMet) {
  ApiNode* linker = Named(Make(30007), "link to b");
  ApiNode* a = Named(Make(19), "a");
  ApiNode* b = Named(Make(16), "b");
  ApiNode* c = Named(Make(121), "c");
  ApiNode* image = Named(Make(34), "image");
  ApiNode* map = Make(2);
  ASSERT_TRUE(linker->connectTo(kLinkInput, b));
  ASSERT_TRUE(image->connectTo(kPower, c));
  ApiNode* deep = Named(Make(17), "deep");  // only two links below an item: not collected through it
  ASSERT_TRUE(c->connectTo(kDiffuse, deep));
  ApiNode* inner = map->createInternalIx(0, 120, false, true);  // a pin-owned material on an item's pin
  ASSERT_NE(inner, nullptr);
  inner->setName("inner");

  struct Case {
    std::vector<ApiItem*> items;
    std::vector<std::string> names;
  } cases[] = {
      {{a, linker, b}, {"a", "b"}},                    // b is met below the linker first, and written once
      {{b, linker, a}, {"b", "a"}}, {{image}, {"c"}},  // deep is two links below the image
      {{c}, {"c", "deep"}},         {{map}, {"inner"}}, {{image, Root(), nullptr, map, deep}, {"c", "inner", "deep"}},
  };
  for (Case const& c : cases) {
    Json::Value records = NodeUtils::FindAllMaterials(ApiItemArray(c.items));
    ASSERT_TRUE(records.isArray());
    EXPECT_EQ(RecordNames(records), c.names);
  }
  // Full pin descriptions: the pin records carry their labels.
  Json::Value records = NodeUtils::FindAllMaterials(ApiItemArray(std::vector<ApiItem*>{a}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], NodeUtils::NodeToStr(a, true));

  std::vector<ApiItem*> no_materials{image->connectedNode(kGamma), Make(56)};
  EXPECT_TRUE(NodeUtils::FindAllMaterials(ApiItemArray(no_materials)).isNull());
  EXPECT_TRUE(NodeUtils::FindAllMaterials(ApiItemArray()).isNull());
}

TEST_F(NodeQueriesTest, MaterialOrderFollowsTheSceneAcrossImports) {
  // The same scene imported twice lists its materials the same way, so a
  // library registered from it keeps its ids (the node addresses differ).
  ApiRootNodeGraph* scene = ApiRootNodeGraph::create(3080100);
  ASSERT_NE(scene, nullptr);
  char const* names[] = {"m", "z", "a", "q", "b", "k"};
  for (char const* name : names) Named(ApiNode::create(17, scene, true), name);
  std::string text = scene->exportToString(nullptr, true);

  std::vector<std::vector<std::string>> orders;
  for (int copy = 0; copy < 2; ++copy) {
    Make(1);  // some allocation in between
    ApiRootNodeGraph* imported = ApiRootNodeGraph::create(3080100);
    uint32_t version = 0;
    ASSERT_TRUE(imported->import(text.data(), text.size(), nullptr, version));
    ApiItemArray items;
    imported->getOwnedItems(items);
    orders.push_back(RecordNames(NodeUtils::FindAllMaterials(items)));
    imported->destroy();
  }
  EXPECT_EQ(orders[0], std::vector<std::string>(std::begin(names), std::end(names)));
  EXPECT_EQ(orders[1], orders[0]);
  scene->destroy();
}

TEST_F(NodeQueriesTest, InputsAndOutputsOfANode) {
  // Sky texture: sun (empty link pin), turbidity and power (internal values).
  ApiNode* sky = Make(43);
  ASSERT_EQ(sky->pinCount(), 3u);
  std::set<ApiNode*> inputs = NodeUtils::AllInputNodes(sky);
  EXPECT_EQ(inputs, (std::set<ApiNode*>{nullptr, sky->connectedNodeIx(1), sky->connectedNodeIx(2)}));
  EXPECT_TRUE(NodeUtils::AllInputNodes(nullptr).empty());
  EXPECT_EQ(NodeUtils::VisibleInputs(sky), 0u);

  // image used by a material twice and by a layer once
  ApiNode* image = Make(34);
  ApiNode* material = Make(17);
  ApiNode* layer = Make(80);
  ASSERT_TRUE(material->connectTo(kDiffuse, image));
  ASSERT_TRUE(material->connectTo(kBump, image));
  ASSERT_TRUE(layer->connectTo(kTexture, image));
  ApiNode* unused = Make(34);

  struct Case {
    ApiNode* node;
    std::set<ApiNode*> outputs;
    size_t links;
    bool orphan;
    unsigned visible;
  } cases[] = {
      {image, {material, layer}, 3, false, 0},
      {material, {}, 0, true, 2},  // two pins hold the free image; the smooth pin's value is internal
      {layer, {}, 0, true, 1},
      {unused, {}, 0, true, 0},
      {unused->connectedNode(kGamma), {unused}, 1, false, 0},  // an internal node is used by its pin
      {nullptr, {}, 0, true, 0},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(NodeUtils::AllOutputNodes(c.node), c.outputs) << "case " << i;
    EXPECT_EQ(NodeUtils::CountOutputs(c.node), c.links) << "case " << i;
    EXPECT_EQ(NodeUtils::IsOrphanNode(c.node), c.orphan) << "case " << i;
    EXPECT_EQ(NodeUtils::VisibleInputs(c.node), c.visible) << "case " << i;
  }

  // Unlinking and deleting change the answers.
  ASSERT_TRUE(material->connectTo(kBump, nullptr));
  EXPECT_EQ(NodeUtils::CountOutputs(image), 2u);
  ASSERT_TRUE(testing::simulateUserDelete(layer));
  EXPECT_EQ(NodeUtils::AllOutputNodes(image), std::set<ApiNode*>{material});
  EXPECT_EQ(NodeUtils::VisibleInputs(material), 1u);
}

}  // namespace
}  // namespace Vorlux
