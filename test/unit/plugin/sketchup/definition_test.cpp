// Definitions as the engine sees them: the mesh attributes a stream writes,
// the per-face material slots and their rebuilds, the geometry settings, edit
// mode, and what clearing the geometry leaves behind.
#include <gtest/gtest.h>

#include <cmath>

#include "mirror_fixture.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

using DefinitionTest = MirrorTest;

TEST_F(DefinitionTest, StreamWritesEveryMeshAttribute) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 2, {{501, 7, 0, 2}}), 1);
  ApiNode* mesh = d->MeshNode();
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name(), "mesh 10");
  EXPECT_EQ(Ints(mesh, 189), (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(mesh->getFloat3Array(190).size(), 6u);
  EXPECT_EQ(mesh->getFloat3Array(190)[1], (Vec3<float>{1, 0, 0}));
  EXPECT_EQ(Ints(mesh, 120), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // One normal per vertex and surface, normalised and in engine axes.
  ASSERT_EQ(mesh->getFloat3Array(80).size(), 6u);
  EXPECT_EQ(mesh->getFloat3Array(80)[0], (Vec3<float>{0, 1, 0}));
  EXPECT_EQ(Ints(mesh, 115), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mesh->getFloat3Array(184).size(), 6u);
  EXPECT_EQ(Ints(mesh, 119), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Material 7 is not registered: one slot, the null material's.
  EXPECT_EQ(Ints(mesh, 114), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Texts(mesh, 63), (std::vector<std::string>{"mat_1"}));
  EXPECT_EQ(d->material_slots.size(), 1u);
  EXPECT_EQ(d->num_polys, 2u);
}

TEST_F(DefinitionTest, FacesGetSlotsInOrderOfFirstUse) {
  auto red = AddMaterial(3, false);
  auto blue = AddMaterial(4, false);
  auto d = AddDefinition(10);
  // Triangle 3 belongs to no face and keeps slot 0; the unregistered 99 is
  // the null material, a third slot.
  ASSERT_EQ(Stream(10, 5, {{1, 3, 0, 1}, {2, 4, 1, 3}, {3, 99, 4, 5}}), 1);
  EXPECT_EQ(Ints(d->MeshNode(), 114), (std::vector<int32_t>{0, 1, 1, 0, 2}));
  EXPECT_EQ(Texts(d->MeshNode(), 63), (std::vector<std::string>{"mat_1", "mat_2", "mat_3"}));
  EXPECT_EQ(d->material_slots.at(red), 0);
  EXPECT_EQ(d->material_slots.at(blue), 1);
  EXPECT_EQ(d->material_slots.at(nullptr), 2);
  EXPECT_EQ(d->GetMaterial(2), blue);
  EXPECT_EQ(d->GetMaterial(3), nullptr);
}

TEST_F(DefinitionTest, FaceRangesOutsideTheMeshAreClipped) {
  auto m = AddMaterial(3, false);
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 2, {{1, 3, -5, 1}, {2, -1, 1, 1000}, {3, 3, 2, 1}}), 1);
  EXPECT_EQ(Ints(d->MeshNode(), 114), (std::vector<int32_t>{0, 1}));
}

TEST_F(DefinitionTest, RebuildAppendsSlotsAndNeverRenumbers) {
  auto red = AddMaterial(3, false);
  auto blue = AddMaterial(4, false);
  auto green = AddMaterial(5, false);
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 3, {{1, 3, 0, 1}, {2, 4, 1, 2}, {3, 3, 2, 3}}), 1);
  EXPECT_FALSE(d->TryToRebuildFaceMaterials()) << "nothing changed yet";

  // Same material again: not dirty.
  d->SetMaterial(red, 1);
  EXPECT_FALSE(d->materials_dirty);

  // Face 2 turns green: slot 2 is appended; blue keeps slot 1 unused.
  d->SetMaterial(green, 2);
  EXPECT_TRUE(d->materials_dirty);
  d->UpdateMaterials();
  EXPECT_FALSE(d->materials_dirty);
  EXPECT_EQ(Ints(d->MeshNode(), 114), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(Texts(d->MeshNode(), 63), (std::vector<std::string>{"mat_1", "mat_2", "mat_3"}));
  EXPECT_EQ(d->material_slots.at(blue), 1);

  // Taking the material off a face gives the null material a slot too.
  d->SetMaterial(nullptr, 3);
  EXPECT_TRUE(d->TryToRebuildFaceMaterials());
  EXPECT_EQ(Ints(d->MeshNode(), 114), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(Texts(d->MeshNode(), 63).size(), 4u);

  // A new stream starts the numbering afresh.
  ASSERT_EQ(Stream(10, 1, {{1, 4, 0, 1}}), 1);
  EXPECT_EQ(Texts(d->MeshNode(), 63), (std::vector<std::string>{"mat_1"}));
}

TEST_F(DefinitionTest, GeometrySettingsDefaultsAndMembers) {
  struct Case {
    char const* settings;
    bool smoothing;
    float angle;
    int level;
    float sharpness;
    int interpolation;
    int scheme;
  };
  const Case cases[] = {
      {"{}", true, 89.0f, 0, 0.0f, 2, 0},
      {R"({"smoothing": false, "angle": 12.5, "level": 2, "sharpness": 0.25,
           "interpolation": 1, "scheme": 3, "other": "ignored"})",
       false, 12.5f, 2, 0.25f, 1, 3},
      // jsoncpp's conversions: an int for a float, a float for an int.
      {R"({"angle": 45, "level": 3.9})", true, 45.0f, 3, 0.0f, 2, 0},
      // A member that does not convert keeps its default instead of failing.
      {R"({"smoothing": "yes", "level": "two", "angle": [1]})", true, 89.0f, 0, 0.0f, 2, 0},
  };
  for (Case const& c : cases) {
    auto d = AddDefinition(10);
    ASSERT_EQ(Stream(10, 1, {}, c.settings), 1) << c.settings;
    ApiNode* mesh = d->MeshNode();
    EXPECT_EQ(mesh->getBool(40), c.smoothing) << c.settings;
    EXPECT_EQ(mesh->getFloat(41), c.angle) << c.settings;
    EXPECT_EQ(mesh->getInt(161), c.level) << c.settings;
    EXPECT_EQ(mesh->getFloat(163), c.sharpness) << c.settings;
    EXPECT_EQ(mesh->getInt(153), c.interpolation) << c.settings;
    EXPECT_EQ(mesh->getInt(162), c.scheme) << c.settings;
  }
}

TEST_F(DefinitionTest, SettingsThatAreNoObjectChangeNothing) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1), 1);
  float const engine_angle = d->MeshNode()->getFloat(41);
  for (char const* text : {"[1, 2]", "5", "\"text\"", "{"}) {
    EXPECT_FALSE(d->SetGeometrySettings(Message::StringToJson(text))) << text;
    EXPECT_EQ(d->MeshNode()->getFloat(41), engine_angle) << text;
  }
  // The stream itself still builds with such a document.
  EXPECT_EQ(Stream(10, 1, {}, "[1]"), 1);
}

TEST_F(DefinitionTest, SmoothingOffWritesNoNormals) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1, {}, R"({"smoothing": false})"), 1);
  EXPECT_EQ(d->MeshNode()->attrSize(80), 0u);
  EXPECT_EQ(d->MeshNode()->attrSize(115), 0u);
  EXPECT_EQ(d->MeshNode()->attrSize(190), 3u);
}

TEST_F(DefinitionTest, ZeroNormalStaysZero) {
  auto d = AddDefinition(10);
  SketchupManager::SetGeometryStream(10, "flat");
  StreamBuilder& s = SketchupManager::Stream();
  for (int k = 0; k < 3; ++k) {
    s.AddVertex(Spaces::PointToEngine(k, k * k, 0));
    s.AddNormal(Spaces::NormalToEngine(0, 0, 0), 1);
    s.AddVertexIndex(static_cast<uint32_t>(k + 1));
    s.AddNormalIndex(static_cast<uint32_t>(k + 1));
  }
  ASSERT_EQ(SketchupManager::EvaluateStreamLocal(""), 1);
  SketchupManager::ClearGeometryStream();
  for (Vec3<float> const& n : d->MeshNode()->getFloat3Array(80)) EXPECT_EQ(n, (Vec3<float>{0, 0, 0}));
}

// Normals of every length and direction reach the mesh as unit vectors in
// engine axes: one along an axis alone would not show an axis the
// normalisation skipped.
TEST_F(DefinitionTest, NormalsOfEveryDirectionAndLengthAreNormalised) {
  struct Case {
    double x, y, z;  // host axes
  };
  const Case cases[] = {
      {3, 0, 0},         {-0.25, 0, 0}, {0, 4, 0},           {0, -0.5, 0}, {0, 0, 2},   {0, 0, -7},       {1, 2, 2},
      {-0.3, 0.4, -1.2}, {2, -3, 6},    {1e-3, -2e-3, 2e-3}, {50, 0, 50},  {0, 9, -12}, {-1e3, 1e3, 1e3},
  };
  auto d = AddDefinition(10);
  SketchupManager::SetGeometryStream(10, "normals");
  StreamBuilder& s = SketchupManager::Stream();
  uint32_t k = 0;
  // Corners apart, so that every normal is kept as sent.
  auto corner_with = [&](double x, double y, double z) {
    ++k;
    s.AddVertex(Spaces::PointToEngine(k, 2.0 * k, 0));
    s.AddNormal(Spaces::NormalToEngine(x, y, z), 1);
  };
  for (Case const& c : cases) corner_with(c.x, c.y, c.z);
  while (k % 3 != 0) corner_with(0, 0, 1);
  for (uint32_t corner = 1; corner <= k; ++corner) {
    s.AddVertexIndex(corner);
    s.AddNormalIndex(corner);
  }
  ASSERT_EQ(SketchupManager::EvaluateStreamLocal(""), 1);
  SketchupManager::ClearGeometryStream();
  auto const normals = d->MeshNode()->getFloat3Array(80);
  ASSERT_EQ(normals.size(), static_cast<size_t>(k));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    Case const& c = cases[i];
    double const length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    SCOPED_TRACE("host normal (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ")");
    EXPECT_NEAR(normals[i].x, c.x / length, 1e-6);
    EXPECT_NEAR(normals[i].y, c.z / length, 1e-6);
    EXPECT_NEAR(normals[i].z, -c.y / length, 1e-6);
  }
}

TEST_F(DefinitionTest, EditModeMovesVerticesByTheEditTransform) {
  auto d = AddDefinition(10);
  d->edit_mode = true;
  // 1 m along host Z (inches converted), which is engine +Y.
  SketchupManager::SetEditTransform(Translation(0, 0, 1));
  ASSERT_EQ(Stream(10, 1), 1);
  auto const vertices = d->MeshNode()->getFloat3Array(190);
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(vertices[0], (Vec3<float>{0, 1, 0}));
  EXPECT_EQ(vertices[1], (Vec3<float>{1, 1, 0}));
  EXPECT_EQ(vertices[2], (Vec3<float>{0, 1, -1}));

  d->edit_mode = false;
  ASSERT_EQ(Stream(10, 1), 1);
  EXPECT_EQ(d->MeshNode()->getFloat3Array(190)[0], (Vec3<float>{0, 0, 0}));
}

TEST_F(DefinitionTest, ClearGeometryDestroysMeshAndRecordNodes) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1), 1);
  d->AddInstance(Float4x4(), -1);
  ApiNode* scatter = d->material_maps.at(-1)->GetGeometry();
  ApiNode* map = d->material_maps.at(-1)->material_map;
  ApiNode* mesh = d->MeshNode();
  d->ClearGeometry();
  EXPECT_EQ(d->MeshNode(), nullptr);
  EXPECT_TRUE(d->material_maps.empty());
  EXPECT_TRUE(d->faces.empty());
  EXPECT_TRUE(testing::isDestroyed(mesh));
  EXPECT_TRUE(testing::isDestroyed(scatter));
  EXPECT_TRUE(testing::isDestroyed(map));
  // Without geometry a placement is not recorded.
  d->AddInstance(Float4x4(), -1);
  EXPECT_TRUE(d->material_maps.empty());
}

TEST_F(DefinitionTest, RefusedMeshNodeBuildsNothing) {
  auto d = AddDefinition(10);
  testing::failNodeCreation(1);
  EXPECT_FALSE(d->Evaluate());
  EXPECT_EQ(Stream(10, 1), 0);
  EXPECT_EQ(d->MeshNode(), nullptr);
}

// The front end cannot make a proxy yet (no loader answers), so the refusal
// is shown here: a stream for a definition under a proxy builds nothing,
// leaves the definition as it was, and is consumed all the same.
TEST_F(DefinitionTest, StreamIntoAProxyDefinitionIsRefused) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 2, {{501, -1, 0, 2}}), 1);
  ApiNode* mesh = d->MeshNode();
  ApiNode* file_mesh = ApiNode::create(1, ApiProjectManager::rootNodeGraph(), true);
  d->AttachProxy(std::make_shared<Proxy>(file_mesh, "/models/chair.obj"));

  EXPECT_EQ(Stream(10, 1, {{502, -1, 0, 1}}, "{}"), 0);
  EXPECT_EQ(d->MeshNode(), mesh);
  EXPECT_FALSE(testing::isDestroyed(mesh));
  EXPECT_EQ(Ints(mesh, 189), (std::vector<int32_t>{3, 3})) << "the old mesh is untouched";
  EXPECT_EQ(d->faces.size(), 1u);
  EXPECT_EQ(d->face_materials.count(501), 1u);
  EXPECT_FALSE(d->SetGeometrySettings(Message::StringToJson("{}")));
  EXPECT_EQ(d->GetMesh(), file_mesh);
}

TEST_F(DefinitionTest, DestroyingADefinitionReleasesItsNodes) {
  ApiNode* mesh = nullptr;
  {
    auto d = AddDefinition(10);
    ASSERT_EQ(Stream(10, 1), 1);
    mesh = d->MeshNode();
    SketchupManager::Definitions().clear();
    SketchupManager::EraseEntity(10);
    EXPECT_FALSE(testing::isDestroyed(mesh)) << "still held here";
  }
  EXPECT_TRUE(testing::isDestroyed(mesh));
}

}  // namespace
}  // namespace Vorlux
