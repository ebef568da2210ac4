// The integer weld key must make exactly the same coordinates equal as the
// text rule (std::to_string of the float). Checked over floats that sit on
// or next to six-decimal rounding boundaries, exact ties, signed zeros, tiny
// negatives, huge values (beyond 2^52 and beyond the 64-bit range of the
// scaled value), infinities, NaNs and random bit patterns: on the sample,
// key -> text and text -> key must both be functions, and coordinates
// without an integer key (NaNs) must print unlike any that have one.
#include "sketchup/weld_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Vorlux {
namespace {

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Adds f, its negation and a few neighbours on each side.
void AddAround(std::vector<float>& out, float f, int ulps = 3) {
  for (float s : {f, -f}) {
    float up = s, down = s;
    out.push_back(s);
    for (int i = 0; i < ulps; ++i) {
      up = std::nextafter(up, std::numeric_limits<float>::infinity());
      down = std::nextafter(down, -std::numeric_limits<float>::infinity());
      out.push_back(up);
      out.push_back(down);
    }
  }
}

std::vector<float> Samples() {
  std::vector<float> out;
  float const inf = std::numeric_limits<float>::infinity();
  for (float f : {0.0f,
                  -0.0f,
                  1e-7f,
                  -1e-7f,
                  4.9e-7f,
                  -4.9e-7f,
                  5e-7f,
                  -5e-7f,
                  5.000001e-7f,
                  -5.000001e-7f,
                  std::numeric_limits<float>::denorm_min(),
                  -std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max(),
                  inf,
                  -inf,
                  std::numeric_limits<float>::quiet_NaN(),
                  -std::numeric_limits<float>::quiet_NaN(),
                  0.0078125f,
                  -0.0078125f})
    AddAround(out, f, 1);
  // Exact ties: f * 10^6 ends in .5 exactly for the odd multiples of 1/128.
  for (int n = 1; n < 4096; n += 2) AddAround(out, static_cast<float>(n) / 128.0f, 2);
  for (int n = (1 << 23) - 4095; n < (1 << 24); n += 2 * 4093) AddAround(out, n / 128.0f, 2);
  // Floats nearest the rounding boundaries (k + 0.5) * 10^-6 at many scales.
  for (double scale : {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
    for (int k = 0; k < 400; ++k) AddAround(out, static_cast<float>((k + 0.5) * 1e-6 * scale));
  }
  // Where the scaled value passes 2^52 (no fraction left to round) and
  // 2^63 (beyond a 64-bit integer).
  AddAround(out, static_cast<float>(4503599627.370496), 8);
  AddAround(out, static_cast<float>(9223372036854.775808), 8);
  for (float f = 1e9f; f < 1e38f; f *= 3.7f) AddAround(out, f, 2);
  // NaNs with different payloads print alike.
  for (uint32_t payload : {1u, 2u, 0x3fffffu}) {
    out.push_back(FromBits(0x7fc00000u | payload));
    out.push_back(FromBits(0xffc00000u | payload));
  }
  // Random bit patterns over every exponent, and random metre-sized values.
  std::mt19937 rng(20261218);
  for (int i = 0; i < 200000; ++i) out.push_back(FromBits(static_cast<uint32_t>(rng())));
  std::uniform_real_distribution<float> metres(-100.0f, 100.0f);
  for (int i = 0; i < 200000; ++i) out.push_back(metres(rng));
  return out;
}

TEST(WeldKey, IntegerKeyEqualsTextRule) {
  std::map<uint64_t, std::string> text_of_key;
  std::map<std::string, uint64_t> key_of_text;
  std::set<std::string> texts_without_key;
  size_t keyed = 0;
  for (float f : Samples()) {
    const std::string text = std::to_string(f);
    uint64_t key = 0;
    if (!WeldKey::Coordinate(f, &key)) {
      EXPECT_TRUE(std::isnan(f)) << text << " has no integer key";
      texts_without_key.insert(text);
      continue;
    }
    ++keyed;
    auto k = text_of_key.emplace(key, text);
    EXPECT_EQ(k.first->second, text) << "one key, two texts, for " << f;
    auto t = key_of_text.emplace(text, key);
    EXPECT_EQ(t.first->second, key) << "one text, two keys: " << text;
  }
  for (std::string const& text : texts_without_key)
    EXPECT_EQ(key_of_text.count(text), 0u) << text << " prints like a keyed coordinate";
  EXPECT_GT(keyed, 100000u);
}

TEST(WeldKey, SignsTiesAndRangeEdges) {
  struct Case {
    float a, b;
    bool same;
  };
  const Case cases[] = {
      {0.0f, -0.0f, false},            // "-0.000000" is not "0.000000"
      {-1e-7f, -0.0f, true},           // both print "-0.000000"
      {-1e-7f, 0.0f, false},           //
      {1e-7f, 0.0f, true},             // both print "0.000000"
      {0.0078125f, 0.0078120f, true},  // tie 7812.5 rounds to even: 0.007812
      {0.0234375f, 0.023438f, true},   // tie 23437.5 rounds to even: 0.023438
      {1.0000001f, 1.0000002f, true},  // both 1.000000
      {1.0f, 1.000001f, false},        //
  };
  for (Case const& c : cases) {
    uint64_t ka = 0, kb = 0;
    ASSERT_TRUE(WeldKey::Coordinate(c.a, &ka));
    ASSERT_TRUE(WeldKey::Coordinate(c.b, &kb));
    EXPECT_EQ(std::to_string(c.a) == std::to_string(c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(ka == kb, c.same) << c.a << " vs " << c.b;
  }
  uint64_t key = 0;
  EXPECT_FALSE(WeldKey::Coordinate(std::numeric_limits<float>::quiet_NaN(), &key));
  uint64_t a = 0, b = 0;
  EXPECT_TRUE(WeldKey::Coordinate(std::numeric_limits<float>::infinity(), &a));
  EXPECT_TRUE(WeldKey::Coordinate(-std::numeric_limits<float>::infinity(), &b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(WeldKey::Coordinate(1e13f, &a));
  EXPECT_TRUE(WeldKey::Coordinate(std::nextafter(1e13f, 1e14f), &b));
  EXPECT_NE(a, b) << "neighbours beyond the 64-bit range print differently";
}

// A position's key is its three coordinates' keys, and it has one exactly
// when all three do, wherever the samples fall among x, y and z.
TEST(WeldKey, PositionKeyIsItsCoordinatesKeys) {
  const std::vector<float> samples = Samples();
  const size_t n = samples.size();
  for (size_t i = 0; i < n; ++i) {
    Vec3<float> const p{samples[i], samples[(i * 7 + 1) % n], samples[(i * 13 + 5) % n]};
    WeldKey::Position key{};
    uint64_t x = 0, y = 0, z = 0;
    bool const has = WeldKey::Coordinate(p.x, &x) & WeldKey::Coordinate(p.y, &y) & WeldKey::Coordinate(p.z, &z);
    ASSERT_EQ(WeldKey::OfPosition(p, &key), has) << p.x << " " << p.y << " " << p.z;
    if (!has) continue;
    ASSERT_EQ(key.x, x) << p.x;
    ASSERT_EQ(key.y, y) << p.y;
    ASSERT_EQ(key.z, z) << p.z;
  }
}

TEST(WeldKey, TextKeyConcatenatesThreeCoordinates) {
  EXPECT_EQ(WeldKey::Text({1.0f, 0.0f, -0.5f}), "1.0000000.000000-0.500000");
}

}  // namespace
}  // namespace Vorlux
