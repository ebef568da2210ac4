// The scene renderer, judged by its pixels: what a render target holds
// (placements, camera, environment, materials, film size) must show where
// and as a hand computation says it does.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "renderer_scene.h"

namespace Vorlux {
namespace {

// A pixel rectangle [x0, x1) x [y0, y1).
struct Box {
  int x0, y0, x1, y1;
};

int Encode(float linear) { return int(std::lround(std::pow(std::min(1.f, std::max(0.f, linear)), 1 / 2.2f) * 255)); }

Matrix<float> Translate(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }
Matrix<float> Scale(float x, float y, float z, Vec3<float> at = {0, 0, 0}) {
  return {{{x, 0, 0, at.x}, {0, y, 0, at.y}, {0, 0, z, at.z}}};
}

class ScenePictureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rt_ = make(56);
    ASSERT_TRUE(ApiRenderEngine::setRenderTargetNode(rt_));
    group_ = make(3);
    rt_->connectTo(111, group_);
    Resolution(180, 100);
  }

  void Resolution(int w, int h) { rt_->inputNode(311)->setPinValue(198, Vec2<int32_t>{w, h}); }

  void Camera(Vec3<float> pos, Vec3<float> target, Vec3<float> up, float fov) {
    ApiNode* cam = rt_->inputNode(19);
    cam->setPinValue(133, pos);
    cam->setPinValue(235, target);
    cam->setPinValue(248, up);
    cam->setPinValue(53, fov);
  }

  void Orthographic(float width) {
    rt_->inputNode(19)->setPinValue(127, true);
    rt_->inputNode(19)->setPinValue(209, width);
  }

  // A flat colour everywhere: seen where nothing is hit, and lighting
  // every face with half of it.
  void FlatEnvironment(Vec3<float> colour) {
    ApiNode* env = rt_->createInternal(43, 37, true, true);
    env->setPinValue(240, colour);
  }

  // Daylight with the sun towards `sun` (Y up) and a given sky and ground.
  ApiNode* Daylight(Vec3<float> sun, Vec3<float> sky, Vec3<float> ground) {
    ApiNode* env = rt_->inputNode(43);
    if (env->type() != 14) env = rt_->createInternal(43, 14, true, true);
    env->setPinValue(231, sun);
    env->setPinValue(217, sky);
    env->setPinValue(331, ground);
    env->setPinValue(138, 1.0f);
    return env;
  }

  ApiNode* Material(Vec3<float> colour) {
    ApiNode* m = make(17);
    m->setPinValue(30, colour);
    return m;
  }

  // The unit cube around the origin, one quad per face; its slots are the
  // face names "+x", "-x", "+y", "-y", "+z", "-z".
  ApiNode* Cube() {
    std::vector<Vec3<float>> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    std::vector<int32_t> quads = {1, 3, 7, 5, 0, 4, 6, 2, 2, 6, 7, 3, 0, 1, 5, 4, 4, 5, 7, 6, 0, 2, 3, 1};
    ApiNode* mesh = make(1);
    mesh->setArray(190, v.data(), v.size());
    mesh->setArray(189, std::vector<int32_t>(6, 4));
    mesh->setArray(120, quads.data(), quads.size());
    mesh->setArray(114, std::vector<int32_t>{0, 1, 2, 3, 4, 5});
    char const* names[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    mesh->setArray(63, names, 6);
    return mesh;
  }

  // A material map over `mesh` whose slots (by name) take these materials.
  ApiNode* Dressed(ApiNode* mesh, std::vector<std::pair<char const*, ApiNode*>> const& slots) {
    ApiNode* map = make(2);
    map->connectTo(59, mesh);
    for (auto const& [name, material] : slots) EXPECT_TRUE(map->connectTo(name, material)) << name;
    return map;
  }

  // Adds a scatter of `geometry` with these placements to the group.
  ApiNode* Scatter(ApiNode* geometry, std::vector<Matrix<float>> const& placements) {
    ApiNode* s = make(5);
    s->connectTo(59, geometry);
    s->setArray(170, placements.data(), placements.size());
    int32_t n = group_->getInt(113);
    if (group_->connectedNodeIx(uint32_t(n - 1))) group_->set(113, ++n);
    group_->connectToIx(uint32_t(n - 1), s);
    return s;
  }

  ApiPicture Render(uint32_t samples = 1) {
    ApiPicture p;
    EXPECT_TRUE(vt::renderPictureNow(p, samples)) << vt::lastPictureError();
    return p;
  }

  // The smallest rectangle of pixels that differ from `background`.
  static Box Covered(ApiPicture const& p, Vec4<int32_t> background) {
    Box b{int(p.width), int(p.height), -1, -1};
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x)
        if (vt::pixelAt(p, x, y) != background) {
          b.x0 = std::min(b.x0, int(x)), b.y0 = std::min(b.y0, int(y));
          b.x1 = std::max(b.x1, int(x) + 1), b.y1 = std::max(b.y1, int(y) + 1);
        }
    return b;
  }

  static void ExpectBox(Box got, Box want) {
    EXPECT_NEAR(got.x0, want.x0, 1);
    EXPECT_NEAR(got.x1, want.x1, 1);
    EXPECT_NEAR(got.y0, want.y0, 1);
    EXPECT_NEAR(got.y1, want.y1, 1);
  }

  static void ExpectColour(Vec4<int32_t> got, Vec3<float> linear, char const* what) {
    EXPECT_NEAR(got.x, Encode(linear.x), 2) << what;
    EXPECT_NEAR(got.y, Encode(linear.y), 2) << what;
    EXPECT_NEAR(got.z, Encode(linear.z), 2) << what;
  }

  ApiNode* rt_ = nullptr;
  ApiNode* group_ = nullptr;
};

Vec4<int32_t> const kGreyBackground{Encode(0.5f), Encode(0.5f), Encode(0.5f), 255};

// Camera 5 m in front of the cube, 90 degrees across 180 x 100 pixels: the
// front face (4.5 m away, 1 m wide) spans tan = 0.5 / 4.5 = 1/9 either side,
// i.e. 90 * (1 -+ 1/9) = 80 .. 100 across; the vertical half-angle has
// tangent 100 / 180, so 50 * (1 -+ 0.2) = 40 .. 60 down.
TEST_F(ScenePictureTest, PerspectiveCubeCoversTheHandComputedRectangle) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  Scatter(Cube(), {gIdentityMatrixF});
  ApiPicture p = Render();
  ExpectBox(Covered(p, kGreyBackground), {80, 40, 100, 60});
  // Lit by half the flat colour, in the default grey of a face without a
  // material.
  ExpectColour(vt::pixelAt(p, 90, 50), {0.7f * 0.25f, 0.7f * 0.25f, 0.7f * 0.25f}, "face");
}

// A stream converts host Floats, so a mesh may carry infinities or NaN, and
// a placement may be non-finite or scale the mesh past a float's range:
// such triangles and placements are left out and the rest still renders.
TEST_F(ScenePictureTest, NonFiniteVerticesAndPlacementsAreLeftOut) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  float const inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  ApiNode* cube = Cube();
  // Two more triangles, each with a corner no renderer can place.
  ApiArray<Vec3<float>> const vertices = cube->getFloat3Array(190);
  std::vector<Vec3<float>> v(vertices.begin(), vertices.end());
  v.push_back({nan, 0, 0});
  v.push_back({0, -inf, 0});
  cube->setArray(190, v.data(), v.size());
  ApiArray<int32_t> const quads = cube->getIntArray(120);
  std::vector<int32_t> counts(6, 4), corners(quads.begin(), quads.end());
  counts.insert(counts.end(), {3, 3});
  corners.insert(corners.end(), {0, 1, 8, 2, 9, 3});
  cube->setArray(189, counts.data(), counts.size());
  cube->setArray(120, corners.data(), corners.size());
  Matrix<float> notFinite = Translate(-1.5f, 0, 0), overflowing = Scale(3e38f, 1, 1);
  notFinite.m[1][1] = nan;
  overflowing.m[0][3] = 3e38f;
  Scatter(cube, {gIdentityMatrixF, notFinite, overflowing});
  ApiPicture p = Render();
  ExpectBox(Covered(p, kGreyBackground), {80, 40, 100, 60});
  ExpectColour(vt::pixelAt(p, 90, 50), {0.7f * 0.25f, 0.7f * 0.25f, 0.7f * 0.25f}, "face");
  // What the renderer hands Embree: the cube's twelve triangles, once.
  Render::SceneInput input;
  std::string error;
  ASSERT_TRUE(Render::ReadRenderTarget(rt_, 1, input, error)) << error;
  ASSERT_EQ(input.meshes.size(), 1u);
  EXPECT_EQ(input.meshes[0].triangleCount, 12u);
  for (size_t c = 0; c < 3 * input.meshes[0].triangleCount; ++c) {
    Vec3<float> const& corner = input.meshes[0].vertices[input.meshes[0].indices[c]];
    EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z)) << c;
  }
  EXPECT_EQ(input.placements.size(), 1u);
}

// 4 m across 200 pixels is 50 pixels a metre; the 1 m cube in the middle.
TEST_F(ScenePictureTest, OrthographicCubeCoversItsScale) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Resolution(200, 100);
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  Orthographic(4);
  Scatter(Cube(), {gIdentityMatrixF});
  ExpectBox(Covered(Render(), kGreyBackground), {75, 25, 125, 75});
  // Twice as wide a view: half as many pixels a metre.
  Orthographic(8);
  ExpectBox(Covered(Render(), kGreyBackground), {88, 38, 112, 62});
}

TEST_F(ScenePictureTest, EmptySceneIsTheSkyColourEverywhere) {
  struct Case {
    char const* what;
    bool daylight;
    Vec3<float> camera;
  } const cases[] = {{"flat colour, looking ahead", false, {0, 0, 5}}, {"daylight, looking up", true, {0, -5, 0.001f}}};
  for (Case const& c : cases) {
    Vec3<float> sky{0.2f, 0.4f, 0.6f};
    if (c.daylight)
      Daylight({0, 1, 0}, sky, {0.3f, 0.3f, 0.3f});
    else
      FlatEnvironment(sky);
    // Narrow enough that looking up sees no horizon.
    Camera(c.camera, {0, 0, 0}, {0, 1, 0}, 60);
    ApiPicture p = Render(4);
    ASSERT_EQ(p.rgba.size(), size_t(180 * 100 * 4));
    Vec4<int32_t> want{Encode(0.2f), Encode(0.4f), Encode(0.6f), 255};
    size_t wrong = 0;
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x) wrong += vt::pixelAt(p, x, y) != want;
    EXPECT_EQ(wrong, 0u) << c.what;
  }
}

// Moving the cube 0.5 m right moves its front face by 0.5 / 4.5 of the
// half-width (90 pixels): 10 pixels.
TEST_F(ScenePictureTest, PlacementMovedRightMovesThePixelsRight) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  ApiNode* scatter = Scatter(Cube(), {gIdentityMatrixF});
  Box before = Covered(Render(), kGreyBackground);
  Matrix<float> moved = Translate(0.5f, 0, 0);
  scatter->setArray(170, &moved, 1);
  Box after = Covered(Render(), kGreyBackground);
  EXPECT_NEAR(after.x0 - before.x0, 10, 1);
  EXPECT_NEAR(after.x1 - before.x1, 10, 1);
  EXPECT_EQ(after.y0, before.y0);
  EXPECT_EQ(after.y1, before.y1);
}

// A mirror in x swaps the cube's +x and -x faces: the camera on +x sees the
// face that was at -x, lit by a sun on its side as an unmirrored face would
// be.
TEST_F(ScenePictureTest, MirroredPlacementShowsTheMirroredFacesLitFromTheRightSide) {
  float const k = std::sqrt(0.5f);
  Daylight({k, k, 0}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f});
  Camera({5, 0, 0}, {0, 0, 0}, {0, 1, 0}, 40);
  ApiNode* red = Material({1, 0, 0});
  ApiNode* green = Material({0, 1, 0});
  ApiNode* scatter = Scatter(Dressed(Cube(), {{"+x", red}, {"-x", green}}), {gIdentityMatrixF});
  // Half of the sky and ground light, plus the sun's 1.2 at 45 degrees.
  float const lit = 0.5f * 0.2f + 1.2f * k;
  ExpectColour(vt::pixelAt(Render(), 90, 50), {lit, 0, 0}, "unmirrored: the +x face, red");
  Matrix<float> mirror = Scale(-1, 1, 1);
  scatter->setArray(170, &mirror, 1);
  ExpectColour(vt::pixelAt(Render(), 90, 50), {0, lit, 0}, "mirrored: the -x face, green");
}

TEST_F(ScenePictureTest, HiddenOrDeletedPlacementLeavesNoPixels) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  ApiNode* cube = Cube();
  ApiNode* left = Scatter(cube, {Translate(-1.5f, 0, 0)});
  ApiNode* right = Scatter(cube, {Translate(1.5f, 0, 0)});
  Box both = Covered(Render(), kGreyBackground);
  // A hidden instance is one whose placement is no longer in the scatter.
  left->setArray(170, std::vector<Matrix<float>>{});
  Box onlyRight = Covered(Render(), kGreyBackground);
  EXPECT_GT(onlyRight.x0, 90) << "nothing left of the middle";
  EXPECT_EQ(onlyRight.x1, both.x1);
  right->destroy();
  Box none = Covered(Render(), kGreyBackground);
  EXPECT_EQ(none.x1, -1) << "no pixel differs from the background";
}

// Seen from (4, 0, 4) the cube's near edge is in the middle of the
// picture: the +z face on its left, the +x face on its right.
TEST_F(ScenePictureTest, SlotMaterialsColourTheirFaces) {
  FlatEnvironment({1, 1, 1});
  Camera({4, 0, 4}, {0, 0, 0}, {0, 1, 0}, 40);
  Scatter(Dressed(Cube(), {{"+z", Material({1, 0, 0})}, {"+x", Material({0, 1, 0})}}), {gIdentityMatrixF});
  ApiPicture p = Render();
  ExpectColour(vt::pixelAt(p, 80, 50), {0.5f, 0, 0}, "+z face, red");
  ExpectColour(vt::pixelAt(p, 100, 50), {0, 0.5f, 0}, "+x face, green");
}

// The face towards the camera faces away from a sun behind the cube: it
// gets the sky's light only; with the sun in front it gets the sun too.
TEST_F(ScenePictureTest, SunFromBehindLeavesTheFacingSideInSkyLightOnly) {
  float const k = std::sqrt(0.5f);
  Vec3<float> sky{0.3f, 0.4f, 0.5f}, ground{0.1f, 0.1f, 0.1f};
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  Scatter(Dressed(Cube(), {{"+z", Material({1, 1, 1})}}), {gIdentityMatrixF});
  // A vertical face sees half sky, half ground; sky light is half of that.
  Vec3<float> skyLight{0.5f * (0.5f * sky.x + 0.5f * ground.x), 0.5f * (0.5f * sky.y + 0.5f * ground.y),
                       0.5f * (0.5f * sky.z + 0.5f * ground.z)};
  Daylight({0, k, -k}, sky, ground);
  ExpectColour(vt::pixelAt(Render(), 90, 50), skyLight, "sun behind");
  Daylight({0, k, k}, sky, ground);
  float sun = 1.2f * k;
  ExpectColour(vt::pixelAt(Render(), 90, 50), {skyLight.x + sun, skyLight.y + sun, skyLight.z + sun}, "sun in front");
}

// A box 1 .. 2 m above a plate, the sun at 45 degrees towards +x: its
// shadow is the plate from x = -2.5 to -0.5 (z within the box). Seen from
// straight above, 10 m across 200 pixels (x right, -z up).
TEST_F(ScenePictureTest, ShadowFallsWhereASecondBoxBlocksTheSun) {
  float const k = std::sqrt(0.5f);
  Vec3<float> sky{0.2f, 0.2f, 0.2f};
  Daylight({k, k, 0}, sky, sky);
  Resolution(200, 200);
  Camera({0, 10, 0}, {0, 0, 0}, {0, 0, -1}, 40);
  Orthographic(10);
  ApiNode* cube = Cube();
  Scatter(cube, {Scale(10, 0.1f, 10, {0, -0.05f, 0}), Translate(0, 1.5f, 0)});
  ApiPicture p = Render();
  float const ambient = 0.7f * 0.5f * 0.2f;
  float const lit = ambient + 0.7f * 1.2f * k;
  auto at = [&](float x, float z) { return vt::pixelAt(p, uint32_t(100 + x * 20), uint32_t(100 + z * 20)); };
  ExpectColour(at(-1.5f, 0), {ambient, ambient, ambient}, "in the shadow");
  ExpectColour(at(-1.5f, 1.5f), {lit, lit, lit}, "beside the shadow");
  ExpectColour(at(2, 0), {lit, lit, lit}, "on the sunny side");
  ExpectColour(at(-0.6f, 0), {ambient, ambient, ambient}, "at the shadow's near edge");
  ExpectColour(at(-2.6f, 0), {lit, lit, lit}, "past the shadow's far edge");
}

// Pixels that are neither the cube's face colour nor the background: the
// blurred rim of an edge.
size_t Mixed(ApiPicture const& p, Vec4<int32_t> face, Vec4<int32_t> background) {
  size_t n = 0;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      Vec4<int32_t> c = vt::pixelAt(p, x, y);
      n += c != face && c != background;
    }
  return n;
}

// A lens of 5 cm radius focused on the cube keeps its edges; focused far
// behind it, the edges spread over many pixels. The covered rectangle grows
// by the blur, not by a move.
TEST_F(ScenePictureTest, ThinLensBlursWhatIsOutOfFocus) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  Scatter(Cube(), {gIdentityMatrixF});
  ApiNode* cam = rt_->inputNode(19);
  Vec4<int32_t> const face = vt::pixelAt(Render(), 90, 50);
  size_t const pinhole = Mixed(Render(16), face, kGreyBackground);
  cam->setPinValue(8, 5.0f);
  cam->setPinValue(12, true);  // auto-focus: on the face in the middle
  size_t const focused = Mixed(Render(16), face, kGreyBackground);
  cam->setPinValue(12, false);
  cam->setPinValue(51, 50.0f);
  ApiPicture blurred = Render(16);
  size_t const defocused = Mixed(blurred, face, kGreyBackground);
  EXPECT_LE(focused, pinhole + pinhole / 2) << "in focus: edges as sharp as a pinhole's";
  EXPECT_GT(defocused, 3 * pinhole) << "out of focus: the edges spread";
  Box b = Covered(blurred, kGreyBackground);
  EXPECT_NEAR((b.x0 + b.x1) / 2.0, 90, 1) << "still in the middle";
}

// The mesh's corner normals shade its faces: the front face's normals
// tilted up towards a sun above and in front get more of it than the face
// itself would. Normals the mesh does not have are not read.
TEST_F(ScenePictureTest, CornerNormalsShadeTheFace) {
  Vec3<float> grey{0.2f, 0.2f, 0.2f};
  Daylight({0, 0.8f, 0.6f}, grey, grey);
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  ApiNode* mesh = Cube();
  Scatter(Dressed(mesh, {{"+z", Material({0.5f, 0.5f, 0.5f})}}), {gIdentityMatrixF});
  float const flat = 0.5f * (0.1f + 1.2f * 0.6f);
  ExpectColour(vt::pixelAt(Render(), 90, 50), {flat, flat, flat}, "no normals: the face's own");
  std::vector<Vec3<float>> normals = {{0, 0, 1}, {0, 0.6f, 0.8f}};
  mesh->setArray(80, normals.data(), normals.size());
  std::vector<int32_t> corners(24, 0);
  for (int c = 16; c < 20; ++c) corners[c] = 1;  // the +z face
  mesh->setArray(115, corners.data(), corners.size());
  // Sky light: the normal sees 0.8 sky; the sun at cos 0.48 + 0.48.
  float const tilted = 0.5f * (0.5f * (0.2f * 0.8f + 0.2f * 0.2f) + 1.2f * 0.96f);
  ExpectColour(vt::pixelAt(Render(), 90, 50), {tilted, tilted, tilted}, "tilted normals");
  for (int c = 16; c < 20; ++c) corners[c] = 99;
  mesh->setArray(115, corners.data(), corners.size());
  ExpectColour(vt::pixelAt(Render(), 90, 50), {flat, flat, flat}, "normals it does not have");
}

float Linear(int byte) { return std::pow(byte / 255.f, 2.2f); }

// A half-opaque red sheet in front of a green cube: about half of each
// pixel's samples stop at the sheet, the rest reach the cube.
TEST_F(ScenePictureTest, HalfOpaqueFaceShowsWhatIsBehindIt) {
  FlatEnvironment({1, 1, 1});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  ApiNode* red = Material({1, 0, 0});
  red->setPinValue(125, 0.5f);
  ApiNode* clear = Material({1, 1, 1});
  clear->setPinValue(125, 0.0f);
  // The sheet's back is clear: only its front stops samples.
  ApiNode* sheet = Dressed(Cube(), {{"+z", red}, {"-z", clear}});
  Scatter(sheet, {Scale(3, 3, 0.01f, {0, 0, 1})});
  Scatter(Dressed(Cube(), {{"+z", Material({0, 1, 0})}}), {gIdentityMatrixF});
  ApiPicture p = Render(64);
  // Mean over the middle of the cube's face, in linear light: each half
  // lit by half the white environment.
  double r = 0, g = 0;
  int n = 0;
  for (uint32_t y = 44; y < 56; ++y)
    for (uint32_t x = 84; x < 96; ++x, ++n) {
      r += Linear(vt::pixelAt(p, x, y).x);
      g += Linear(vt::pixelAt(p, x, y).y);
    }
  EXPECT_NEAR(r / n, 0.25, 0.03);
  EXPECT_NEAR(g / n, 0.25, 0.03);
}

// A spherical panorama 360 x 180 degrees around the view direction (-z):
// a cube 5 m to the right (+x) is a quarter turn right of the middle.
TEST_F(ScenePictureTest, PanoramicCameraSeesAllAround) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Resolution(360, 180);
  ApiNode* cam = rt_->createInternal(19, 62, true, true);
  cam->setPinValue(133, Vec3<float>{0, 0, 0});
  cam->setPinValue(235, Vec3<float>{0, 0, -1});
  cam->setPinValue(248, Vec3<float>{0, 1, 0});
  Scatter(Cube(), {Translate(5, 0, 0)});
  Box b = Covered(Render(), kGreyBackground);
  EXPECT_NEAR((b.x0 + b.x1) / 2.0, 270, 1);
  EXPECT_NEAR((b.y0 + b.y1) / 2.0, 90, 1);
  // The near face, 4.5 m away: atan(0.5 / 4.5) = 6.34 degrees either
  // side, a degree a pixel across and down.
  EXPECT_NEAR(b.x1 - b.x0, 12.7, 1);
  EXPECT_NEAR(b.y1 - b.y0, 12.7, 1);
}

uint32_t BigEndian(unsigned char const* b) { return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

TEST_F(ScenePictureTest, FilmResolutionIsThePngSize) {
  Resolution(64, 48);
  std::string path = ::testing::TempDir() + "/scene_picture_size.png";
  ASSERT_TRUE(ApiRenderPicture::renderToPng(path.c_str())) << ApiRenderPicture::lastError();
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  ASSERT_EQ(in.gcount(), 24);
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  EXPECT_EQ(BigEndian(&head[16]), 64u);
  EXPECT_EQ(BigEndian(&head[20]), 48u);
  std::remove(path.c_str());
  EXPECT_FALSE(ApiRenderPicture::renderToPng("/nonexistent-folder/x.png"));
  EXPECT_NE(ApiRenderPicture::lastError().find("cannot write"), std::string::npos);
}

TEST_F(ScenePictureTest, SamplesFollowTheKernelUpToTheRequestsCap) {
  Resolution(8, 8);
  EXPECT_EQ(Render(0).samples, 4u) << "a few by default";
  EXPECT_EQ(Render(1).samples, 1u);
  rt_->inputNode(89)->setPinValue(108, int32_t(2));
  EXPECT_EQ(Render(16).samples, 2u) << "the kernel asks for fewer";
}

TEST_F(ScenePictureTest, RenderCallsOnlySayWhetherAPictureIsWanted) {
  EXPECT_FALSE(ApiRenderPicture::pictureWanted());
  ApiRenderEngine::restartRendering();
  EXPECT_TRUE(ApiRenderPicture::pictureWanted());
  ApiRenderEngine::pauseRendering();
  EXPECT_FALSE(ApiRenderPicture::pictureWanted());
  ApiRenderEngine::continueRendering();
  EXPECT_TRUE(ApiRenderPicture::pictureWanted());
  Resolution(8, 8);
  Render();
  EXPECT_TRUE(ApiRenderPicture::pictureWanted()) << "still running";
  EXPECT_EQ(ApiRenderEngine::renderState(), ApiRenderEngine::RENDER_RUNNING);
  ApiRenderEngine::stopRendering();
  EXPECT_FALSE(ApiRenderPicture::pictureWanted());
  ApiRenderEngine::continueRendering();
  EXPECT_FALSE(ApiRenderPicture::pictureWanted()) << "continue resumes only a pause";
}

TEST_F(ScenePictureTest, NoPictureWithoutARenderTargetOrBeyondTheLimits) {
  ApiPicture p;
  Resolution(100000, 10);
  EXPECT_FALSE(vt::renderPictureNow(p));
  EXPECT_NE(vt::lastPictureError().find("beyond"), std::string::npos);
  EXPECT_TRUE(p.rgba.empty());
  rt_->destroy();
  EXPECT_FALSE(vt::renderPictureNow(p));
  EXPECT_EQ(vt::lastPictureError(), "no render target");
}

// Corners outside the vertex list and polygons past the index list are
// left out, not read.
TEST_F(ScenePictureTest, BadMeshIndicesAreSkipped) {
  FlatEnvironment({0.5f, 0.5f, 0.5f});
  Camera({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 90);
  ApiNode* mesh = Cube();
  std::vector<int32_t> bad = {1, 3, 7, 5, 0, 4, 6, 2, 2, 6, 7, 3, 0, 1, 5, 4, 4, 5, 7, 600000, -1, 2, 3};
  mesh->setArray(120, bad.data(), bad.size());
  Scatter(mesh, {gIdentityMatrixF});
  ApiPicture p = Render();
  // The front (+z) face lost a corner: its triangle with good corners (the
  // lower right half) stays; the back face ran past the list and is gone.
  EXPECT_NE(vt::pixelAt(p, 97, 57), kGreyBackground);
  EXPECT_EQ(vt::pixelAt(p, 83, 43), kGreyBackground);
}

}  // namespace
}  // namespace Vorlux
