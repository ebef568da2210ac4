// The renderer's guards in front of Embree, which asserts (and so aborts
// the process) on a ray it cannot take: the checks by themselves, then
// scenes whose cameras, placements and hit points lie beyond them, which
// must end in a picture or a clear refusal.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <vorlux/render_picture.h>

#include "engine_fixture.h"
#include "renderer_reach.h"

namespace Vorlux {
namespace {

using Render::Camera;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The translation sits in the fourth column. Scales left out are 1, so Scaled(1e-7f) flattens x
// alone.
Matrix<float> Scaled(float x, float y = 1, float z = 1, Vec3<float> at = {0, 0, 0}) {
  return {{{x, 0, 0, at.x}, {0, y, 0, at.y}, {0, 0, z, at.z}}};
}

// A turn by `degrees` about the z axis, after a scale.
Matrix<float> Turned(float degrees, float x, float y) {
  float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
  // The scale is applied first: Turned(90, 2, 1) takes (1, 0, 0) to about (0, 2, 0).
  return {{{c * x, -s * y, 0, 0}, {s * x, c * y, 0, 0}, {0, 0, 1, 0}}};
}

TEST(RendererReach, PlacementsEmbreeCanInvertRaysThrough) {
  struct Case {
    char const* what;
    Matrix<float> m;
    float reach;
    bool traceable;
  };
  // Turned, then squashed along the turned x: the rows are nearly
  // parallel and a float determinant is mostly rounding.
  Matrix<float> sheared = Turned(30, 1, 1) * Scaled(1e-7f) * Turned(-30, 1, 1);
  // Whether a placement passes depends on the reach of the rays as well as on the matrix. An x
  // scale of 1e-7 is inverted as a factor of 1e7, which takes 10 m to 1e8 but 1e17 m to 1e24, so
  // the same matrix passes with the first reach and fails with the second. A determinant threshold
  // would not do: three scales of 1e-7 give 1e-21 and still pass.
  std::vector<Case> const cases = {
      {"identity", gIdentityMatrixF, 10, true},
      {"identity, rays from 1e18 m", gIdentityMatrixF, Render::kRayLimit, true},
      {"turned and scaled by 2", Turned(40, 2, 2), 10, true},
      {"mirrored", Scaled(-1), 10, true},
      {"x scale 1e-7", Scaled(1e-7f), 10, true},
      {"all scaled by 1e-7", Scaled(1e-7f, 1e-7f, 1e-7f), 10, true},
      {"x scale 1e-7, rays from 1e17 m", Scaled(1e-7f), 1e17f, false},
      {"x scale 0", Scaled(0), 10, false},
      {"x scale 1e-30", Scaled(1e-30f), 10, false},
      {"x and y scale 1e-20", Scaled(1e-20f, 1e-20f), 10, false},
      {"two equal rows", {{{1, 2, 0, 0}, {1, 2, 0, 0}, {0, 0, 1, 0}}}, 10, false},
      {"squashed along a turned axis", sheared, 10, false},
      {"scaled by 1e12", Scaled(1e12f, 1e12f, 1e12f), 10, false},
      {"moved 2e18 m", Scaled(1, 1, 1, {2e18f, 0, 0}), 10, false},
      {"a NaN", Scaled(kNaN), 10, false},
      {"an infinity", Scaled(1, 1, 1, {0, kInf, 0}), 10, false},
  };
  for (Case const& c : cases) EXPECT_EQ(c.traceable, Render::TraceablePlacement(c.m, c.reach)) << c.what;
}

TEST(RendererReach, RaysEmbreeTakes) {
  struct Case {
    char const* what;
    Vec3<float> org, dir;
    float tnear, tfar;
    bool traceable;
  };
  // The origin may lie at the reach itself (100) but not past it (100.5), and directions of length
  // 0 and 3 are refused. An infinite tfar is fine while a NaN one is not. Comparisons with NaN are
  // false, so a check that merely asks whether tnear exceeds tfar would let NaN through.
  std::vector<Case> const cases = {
      {"a camera ray", {0, 0, 5}, {0, 0, -1}, 0, 1e30f, true},
      {"to infinity", {0, 0, 5}, {0, 0, -1}, 0, kInf, true},
      {"at the reach", {100, 0, 0}, {1, 0, 0}, 0, 1e30f, true},
      {"beyond the reach", {100.5f, 0, 0}, {1, 0, 0}, 0, 1e30f, false},
      {"NaN origin", {kNaN, 0, 0}, {1, 0, 0}, 0, 1e30f, false},
      {"infinite direction", {0, 0, 0}, {kInf, 0, 0}, 0, 1e30f, false},
      {"no direction", {0, 0, 0}, {0, 0, 0}, 0, 1e30f, false},
      {"a long direction", {0, 0, 0}, {3, 0, 0}, 0, 1e30f, false},
      {"negative tnear", {0, 0, 0}, {1, 0, 0}, -1, 1e30f, false},
      {"tnear past tfar", {0, 0, 0}, {1, 0, 0}, 2, 1, false},
      {"NaN tfar", {0, 0, 0}, {1, 0, 0}, 0, kNaN, false},
  };
  for (Case const& c : cases)
    EXPECT_EQ(c.traceable, Render::TraceableRay(c.org, c.dir, c.tnear, c.tfar, 100)) << c.what;
}

TEST(RendererReach, CamerasAreRefusedWithTheirReason) {
  struct Case {
    char const* what;
    Camera camera;
    // Otherwise a piece of the message, looked for anywhere after the common beginning.
    char const* error;  // "" when traceable
  };
  // Applies the change to a default camera, so that a row states just what differs from it and the
  // refusal can come from nothing else.
  auto with = [](auto change) {
    Camera c;
    change(c);
    return c;
  };
  // Degenerate but finite cameras, with the position at the target or the up vector along the
  // view, count as traceable. Refusals are for values that are not finite or that put ray origins
  // too far out.
  std::vector<Case> const cases = {
      {"the default", Camera(), ""},
      {"1e17 m away", with([](Camera& c) {
         c.position = {0, 0, 1e17f};
       }),
       ""},
      {"position at the target", with([](Camera& c) { c.position = c.target; }), ""},
      {"up along the view", with([](Camera& c) {
         c.up = {0, -0.5f, -1};
       }),
       ""},
      {"NaN position", with([](Camera& c) {
         c.position = {kNaN, 0, 1};
       }),
       "its position (nan, 0, 1) is not finite"},
      {"infinite target", with([](Camera& c) {
         c.target = {0, -kInf, 0};
       }),
       "its target (0, -inf, 0) is not finite"},
      {"NaN up", with([](Camera& c) {
         c.up = {0, kNaN, 0};
       }),
       "its up vector (0, nan, 0) is not finite"},
      {"2.5e18 m away", with([](Camera& c) {
         c.position = {0, 0, 2.5e18f};
       }),
       "its position (0, 0, 2.5e+18) reaches beyond 1e+18 m"},
      {"a lens of 1e28 m", with([](Camera& c) { c.apertureRadius = 1e28f; }), "its lens, of radius 1e+28 m,"},
      {"a panoramic camera far away", with([](Camera& c) {
         c.kind = Camera::Panoramic;
         c.position = {-3e18f, 0, 0};
       }),
       "its position (-3e+18, 0, 0) reaches"},
      {"an orthographic view of 1e30 m", with([](Camera& c) {
         c.kind = Camera::Orthographic;
         // The position keeps its default here, so the width of the view alone causes the refusal.
         c.orthoWidth = 1e30f;
       }),
       "its orthographic view, 1e+30 m wide,"},
      {"an orthographic view shifted far", with([](Camera& c) {
         c.kind = Camera::Orthographic;
         c.lensShift = {1e30f, 0};
       }),
       "its orthographic view"},
  };
  for (Case const& c : cases) {
    std::string error;
    bool const traceable = Render::TraceableCamera(c.camera, 160, 100, error);
    // A first character of 0 means an empty string, that is, a camera expected to pass.
    EXPECT_EQ(*c.error == 0, traceable) << c.what << ": " << error;
    if (*c.error) {
      EXPECT_EQ(0u, error.find("the camera cannot be traced: ")) << error;
      EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
    }
  }
}

// Scenes through the render target, as the plug-in builds them.
class RendererReachScene : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rt_ = make(56);
    ASSERT_TRUE(ApiRenderEngine::setRenderTargetNode(rt_));
    group_ = make(3);
    rt_->connectTo(111, group_);
    // With 48 by 32 pixels, (47, 31) is the last pixel, which FarHitsAreStillSeen reads.
    rt_->inputNode(311)->setPinValue(198, Vec2<int32_t>{48, 32});
    Look({0, 0.5f, 5}, {0, 0, 0});
  }

  ApiNode* camera() { return rt_->inputNode(19); }

  // Up is fixed to +y, so a view straight up or down would run along it.
  void Look(Vec3<float> from, Vec3<float> at) {
    camera()->setPinValue(133, from);
    camera()->setPinValue(235, at);
    camera()->setPinValue(248, Vec3<float>{0, 1, 0});
  }

  // A sun low in the sky: every hit casts a shadow ray.
  void Sun() {
    ApiNode* env = rt_->createInternal(43, 14, true, true);
    env->setPinValue(231, Vec3<float>{0.3f, 0.5f, 0.8f});
    env->setPinValue(217, Vec3<float>{0.5f, 0.6f, 0.9f});
    env->setPinValue(138, 1.0f);
  }

  // A mesh of these triangles, placed at `placements`.
  void Place(std::vector<Vec3<float>> const& corners, std::vector<Matrix<float>> const& placements) {
    ApiNode* mesh = make(1);
    mesh->setArray(190, corners.data(), corners.size());
    std::vector<int32_t> index(corners.size());
    // Corners are not shared: the indices count 0, 1, 2 and so on, and three corners in a row make
    // a triangle. The number of corners therefore has to be a multiple of 3.
    for (size_t i = 0; i < index.size(); ++i) index[i] = int32_t(i);
    mesh->setArray(120, index.data(), index.size());
    ApiNode* scatter = make(5);
    scatter->connectTo(59, mesh);
    scatter->setArray(170, placements.data(), placements.size());
    // The scatter goes to the group's first input, so a second call to Place replaces the mesh of
    // the first one instead of adding to it.
    group_->connectToIx(0, scatter);
  }

  void Cube(std::vector<Matrix<float>> const& placements) {
    std::vector<Vec3<float>> v;
    // The low three bits of i choose the signs of x, y and z: corner 5, binary 101, is (0.5, -0.5,
    // 0.5).
    auto c = [](int i) { return Vec3<float>{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f}; };
    // A face lists its corners in order around it and is cut into triangles 0, 1, 2 and 0, 2, 3,
    // which makes 36 corners for the six faces.
    for (auto const& q : std::vector<std::vector<int>>{
             {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}})
      for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) v.push_back(c(k));
    Place(v, placements);
  }

  ApiNode* rt_ = nullptr;
  ApiNode* group_ = nullptr;
};

TEST_F(RendererReachScene, PlacementsThatCannotBeInvertedAreLeftOut) {
  Sun();
  // Scales of 0, 1e-30 and NaN drop out and the picture is still made from the other two, which
  // stand at x = 1 and x = -1.
  Cube({Scaled(0), Scaled(1e-30f), Scaled(1, kNaN), Scaled(1e-7f, 1, 1, {1, 0, 0}), Scaled(1, 1, 1, {-1, 0, 0})});
  ApiPicture picture;
  ASSERT_TRUE(vt::renderPictureNow(picture)) << vt::lastPictureError();
  EXPECT_EQ(2u, ApiRenderPicture::lastStats().placements) << "the 1e-7 slab and the cube";
}

TEST_F(RendererReachScene, CamerasItCannotTraceAreRefused) {
  Cube({gIdentityMatrixF});
  ApiPicture picture;
  // The first picture has to succeed, so that the refusals below come from the changed pins and
  // not from the scene.
  ASSERT_TRUE(vt::renderPictureNow(picture)) << vt::lastPictureError();
  camera()->setPinValue(133, Vec3<float>{kNaN, 0, 5});
  EXPECT_FALSE(vt::renderPictureNow(picture));
  EXPECT_EQ("the camera cannot be traced: its position (nan, 0, 5) is not finite", vt::lastPictureError());
  // picture held the result of the successful render, so a width of 0 shows that a refusal clears
  // it.
  EXPECT_EQ(0u, picture.width);
  camera()->setPinValue(133, Vec3<float>{0, 0, 5});
  // 1e30 cm are 1e28 m, far beyond the 1e18 m within which ray origins must lie.
  camera()->setPinValue(8, 1e30f);  // the aperture, in centimetres
  EXPECT_FALSE(vt::renderPictureNow(picture));
  EXPECT_NE(std::string::npos, vt::lastPictureError().find("its lens")) << vt::lastPictureError();
  // Both bad values are now undone, and the next picture succeeds: a refusal leaves no state
  // behind in the engine.
  camera()->setPinValue(8, 0.f);
  EXPECT_TRUE(vt::renderPictureNow(picture)) << vt::lastPictureError();
}

// A wall 1.5e18 m in front of an orthographic camera, farther than a ray
// may start from (its shadow rays are not traced) but within Embree's
// range: it is seen, and shaded as the same wall 20 m away.
TEST_F(RendererReachScene, FarHitsAreStillSeen) {
  Sun();
  Look({0, 0, 0}, {0, 0, -1});
  // Parallel rays make the wall look equally large at both distances. In a perspective view, 20 m
  // at 1.5e18 m would shrink to nothing.
  camera()->setPinValue(127, true);
  camera()->setPinValue(209, 2.f);
  ApiPicture near, far;
  Place({{-10, -10, -20}, {10, -10, -20}, {0, 10, -20}}, {gIdentityMatrixF});
  ASSERT_TRUE(vt::renderPictureNow(near)) << vt::lastPictureError();
  Place({{-10, -10, -1.5e18f}, {10, -10, -1.5e18f}, {0, 10, -1.5e18f}}, {gIdentityMatrixF});
  ASSERT_TRUE(vt::renderPictureNow(far)) << vt::lastPictureError();
  EXPECT_EQ(1u, ApiRenderPicture::lastStats().placements);
  EXPECT_EQ(vt::pixelAt(near, 0, 0), vt::pixelAt(far, 0, 0));
  EXPECT_EQ(vt::pixelAt(near, 47, 31), vt::pixelAt(far, 47, 31));
  // The comparisons of near with far would also hold if both pictures had missed the wall, so the
  // pixel must differ from the sky's colour too.
  EXPECT_NE(vt::pixelAt(far, 0, 0), (Vec4<int32_t>{186, 202, 243, 255})) << "not the sky";
}

}  // namespace
}  // namespace Vorlux
