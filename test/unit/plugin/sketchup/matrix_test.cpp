// Float4x4 and the host-to-engine conversions: the exact single-precision
// constants, the axis map, and the placement matrix the engine receives.
#include "utils/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "utils/spaces.h"

namespace Vorlux {
namespace {

using V = Vec3<float>;

Float4x4 Translation(float x, float y, float z) {
  Float4x4 m;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

void ExpectNear(Float4x4 const& a, Float4x4 const& b, float eps = 1e-6f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], eps) << "element " << k;
}

TEST(Spaces, PointsNormalsAndTextureCoordinates) {
  struct Case {
    double x, y, z;
    V engine;
  };
  const Case points[] = {
      {39.3701, 0, 0, {1, 0, 0}},
      {0, 39.3701, 0, {0, 0, -1}},
      {0, 0, 39.3701, {0, 1, 0}},
  };
  for (Case const& c : points) EXPECT_EQ(Spaces::PointToEngine(c.x, c.y, c.z), c.engine);
  // Single precision throughout: the float factor, not 39.3700787.
  EXPECT_EQ(Spaces::PointToEngine(1, 0, 0).x, 1.0f / 39.3701f);
  EXPECT_EQ(Spaces::PointToEngine(0.1, 0, 0).x, static_cast<float>(0.1) / 39.3701f);
  // A length (a parallel view's height) scales exactly as a coordinate does.
  EXPECT_EQ(Spaces::LengthToEngine(39.3701), 1.0f);
  EXPECT_EQ(Spaces::LengthToEngine(0.1), Spaces::PointToEngine(0.1, 0, 0).x);
  EXPECT_EQ(Spaces::NormalToEngine(1, 2, 3), (V{1, 3, -2}));
  EXPECT_EQ(Spaces::UvwToEngine(2, 4, 2), (V{1, 2, 1}));
  const V at_infinity = Spaces::UvwToEngine(1, 1, 0);
  EXPECT_TRUE(std::isinf(at_infinity.x));
}

// The exact bits a user's coordinates get: narrowed to float, then divided by
// the float 39.3701. Dividing in double (second column) or by the exact
// 39.3700787 (third) lands one or more float steps away for these inputs.
TEST(Spaces, PointConversionIsSinglePrecisionWithTheFloatFactor) {
  struct Case {
    double inches;
    float metres, via_double, exact_factor;
  };
  const Case cases[] = {
      {0.1, 0x1.4cec38p-9f, 0x1.4cec36p-9f, 0x1.4cec42p-9f},
      {12.3, 0x1.3feafep-2f, 0x1.3feafcp-2f, 0x1.3feb08p-2f},
      {0.3, 0x1.f36254p-8f, 0x1.f36252p-8f, 0x1.f36262p-8f},
  };
  for (Case const& c : cases) {
    const V x = Spaces::PointToEngine(c.inches, 0, 0);
    const V y = Spaces::PointToEngine(0, c.inches, 0);
    const V z = Spaces::PointToEngine(0, 0, c.inches);
    EXPECT_EQ(x.x, c.metres) << c.inches;
    EXPECT_EQ(z.y, c.metres) << c.inches;
    EXPECT_EQ(y.z, -c.metres) << c.inches;
    EXPECT_NE(c.metres, c.via_double);
    EXPECT_NE(c.metres, c.exact_factor);
  }
}

TEST(Float4x4, DefaultIsIdentityAndProductAppliesLeftFirst) {
  EXPECT_TRUE(Float4x4().IsIdentity());
  // Row vectors: translate then scale doubles the translation.
  Float4x4 scale;
  scale.Scale(2);
  const Float4x4 product = Translation(1, 2, 3) * scale;
  EXPECT_EQ(product[12], 2);
  EXPECT_EQ(product[13], 4);
  EXPECT_EQ(product[14], 6);
}

// The product rounds exactly as the plain loop does (every sum from 0, in k
// order): placements are compared bit for bit between applications.
TEST(Float4x4, ProductIsBitIdenticalToThePlainLoop) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1e4f, 1e4f);
  float const specials[] = {0.0f, -0.0f, 1e-38f, -1e-45f, 3e38f, std::numeric_limits<float>::infinity()};
  for (int trial = 0; trial < 2000; ++trial) {
    std::array<float, 16> a{}, b{};
    for (size_t k = 0; k < 16; ++k) {
      a[k] = trial % 3 == 0 ? specials[rng() % 6] * (rng() % 2 ? 1.0f : -1.0f) : value(rng);
      b[k] = trial % 5 == 0 ? specials[rng() % 6] : value(rng);
    }
    std::array<float, 16> plain{};
    for (size_t r = 0; r < 4; ++r)
      for (size_t c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
        plain[4 * r + c] = sum;
      }
    const Float4x4 product = Float4x4(a) * Float4x4(b);
    for (size_t k = 0; k < 16; ++k) {
      if (std::isnan(plain[k])) {
        EXPECT_TRUE(std::isnan(product[static_cast<int>(k)])) << "trial " << trial << ", element " << k;
        continue;
      }
      EXPECT_EQ(0, std::memcmp(&plain[k], product.Data() + k, sizeof(float))) << "trial " << trial << ", element " << k;
    }
  }
}

TEST(Float4x4, SwapYZ) {
  Float4x4 identity;
  EXPECT_EQ(identity.SwapYZ(), Float4x4());
  Float4x4 t = Translation(1, 2, 3);
  t.SwapYZ();
  ExpectNear(t, Translation(1, 3, -2));
  // A host rotation about Z (up) becomes one about engine Y.
  Float4x4 host, engine;
  host.RotateZ(30);
  engine.RotateY(30);
  host.SwapYZ();
  ExpectNear(host, engine);
}

TEST(Float4x4, InchesToMetersTouchesOnlyTheTranslation) {
  Float4x4 m;
  m.Rotate(40, 0, 0, 1).Scale(3);
  Float4x4 expected = m;
  m[12] = 39.3701f;
  m[13] = -78.7402f;
  m[14] = 0;
  m.InchesToMeters();
  expected[12] = 1;
  expected[13] = -78.7402f / 39.3701f;
  expected[14] = 0;
  EXPECT_EQ(m, expected);
  m.MetersToInches();
  EXPECT_NEAR(m[12], 39.3701f, 1e-5f);
}

TEST(Float4x4, Invert) {
  Float4x4 singular;
  singular.Scale(0.01f, 0.01f, 0.05f);  // determinant 0.000005
  EXPECT_TRUE(singular.Invert().IsIdentity());
  Float4x4 twice;
  twice.Scale(2);
  twice.Invert();
  Float4x4 half;
  half.Scale(0.5f);
  EXPECT_EQ(twice, half);
  Float4x4 m;
  m.Rotate(33, 1, 2, 3).Translate(4, 5, 6);
  Float4x4 inverse = m;
  inverse.Invert();
  ExpectNear(m * inverse, Float4x4(), 1e-5f);
  EXPECT_NEAR(Float4x4().GetDeterminant(), 1.0f, 0);
}

TEST(Float4x4, RotateAboutEachAxisEqualsItsOwnRotation) {
  struct Case {
    char const* what;
    float x, y, z;
    Float4x4& (Float4x4::*own)(float);
  };
  const Case cases[] = {
      {"x", 1, 0, 0, &Float4x4::RotateX},
      {"y", 0, 1, 0, &Float4x4::RotateY},
      {"z", 0, 0, 1, &Float4x4::RotateZ},
  };
  for (Case const& c : cases) {
    for (float angle : {25.0f, 90.0f, -130.0f}) {
      Float4x4 a, b;
      a.Translate(1, -2, 3).Rotate(angle, c.x, c.y, c.z);
      (b.Translate(1, -2, 3).*c.own)(angle);
      SCOPED_TRACE(std::string(c.what) + " by " + std::to_string(angle));
      ExpectNear(a, b);
    }
  }
}

TEST(Spaces, EnginePlacement) {
  EXPECT_EQ(Spaces::PlacementToEngine(Float4x4()), gIdentityMatrixF);
  Matrix<float> moved = gIdentityMatrixF;
  moved[0][3] = 1;
  moved[1][3] = 3;
  moved[2][3] = -2;
  EXPECT_EQ(Spaces::PlacementToEngine(Translation(1, 2, 3)), moved);
  // Placement of M applied to an engine point equals the point converted,
  // transformed in host space and converted back: P * M^T * P^-1.
  Float4x4 m;
  m.Rotate(70, 0.3f, 0.5f, 0.8f).Scale(1.5f, 0.5f, 2).Translate(1, -2, 3);
  Matrix<float> const p = Spaces::PlacementToEngine(m);
  float const hx = 0.25f, hy = -1.5f, hz = 2;  // host point
  float const h[3] = {hx * m[0] + hy * m[4] + hz * m[8] + m[12], hx * m[1] + hy * m[5] + hz * m[9] + m[13],
                      hx * m[2] + hy * m[6] + hz * m[10] + m[14]};
  const V e{hx, hz, -hy};
  const V out{p[0][0] * e.x + p[0][1] * e.y + p[0][2] * e.z + p[0][3],
              p[1][0] * e.x + p[1][1] * e.y + p[1][2] * e.z + p[1][3],
              p[2][0] * e.x + p[2][1] * e.y + p[2][2] * e.z + p[2][3]};
  EXPECT_NEAR(out.x, h[0], 1e-5f);
  EXPECT_NEAR(out.y, h[2], 1e-5f);
  EXPECT_NEAR(out.z, -h[1], 1e-5f);
}

// [h 1] * m for a host point, written out: the host's own reading of a
// transform, independent of every conversion under test.
V HostApply(V const& h, Float4x4 const& m) {
  return {h.x * m[0] + h.y * m[4] + h.z * m[8] + m[12], h.x * m[1] + h.y * m[5] + h.z * m[9] + m[13],
          h.x * m[2] + h.y * m[6] + h.z * m[10] + m[14]};
}

V HostToEngineAxes(V const& h) { return {h.x, h.z, -h.y}; }

V EngineApply(Matrix<float> const& p, V const& e) {
  return {p[0][0] * e.x + p[0][1] * e.y + p[0][2] * e.z + p[0][3],
          p[1][0] * e.x + p[1][1] * e.y + p[1][2] * e.z + p[1][3],
          p[2][0] * e.x + p[2][1] * e.y + p[2][2] * e.z + p[2][3]};
}

// Every conversion of a transform must place a point where the host places
// it: the engine placement of an instance, and an edit transform (SwapYZ,
// then the row-vector product) applied to engine-space vertices. Translations
// alone would let any wrong rotation element through, so the transforms turn
// and mirror about each host axis, and the points lie off every axis.
TEST(Spaces, TransformsPlacePointsAsTheHostDoesUnderRotationsAndMirrors) {
  struct Case {
    char const* what;
    Float4x4 m;
  };
  auto rotated = [](Float4x4& (Float4x4::*rotate)(float), float angle) {
    Float4x4 m;
    (m.*rotate)(angle);
    return m.Translate(0.5f, -0.25f, 2);
  };
  auto mirrored = [](float x, float y, float z) {
    Float4x4 m;
    return m.Scale(x, y, z).Translate(-1, 0.75f, 0.5f);
  };
  Float4x4 general;
  general.Rotate(70, 0.3f, 0.5f, 0.8f).Scale(1.5f, 0.5f, 2).Translate(1, -2, 3);
  Float4x4 turned_mirror;
  turned_mirror.Scale(1, -1, 1).RotateX(35).RotateZ(-60);
  const Case cases[] = {
      {"about host X", rotated(&Float4x4::RotateX, 30)},
      {"about host Y", rotated(&Float4x4::RotateY, 40)},
      {"about host Z", rotated(&Float4x4::RotateZ, 50)},
      {"half turn about host X", rotated(&Float4x4::RotateX, 180)},
      {"quarter turn about host Y", rotated(&Float4x4::RotateY, -90)},
      {"mirror in X", mirrored(-1, 1, 1)},
      {"mirror in Y", mirrored(1, -1, 1)},
      {"mirror in Z", mirrored(1, 1, -1)},
      {"mirror in Y, turned about X and Z", turned_mirror},
      {"any axis, scaled", general},
  };
  const V points[] = {{0.25f, -1.5f, 2}, {-3, 0.5f, -0.75f}, {1, 2, 3}};
  for (Case const& c : cases) {
    Matrix<float> const placement = Spaces::PlacementToEngine(c.m);
    Float4x4 edit = c.m;
    edit.SwapYZ();
    for (V const& h : points) {
      const V expected = HostToEngineAxes(HostApply(h, c.m));
      const V engine = HostToEngineAxes(h);
      SCOPED_TRACE(std::string(c.what) + " at (" + std::to_string(h.x) + ", " + std::to_string(h.y) + ", " +
                   std::to_string(h.z) + ")");
      const V placed = EngineApply(placement, engine);
      const V moved = Spaces::TransformPoint(engine, edit);
      EXPECT_NEAR(placed.x, expected.x, 1e-5f);
      EXPECT_NEAR(placed.y, expected.y, 1e-5f);
      EXPECT_NEAR(placed.z, expected.z, 1e-5f);
      EXPECT_NEAR(moved.x, expected.x, 1e-5f);
      EXPECT_NEAR(moved.y, expected.y, 1e-5f);
      EXPECT_NEAR(moved.z, expected.z, 1e-5f);
    }
  }
}

TEST(Spaces, TransformFromHostAndEditTransformOfPoints) {
  float const host[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 39.3701f, 1};
  Float4x4 m = Spaces::TransformFromHost(host);
  EXPECT_EQ(m, Translation(0, 0, 1));
  // 1 m along host Z moves an engine point 1 m along engine Y.
  m.SwapYZ();
  EXPECT_EQ(Spaces::TransformPoint({1, 2, 3}, m), (V{1, 3, 3}));
}

}  // namespace
}  // namespace Vorlux
