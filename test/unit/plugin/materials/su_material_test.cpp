// The host material mirror: colour conversion, the colour and texture scale
// carried onto a linked scene material (and its record kept at scale 1),
// the own material's texture and opacity inputs, and the hand-over between
// linked and own nodes.
#include "materials/su_material.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "materials/editor/scene_editor.h"
#include "materials/ui_mat.h"
#include "materials_fixture.h"
#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "sketchup/definition.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"
#include "utils/files.h"
#include "utils/ruby_compat.h"
#include "utils/spaces.h"

namespace Vorlux {
namespace {

constexpr int kSu = 7;
constexpr int kScene = 20000;

class SuMaterialTest : public MaterialsTest {
 protected:
  void TearDown() override {
    SketchupManager::FlushGeometryLocal();
    SketchupManager::FlushMaterials();
    MaterialsTest::TearDown();
  }

  // A scene material of `type` under `id`: configured pins (a colour value
  // on the colour pin) and its record.
  static ApiNode* AddScene(int id, NodeType type = 17, char const* name = "scene") {
    ApiNode* node = Make(type, true);
    node->setName(name);
    MaterialManager::SetMaterial(id, node);
    MaterialManager::SetMaterial(id, NodeUtils::NodeToStr(node, true));
    return node;
  }
  // An image on the colour pin with a transform of `transform_type`.
  static ApiNode* AddTexture(ApiNode* material, NodeType transform_type) {
    ApiNode* image = material->createInternal(30, 34, true, true);
    return image->createInternal(243, transform_type, true, true);
  }
  static ApiNode* TransformOf(ApiNode* node) {
    std::map<ApiNode*, bool> found;
    NodeUtils::FindAllTransformNodes(node, found);
    return found.empty() ? nullptr : found.begin()->first;
  }

  // One triangle streamed into definition `id` (registered first, unless it
  // is the model's loose geometry -2), painted with host material
  // `material` and placed once; the record of that placement.
  static MeshMaterialMap* PaintTriangle(int id, int material) {
    static bool const mirror_started = SketchupManager::Init();
    EXPECT_TRUE(mirror_started);
    std::shared_ptr<Definition> definition = SketchupManager::GetRoot();
    if (id != -2) {
      definition = std::make_shared<Definition>(id);
      SketchupManager::SetDefinition(id, definition);
      SketchupManager::SetEntity(id, definition);
    }
    SketchupManager::SetGeometryStream(id, "mesh " + std::to_string(id));
    StreamBuilder& stream = SketchupManager::Stream();
    double const corners[3][3] = {{0, 0, 0}, {39.3701, 0, 0}, {0, 39.3701, 0}};
    for (auto const& c : corners) {
      stream.AddVertex(Spaces::PointToEngine(c[0], c[1], c[2]));
      stream.AddNormal(Spaces::NormalToEngine(0, 0, 1), 1);
      stream.AddUvw(Spaces::UvwToEngine(c[0], c[1], 1));
    }
    for (uint32_t k = 1; k <= 3; ++k) {
      stream.AddVertexIndex(k);
      stream.AddNormalIndex(k);
      stream.AddUvwIndex(static_cast<int32_t>(k));
    }
    stream.AddFace({1, material, 0, 1});
    EXPECT_EQ(SketchupManager::EvaluateStreamLocal(""), 1);
    SketchupManager::ClearGeometryStream();
    if (id != -2) definition->AddInstance(Float4x4(), -1);
    MeshMaterialMap* record = definition->material_maps.at(-1).get();
    EXPECT_NE(record->GetGeometry(), nullptr);
    return record;
  }
  // The material on the record's slot of host material `material`.
  static ApiNode* SlotNode(MeshMaterialMap* record, int material) {
    std::shared_ptr<Definition> definition = record->owner.lock();
    for (auto const& [mirror, slot] : definition->material_slots)
      if (mirror && mirror->GetSuId() == material) return record->material_map->connectedNodeIx(slot + 1);
    return nullptr;
  }

  // The front end's "update", converted.
  static MaterialUpdate Data(int id, char const* name, int link, int r = 255, int g = 255, int b = 255,
                             char const* texture = "", double sx = 1, double sy = 1, int mode = 0) {
    MaterialUpdate data;
    data.id = id;
    data.name = name;
    data.r = r;
    data.g = g;
    data.b = b;
    data.texture_path = texture;
    data.scale_x = static_cast<float>(sx);
    data.scale_y = static_cast<float>(sy);
    data.opacity = 1.0f;
    data.texture_mode = mode;
    data.vor_id = link;
    return data;
  }
};

TEST(SuMaterialColor, ChannelsAreLinearised) {
  struct Case {
    double r, g, b;
    Vec3<float> expected;
  } cases[] = {
      {255, 128, 0, {1.0f, 0.21951973f, 0.0f}},
      {0, 0, 0, {0, 0, 0}},
      {255, 255, 255, {1, 1, 1}},
  };
  for (Case const& c : cases) {
    Vec3<float> const got = SuMaterial::ConvertColor(c.r, c.g, c.b);
    EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.r;
    EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.g;
    EXPECT_FLOAT_EQ(got.z, c.expected.z) << c.b;
  }
}

TEST_F(SuMaterialTest, LinkedScaleMovesTransformsAndKeepsTheRecordAtScaleOne) {
  ApiNode* scene = AddScene(kScene);
  ApiNode* transform = AddTexture(scene, 27);
  MaterialManager::SetMaterial(kScene, NodeUtils::NodeToStr(scene, true));
  {
    SuMaterial mirror(kSu);
    ASSERT_TRUE(mirror.AssignVorluxMaterial(kScene, {2, 3}, {1, 1, 1}));
    EXPECT_EQ(mirror.GetNode(), scene);
    EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), kScene);
    EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{2, 3, 1}));
    EXPECT_EQ(transform->getFloat3(172), (Vec3<float>{0.5f, 1.0f, 0}));
    EXPECT_FALSE(mirror.TryToUpdateScale({2, 3}));

    // The record describes the graph at scale (1, 1).
    ApiNode* rebuilt = NodeUtils::StrToNode(MaterialManager::GetMaterialRecord(kScene), 0, nullptr, 0);
    ASSERT_NE(TransformOf(rebuilt), nullptr);
    EXPECT_EQ(TransformOf(rebuilt)->getFloat3(139), (Vec3<float>{1, 1, 1}));
    rebuilt->destroy();

    // A zero or non-finite factor could never be divided out again.
    for (Vec2<float> bad : {Vec2<float>{0, 1}, Vec2<float>{1, 0}, Vec2<float>{NAN, 1}, Vec2<float>{INFINITY, 2}}) {
      EXPECT_FALSE(mirror.TryToUpdateScale(bad)) << bad.x << "," << bad.y;
      EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{2, 3, 1}));
      EXPECT_EQ(mirror.GetScale(), (Vec2<float>{2, 3}));
    }
    EXPECT_TRUE(mirror.TryToUpdateScale({4, 1}));
    EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{4, 1, 1}));
    EXPECT_EQ(transform->getFloat3(172), (Vec3<float>{1.5f, 0, 0}));
  }
  // Gone: the live material is back at scale 1 and no longer linked.
  EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{1, 1, 1}));
  EXPECT_EQ(transform->getFloat3(172), (Vec3<float>{0, 0, 0}));
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), -1);
}

TEST_F(SuMaterialTest, ScaleReachesEveryKindOfTransform) {
  for (NodeType type : {27, 29, 66, 67}) {
    ApiNode* scene = AddScene(kScene);
    ApiNode* transform = AddTexture(scene, type);
    SuMaterial mirror(kSu);
    ASSERT_TRUE(mirror.AssignVorluxMaterial(kScene, {2, 4}, {1, 1, 1}));
    EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{2, 4, 1})) << type;
  }
  // A scale transform carries its scale on the value of its first input.
  ApiNode* scene = AddScene(kScene);
  ApiNode* transform = AddTexture(scene, 28);
  ApiNode* value = transform->connectedNodeIx(0);
  ASSERT_NE(value, nullptr);
  value->setIx(0, Vec3<float>{1, 2, 5}, true);
  SuMaterial mirror(kSu);
  ASSERT_TRUE(mirror.AssignVorluxMaterial(kScene, {3, 0.5f}, {1, 1, 1}));
  EXPECT_EQ(value->getFloat3Ix(0), (Vec3<float>{3, 1, 5}));
}

TEST_F(SuMaterialTest, ColourFollowsTheHostOnlyOnALinkedColourValue) {
  struct Case {
    NodeType type;
    int id;
    PinId colour_pin;
    bool follows;
  } cases[] = {
      {17, kScene, 30, true}, {18, kScene, 145, true}, {17, 10001, 30, false},  // library materials are not linked
  };
  Vec3<float> const host{0.5f, 0.25f, 1};
  for (Case const& c : cases) {
    ApiNode* scene = AddScene(c.id, c.type);
    ApiNode* colour = scene->connectedNode(c.colour_pin);
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(colour->type(), 33);
    Vec3<float> const before = colour->getFloat3(185);
    SuMaterial mirror(kSu);
    ASSERT_TRUE(mirror.AssignVorluxMaterial(c.id, {1, 1}, host)) << c.type;
    EXPECT_EQ(colour->getFloat3(185), c.follows ? host : before) << c.type << " " << c.id;
    EXPECT_FALSE(mirror.TryToUpdateColor(c.follows ? host : before)) << "unchanged colour";
  }
  // A texture on the colour pin is left alone.
  ApiNode* scene = AddScene(kScene);
  AddTexture(scene, 27);
  SuMaterial mirror(kSu);
  ASSERT_TRUE(mirror.AssignVorluxMaterial(kScene, {1, 1}, host));
  EXPECT_FALSE(mirror.TryToUpdateColor({0, 0, 0}));
  EXPECT_EQ(scene->connectedNode(30)->type(), 34);
}

// Linking builds the scene material's preview once; a later link keeps it.
TEST_F(SuMaterialTest, LinkingBuildsAMissingPreview) {
  std::string folder = Strings::GetUserHome();
  Strings::MakeFolder(folder, true);
  for (char const* step : {"/Documents", "/Vorlux", "/SketchUp", "/temp", "/previews"}) {
    folder += step;
    Strings::MakeFolder(folder, false);
  }
  AddScene(kScene);
  auto ui = std::make_shared<UiMat>("brick", kScene);
  MaterialManager::SetUiMaterial(kScene, ui);
  SuMaterial mirror(kSu);
  ASSERT_TRUE(mirror.AssignVorluxMaterial(kScene, {1, 1}, {1, 1, 1}));
  const std::string preview = ui->GetPreviewPath();
  EXPECT_TRUE(Strings::FileExists(preview)) << preview;
  SuMaterial other(kSu + 1);
  ASSERT_TRUE(other.AssignVorluxMaterial(kScene, {1, 1}, {1, 1, 1}));
  EXPECT_EQ(ui->GetPreviewPath(), preview);
  MaterialManager::SetUiMaterial(kScene, nullptr);
}

TEST_F(SuMaterialTest, MissingSceneMaterialIsRefused) {
  SuMaterial mirror(kSu);
  EXPECT_FALSE(mirror.AssignVorluxMaterial(29999, {1, 1}, {1, 1, 1}));
  EXPECT_EQ(mirror.GetNode(), nullptr);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), -1);
}

// Textures one after the other on one own material, as "update" sends them.
TEST_F(SuMaterialTest, OwnMaterialInputsFollowTheTexture) {
  struct Step {
    char const* texture;
    int mode;
    NodeType colour_input, opacity_input;
    char const* stored;
  } steps[] = {
      {"", 0, 33, 31, "null"},
      {"/t/a.JPG", 0, 34, 31, "/t/a.JPG"},
      {"/t/a.JPG", 0, 34, 31, "/t/a.JPG"},  // the same texture again keeps its image
      {"/t/b.JPG", 0, 34, 31, "/t/a.JPG"},  // mode 0 keeps the first image
      {"", 0, 33, 31, "null"},              // no texture any more: a plain colour
      {"/t/a.JPG", 0, 33, 31, "null"},      // once textured, mode 0 takes no new image
      {"/t/c.TIF", 1, 34, 35, "/t/c.TIF"},
      {"/t/d.jpg", 2, 34, 35, "/t/d.jpg"},  // the alpha stays, nothing asks for a value
  };
  SuMaterial mirror(kSu);
  for (Step const& s : steps) {
    mirror.texture_mode = s.mode;
    mirror.opacity = 0.5f;
    mirror.AssignSuMaterial("own", s.texture, {0.1f, 0.2f, 0.3f}, {2, 4});
    ApiNode* node = mirror.GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type(), 16);
    EXPECT_STREQ(node->name(), "own");
    EXPECT_EQ(node->connectedNode(30)->type(), s.colour_input) << s.texture;
    EXPECT_EQ(node->connectedNode(125)->type(), s.opacity_input) << s.texture;
    EXPECT_EQ(mirror.GetTexture(), s.stored) << s.texture;
    if (s.colour_input == 33) {
      EXPECT_EQ(node->connectedNode(30)->getFloat3(185), (Vec3<float>{0.1f, 0.2f, 0.3f}));
    }
    if (s.opacity_input == 31) {
      EXPECT_FLOAT_EQ(node->connectedNode(125)->getFloatIx(0), 0.5f);
    }
  }
  EXPECT_TRUE(mirror.HasTexture());
}

TEST_F(SuMaterialTest, PngAndTiffGetAnAlphaWithTheSamePlacement) {
  for (char const* texture : {"/t/a.png", "/t/a.TIFF"}) {
    SuMaterial mirror(kSu);
    mirror.texture_mode = 1;
    mirror.AssignSuMaterial("own", texture, {1, 1, 1}, {2, 4});
    ApiNode* image = mirror.GetNode()->connectedNode(30);
    ApiNode* alpha = mirror.GetNode()->connectedNode(125);
    ASSERT_EQ(alpha->type(), 35) << texture;
    EXPECT_EQ(mirror.GetOpacityNodeType(), 35);
    EXPECT_STREQ(alpha->getString(34), texture);
    Matrix<float> const uv{{{2, 0, 0, 0.5f}, {0, 4, 0, 1.5f}, {0, 0, 1, 0}}};
    EXPECT_EQ(image->getPinMatrix(243), uv) << texture;
    EXPECT_EQ(alpha->getPinMatrix(243), uv) << texture;
  }
}

// Linked and own alternate through "update": the scene material is never
// rebuilt as an own one, and the own node is reused rather than leaked.
TEST_F(SuMaterialTest, UpdateSwitchesBetweenLinkedAndOwnNodes) {
  ApiNode* scene = AddScene(kScene, 17, "scene");
  ApiNode* other = AddScene(kScene + 1, 17, "other");
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", -1)));
  std::shared_ptr<SuMaterial> mirror = SketchupManager::GetMaterial(kSu);
  ASSERT_NE(mirror, nullptr);
  ApiNode* own = mirror->GetNode();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->type(), 16);

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 0, 255, 0)));
  EXPECT_EQ(mirror->GetNode(), scene);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), kScene);
  EXPECT_EQ(scene->connectedNode(30)->getFloat3(185), (Vec3<float>{0, 1, 0}));

  // Another scene material with the same host colour keeps its own colour:
  // the host colour is the one already written.
  Vec3<float> const other_colour = other->connectedNode(30)->getFloat3(185);
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene + 1, 0, 255, 0)));
  EXPECT_EQ(mirror->GetNode(), other);
  EXPECT_EQ(other->connectedNode(30)->getFloat3(185), other_colour);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), kScene + 1);

  const Json::Value linked_record = NodeUtils::NodeToStr(other, true);
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", -1, 255, 0, 0)));
  EXPECT_EQ(mirror->GetNode(), own);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), -1);
  EXPECT_EQ(NodeUtils::NodeToStr(other, true), linked_record) << "the scene material is not rebuilt as an own one";
  EXPECT_EQ(own->connectedNode(30)->getFloat3(185), (Vec3<float>{1, 0, 0}));

  // A scene material that cannot be built falls back to the same own node.
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", 29999)));
  EXPECT_EQ(mirror->GetNode(), own);
  EXPECT_EQ(SketchupManager::GetMaterial(kSu), mirror);

  EXPECT_FALSE(SuMaterial::Apply(Data(-1, "none", -1)));
  EXPECT_FALSE(SketchupManager::IsMaterialValid(-1));
}

// The stored colour starts white and moves with the link: a host colour
// equal to it leaves a newly linked scene material its own colour, any other
// host colour is written to it.
TEST_F(SuMaterialTest, AHostColourEqualToTheStoredOneLeavesTheSceneColour) {
  Vec3<float> const dark = SuMaterial::ConvertColor(10, 20, 30);
  ApiNode* first = AddScene(kScene, 17, "first");
  ApiNode* second = AddScene(kScene + 1, 17, "second");
  for (int id : {kScene, kScene + 1}) {
    ApiNode* scene = MaterialManager::GetMaterialNode(id);
    scene->connectedNode(30)->set(185, dark, true);
    MaterialManager::SetMaterial(id, NodeUtils::NodeToStr(scene, true));
  }
  auto colour = [](ApiNode* scene) { return scene->connectedNode(30)->getFloat3(185); };

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "white", kScene)));
  EXPECT_EQ(colour(first), dark) << "a white host material links without repainting";
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "white", kScene + 1)));
  EXPECT_EQ(colour(second), dark) << "moved with its colour unchanged";
  EXPECT_EQ(SketchupManager::GetMaterial(kSu)->GetColor(), (Vec3<float>{1, 1, 1}));

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "green", kScene + 1, 0, 255, 0)));
  EXPECT_EQ(colour(second), (Vec3<float>{0, 1, 0})) << "a changed host colour is written";
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "green", kScene, 0, 255, 0)));
  EXPECT_EQ(colour(first), dark) << "moved back, still green";
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "red", kScene, 255, 0, 0)));
  EXPECT_EQ(colour(first), (Vec3<float>{1, 0, 0}));
  EXPECT_EQ(colour(second), (Vec3<float>{0, 1, 0})) << "the material it left keeps what it was given";
}

// A face painted before the mirror switched nodes renders with the new node.
TEST_F(SuMaterialTest, PaintedFacesFollowANewNode) {
  ApiNode* scene = AddScene(kScene);
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", -1)));
  ApiNode* own = SketchupManager::GetMaterial(kSu)->GetNode();
  MeshMaterialMap* record = PaintTriangle(50, kSu);
  ASSERT_EQ(SlotNode(record, kSu), own);

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene)));
  EXPECT_EQ(SlotNode(record, kSu), scene);
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", -1)));
  EXPECT_EQ(SlotNode(record, kSu), own);
}

// The editor takes a linked scene material away (the user deleted it): the
// registry drops the mirror, which the painted faces still hold. When the
// front end sends the host material again, the material rebuilt from its
// record paints those faces, of a definition and of the loose geometry, at
// the host's texture scale.
TEST_F(SuMaterialTest, FacesOfADroppedMirrorTakeTheMaterialMadeAgain) {
  ApiNode* scene = AddScene(kScene);
  AddTexture(scene, 27)->set(139, Vec3<float>{1, 1, 1}, true);
  MaterialManager::SetMaterial(kScene, NodeUtils::NodeToStr(scene, true));
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 255, 255, 255, "", 2, 3)));
  MeshMaterialMap* placed = PaintTriangle(60, kSu);
  MeshMaterialMap* loose = PaintTriangle(-2, kSu);
  ASSERT_EQ(SlotNode(placed, kSu), scene);
  ASSERT_EQ(SlotNode(loose, kSu), scene);
  std::shared_ptr<SuMaterial> const held = SketchupManager::GetMaterial(kSu);

  for (auto const& gone : VorluxWindow::GetHooks().material_node_gone) gone(scene);
  NodeUtils::SafeDestroy(scene);
  EXPECT_FALSE(SketchupManager::IsMaterialValid(kSu));
  EXPECT_EQ(SlotNode(placed, kSu), nullptr);

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 255, 255, 255, "", 2, 3)));
  ApiNode* rebuilt = MaterialManager::GetMaterialNode(kScene);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(SketchupManager::GetMaterial(kSu), held) << "the mirror the faces hold";
  EXPECT_EQ(held->GetNode(), rebuilt);
  EXPECT_EQ(SlotNode(placed, kSu), rebuilt);
  EXPECT_EQ(SlotNode(loose, kSu), rebuilt);
  EXPECT_EQ(TransformOf(rebuilt)->getFloat3(139), (Vec3<float>{2, 3, 1})) << "scaled once, from the record's 1";
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(kSu), kScene);
}

// The user deletes the linked scene material itself: the mirror stays
// registered without a node, and the host material sent again links the
// material rebuilt from its record (at scale 1) at the host's scale.
TEST_F(SuMaterialTest, ALinkedMaterialTheUserDeletedIsRebuiltAtTheHostsScale) {
  ApiNode* scene = AddScene(kScene);
  AddTexture(scene, 27)->set(139, Vec3<float>{1, 1, 1}, true);
  MaterialManager::SetMaterial(kScene, NodeUtils::NodeToStr(scene, true));
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 255, 255, 255, "", 2, 3)));
  ASSERT_EQ(TransformOf(scene)->getFloat3(139), (Vec3<float>{2, 3, 1}));
  scene->destroy();
  NodeUtils::ForgetDeletedItem(scene);  // as the deletion listener does
  ASSERT_TRUE(SketchupManager::IsMaterialValid(kSu));
  EXPECT_EQ(SketchupManager::GetMaterial(kSu)->GetNode(), nullptr);

  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 255, 255, 255, "", 2, 3)));
  ApiNode* rebuilt = MaterialManager::GetMaterialNode(kScene);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(SketchupManager::GetMaterial(kSu)->GetNode(), rebuilt);
  EXPECT_EQ(TransformOf(rebuilt)->getFloat3(139), (Vec3<float>{2, 3, 1}));
  ASSERT_TRUE(SuMaterial::Apply(Data(kSu, "host", kScene, 255, 255, 255, "", 2, 3)));
  EXPECT_EQ(TransformOf(rebuilt)->getFloat3(139), (Vec3<float>{2, 3, 1})) << "once";
}

TEST_F(SuMaterialTest, EditorSwapsAndDiscardsNodes) {
  ApiNode* a = Make(17);
  a->setName("a");
  ApiNode* b = Make(17);
  b->setName("b");
  ApiNode* unnamed = Make(17);
  unnamed->setName("");
  struct Case {
    char const* mirror_name;
    ApiNode* old_node;
    ApiNode* new_node;
    ApiNode* node_after;
    char const* name_after;
  } cases[] = {
      {"a", a, b, b, "b"},              // node and name follow
      {"mine", a, b, b, "mine"},        // a name of its own stays
      {"a", a, unnamed, unnamed, "a"},  // an empty name is not taken
      {"a", b, a, a, "a"},              // not the mirror's node: untouched
      {"a", nullptr, b, a, "a"},
      {"a", a, nullptr, nullptr, "a"},
  };
  for (Case const& c : cases) {
    SuMaterial mirror(kSu);
    mirror.SetNode(a);
    mirror.SetName(c.mirror_name);
    mirror.ReplaceVorluxNode(c.old_node, c.new_node);
    EXPECT_EQ(mirror.GetNode(), c.node_after) << c.mirror_name;
    EXPECT_EQ(mirror.GetName(), c.name_after);
  }
  SuMaterial mirror(kSu);
  mirror.SetNode(a);
  mirror.DiscardVorluxNode(b);
  EXPECT_EQ(mirror.GetNode(), a);
  mirror.DiscardVorluxNode(a);
  EXPECT_EQ(mirror.GetNode(), nullptr);
}

// An own node the editor destroys is rebuilt from scratch, image included.
TEST_F(SuMaterialTest, DiscardedOwnNodeIsRebuilt) {
  SuMaterial mirror(kSu);
  mirror.AssignSuMaterial("own", "/t/a.jpg", {1, 1, 1}, {1, 1});
  ApiNode* own = mirror.GetNode();
  mirror.DiscardVorluxNode(own);
  own->destroy();
  mirror.AssignSuMaterial("own", "", {1, 1, 1}, {1, 1});
  ASSERT_NE(mirror.GetNode(), nullptr);
  EXPECT_EQ(mirror.GetNode()->connectedNode(30)->type(), 34);
  EXPECT_STREQ(mirror.GetNode()->connectedNode(30)->getString(34), "/t/a.jpg");
}

}  // namespace
}  // namespace Vorlux
