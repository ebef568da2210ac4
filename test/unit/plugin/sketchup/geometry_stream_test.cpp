// The stream's weld and index resolution: the cases the front end relies on,
// out-of-range corner numbers, and an equivalence run against a literal
// implementation of the text-key rule over random streams whose positions sit
// on six-decimal rounding boundaries.
#include "sketchup/stream_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/spaces.h"

namespace Vorlux {
namespace {

using V = Vec3<float>;

// One corner: add_vertex then add_normal, as the front end pairs them.
void Corner(StreamBuilder& s, V p, V n, int surface) {
  s.AddVertex(p);
  s.AddNormal(n, surface);
}

TEST(StreamWeld, PositionsThatPrintAlikeShareOneVertex) {
  struct Case {
    char const* what;
    float a, b;
    bool shared;
  };
  const Case cases[] = {
      {"same six decimals", 1.0000001f, 1.0000002f, true},
      {"negative zero against zero", -0.0000001f, 0.0f, false},
      {"tiny negative against negative zero", -0.0000001f, -0.0f, true},
      {"one millionth apart", 1.0f, 1.000001f, false},
  };
  for (Case const& c : cases) {
    StreamBuilder s;
    s.AddVertex({c.a, 2.0f, 3.0f});
    s.AddVertex({c.b, 2.0f, 3.0f});
    s.AddVertexIndex(1);
    s.AddVertexIndex(2);
    GeometryStream const& r = s.Record();
    EXPECT_EQ(r.mesh_vertices.size(), c.shared ? 1u : 2u) << c.what;
    EXPECT_EQ(r.vertex_indices[0] == r.vertex_indices[1], c.shared) << c.what;
    EXPECT_EQ(r.mesh_vertices[0].x, c.a) << c.what << ": the first position is kept";
  }
}

TEST(StreamWeld, NormalsPerVertexAndSurface) {
  const V p{0.5f, 0.25f, -1.0f};
  // Host normals (0,0,1), (0,0,1), (1,0,0) at one point and surface.
  StreamBuilder s;
  Corner(s, p, Spaces::NormalToEngine(0, 0, 1), 7);
  Corner(s, p, Spaces::NormalToEngine(0, 0, 1), 7);
  Corner(s, p, Spaces::NormalToEngine(1, 0, 0), 7);
  for (uint32_t k = 1; k <= 3; ++k) s.AddNormalIndex(k);
  EXPECT_EQ(s.Record().normals.size(), 2u);
  EXPECT_EQ(s.SurfaceIds(), (std::vector<int32_t>{7, 7, 100007}));
  EXPECT_EQ(s.Record().normal_indices, (std::vector<int32_t>{0, 0, 1}));

  // Opposite normals are not a crease: they share the first.
  StreamBuilder o;
  Corner(o, p, {0, 1, 0}, 3);
  Corner(o, p, {0, -1, 0}, 3);
  o.AddNormalIndex(1);
  o.AddNormalIndex(2);
  EXPECT_EQ(o.Record().normals.size(), 1u);
  EXPECT_EQ(o.Record().normal_indices, (std::vector<int32_t>{0, 0}));

  // Another surface at the same point gets its own normal.
  StreamBuilder d;
  Corner(d, p, {0, 1, 0}, 1);
  Corner(d, p, {0, 1, 0}, 2);
  EXPECT_EQ(d.Record().normals.size(), 2u);
}

TEST(StreamWeld, LaterCreaseReplacesTheEarlierOneAtIndexTime) {
  // The crease key is re-filed by every perpendicular arrival, and index
  // calls look the key up when they are made.
  const V p{1, 1, 1};
  StreamBuilder s;
  Corner(s, p, {0, 0, 1}, 5);
  Corner(s, p, {1, 0, 0}, 5);  // crease: normal 1 under 100005
  Corner(s, p, {0, 1, 0}, 5);  // crease again: 100005 now means normal 2
  for (uint32_t k = 1; k <= 3; ++k) s.AddNormalIndex(k);
  EXPECT_EQ(s.Record().normal_indices, (std::vector<int32_t>{0, 2, 2}));
}

// Two normals at one vertex and surface, and whether the second starts a
// crease: the test is on the dot product of the normals as sent (they are
// not normalised yet), against 0.01 with the bound included, on either sign.
TEST(StreamWeld, CreaseThresholdOnBothSidesOfTheBound) {
  auto along = [](V const& u, V const& w, float d) {
    // d * u + sqrt(1 - d^2) * w for perpendicular unit u and w
    float const r = std::sqrt(1.0f - d * d);
    return V{d * u.x + r * w.x, d * u.y + r * w.y, d * u.z + r * w.z};
  };
  const V tilted{0.6f, 0.0f, 0.8f}, across{-0.8f, 0.0f, 0.6f};
  struct Case {
    char const* what;
    V first, second;
    bool crease;
  };
  const Case cases[] = {
      {"perpendicular", {1, 0, 0}, {0, 1, 0}, true},
      {"0.0099", {1, 0, 0}, {0.0099f, 1, 0}, true},
      {"exactly 0.01", {1, 0, 0}, {0.01f, 1, 0}, true},
      {"0.0101", {1, 0, 0}, {0.0101f, 1, 0}, false},
      {"0.05", {1, 0, 0}, {0.05f, 1, 0}, false},
      {"0.099", {0, 0, 1}, {0, 1, 0.099f}, false},
      {"-0.0099", {0, 1, 0}, {1, -0.0099f, 0}, true},
      {"-0.0101", {0, 1, 0}, {1, -0.0101f, 0}, false},
      {"-0.05", {0, 0, -1}, {0, 1, 0.05f}, false},
      {"off the axes, 0.005", tilted, along(tilted, across, 0.005f), true},
      {"off the axes, -0.005", tilted, along(tilted, across, -0.005f), true},
      {"off the axes, 0.02", tilted, along(tilted, across, 0.02f), false},
      {"off the axes, -0.02", tilted, along(tilted, across, -0.02f), false},
      // Lengths count: 2 * 0.004 is within the bound, 2 * 0.006 is not,
      // though the unit normals' cosines (0.004, 0.006) both are.
      {"long normal, dot 0.008", {2, 0, 0}, {0.004f, 1, 0}, true},
      {"long normal, dot 0.012", {2, 0, 0}, {0.006f, 1, 0}, false},
      {"short normals, dot 0.0096", {0, 0.1f, 0}, {0, 0.096f, 0.5f}, true},
      {"short normals, dot 0.0104", {0, 0.1f, 0}, {0, 0.104f, 0.5f}, false},
  };
  for (Case const& c : cases) {
    StreamBuilder s;
    Corner(s, {1, 2, 3}, c.first, 3);
    Corner(s, {1, 2, 3}, c.second, 3);
    s.AddNormalIndex(1);
    s.AddNormalIndex(2);
    EXPECT_EQ(s.Record().normals.size(), c.crease ? 2u : 1u) << c.what;
    EXPECT_EQ(s.SurfaceIds(), (std::vector<int32_t>{3, c.crease ? 100003 : 3})) << c.what;
    EXPECT_EQ(s.Record().normal_indices, (std::vector<int32_t>{0, c.crease ? 1 : 0})) << c.what;
  }
}

TEST(StreamWeld, CreaseOffsetWrapsInsteadOfOverflowing) {
  StreamBuilder s;
  Corner(s, {0, 0, 0}, {0, 0, 1}, INT32_MAX);
  Corner(s, {0, 0, 0}, {1, 0, 0}, INT32_MAX);
  EXPECT_EQ(s.SurfaceIds()[1], static_cast<int32_t>(INT32_MIN + 99999));
}

TEST(StreamWeld, TextureCoordinates) {
  StreamBuilder s;
  s.AddUvw(Spaces::UvwToEngine(2, 4, 2));
  s.AddUvwIndex(1);
  ASSERT_EQ(s.Record().uvws.size(), 1u);
  EXPECT_EQ(s.Record().uvws[0], (V{1, 2, 1}));
  EXPECT_EQ(s.Record().uvw_indices, std::vector<int32_t>{0});
}

TEST(StreamWeld, OutOfRangeNumbersThrowAndStoreNothing) {
  StreamBuilder s;
  Corner(s, {0, 0, 0}, {0, 0, 1}, 1);
  Corner(s, {1, 0, 0}, {0, 0, 1}, 1);
  s.AddVertex({2, 0, 0});  // a third corner without its normal yet
  s.AddUvw({0, 0, 1});
  struct Case {
    char const* what;
    void (*call)(StreamBuilder&);
  };
  const Case cases[] = {
      {"vertex 0", [](StreamBuilder& b) { b.AddVertexIndex(0); }},
      {"vertex past the corners", [](StreamBuilder& b) { b.AddVertexIndex(4); }},
      {"vertex far out", [](StreamBuilder& b) { b.AddVertexIndex(UINT32_MAX); }},
      {"normal 0", [](StreamBuilder& b) { b.AddNormalIndex(0); }},
      {"normal of a corner without normal", [](StreamBuilder& b) { b.AddNormalIndex(3); }},
      {"uvw 0", [](StreamBuilder& b) { b.AddUvwIndex(0); }},
      {"uvw negative", [](StreamBuilder& b) { b.AddUvwIndex(INT32_MIN); }},
      {"uvw past the calls", [](StreamBuilder& b) { b.AddUvwIndex(2); }},
  };
  for (Case const& c : cases) {
    EXPECT_THROW(c.call(s), std::out_of_range) << c.what;
  }
  EXPECT_TRUE(s.Record().vertex_indices.empty());
  EXPECT_TRUE(s.Record().normal_indices.empty());
  EXPECT_TRUE(s.Record().uvw_indices.empty());
  s.AddVertexIndex(3);
  s.AddNormalIndex(2);
  s.AddUvwIndex(1);
  EXPECT_EQ(s.Record().vertex_indices, std::vector<int32_t>{2});
}

TEST(StreamWeld, ClearEmptiesAllButNameAndLastVertex) {
  StreamBuilder s;
  s.Record().name = "mesh";
  Corner(s, {1, 2, 3}, {0, 0, 1}, 1);
  s.AddUvw({0, 0, 1});
  s.AddVertexIndex(1);
  s.AddNormalIndex(1);
  s.AddUvwIndex(1);
  s.AddFace({1, 2, 0, 1});
  s.Clear();
  GeometryStream const& r = s.Record();
  EXPECT_TRUE(r.faces.empty() && r.normals.empty() && r.uvws.empty() && r.mesh_vertices.empty() &&
              r.normal_indices.empty() && r.uvw_indices.empty() && r.vertex_indices.empty());
  EXPECT_EQ(s.CornerCount(), 0u);
  EXPECT_TRUE(s.SurfaceIds().empty());
  EXPECT_EQ(r.name, "mesh");
  EXPECT_EQ(s.LastVertex(), (V{1, 2, 3}));
  EXPECT_THROW(s.AddVertexIndex(1), std::out_of_range);

  // A normal before the first vertex of the new stream is filed under the
  // old last vertex; that vertex arriving again finds it.
  s.AddNormal({0, 0, 1}, 1);
  s.AddVertex({1, 2, 3});
  s.AddNormal({0, 0, 1}, 1);
  // Read through Record(): the calls are welded in batches, before the
  // record is handed out.
  EXPECT_EQ(s.Record().normals.size(), 1u);
  EXPECT_EQ(s.Record().mesh_vertices.size(), 1u);
}

TEST(StreamWeld, LargeThenSmallStreamsWeldAlike) {
  // A large stream grows the tables; the next, small one shrinks them at its
  // clear. Both must weld exactly as a fresh builder does.
  StreamBuilder s;
  for (int round = 0; round < 3; ++round) {
    int const distinct = round == 0 ? 20000 : 10;
    for (int i = 0; i < 2 * distinct; ++i) {
      Corner(s, {static_cast<float>(i % distinct), 0.5f, -0.25f}, {0, 0, 1}, i % 3);
    }
    EXPECT_EQ(s.Record().mesh_vertices.size(), static_cast<size_t>(distinct));
    // Corners i and i + distinct share a position but not a surface.
    EXPECT_EQ(s.Record().normals.size(), static_cast<size_t>(2 * distinct)) << "round " << round;
    s.AddNormalIndex(static_cast<uint32_t>(2 * distinct));
    s.Clear();
  }
}

// The rule as the text describes it: keys are printed coordinates.
class TextRuleStream {
 public:
  static std::string Key(const V& p) { return std::to_string(p.x) + std::to_string(p.y) + std::to_string(p.z); }
  void AddVertex(const V& p) {
    vertices.push_back(p);
    last = p;
    if (!vertices_map.count(Key(p))) {
      vertices_map[Key(p)] = static_cast<int>(mesh_vertices.size());
      mesh_vertices.push_back(p);
    }
  }
  void AddNormal(const V& n, int surface) {
    std::string key = Key(last) + std::to_string(surface);
    auto it = normals_map.find(key);
    if (it == normals_map.end()) {
      normals_map[key] = static_cast<int>(normals.size());
      normals.push_back(n);
      surface_ids.push_back(surface);
      return;
    }
    const V& e = normals[static_cast<size_t>(it->second)];
    float const d = e.x * n.x + e.y * n.y + e.z * n.z;
    if (std::fabs(d) <= 0.01f) {
      surface += 100000;
      normals_map[Key(last) + std::to_string(surface)] = static_cast<int>(normals.size());
      normals.push_back(n);
    }
    surface_ids.push_back(surface);
  }
  void AddVertexIndex(size_t k) { vertex_indices.push_back(vertices_map[Key(vertices[k - 1])]); }
  void AddNormalIndex(size_t k) {
    normal_indices.push_back(normals_map[Key(vertices[k - 1]) + std::to_string(surface_ids[k - 1])]);
  }

  std::vector<V> vertices, mesh_vertices, normals;
  std::vector<int> surface_ids, vertex_indices, normal_indices;
  std::map<std::string, int> vertices_map, normals_map;
  V last{0, 0, 0};
};

TEST(StreamWeld, MatchesTheTextRuleOnRandomStreams) {
  std::mt19937 rng(5);
  // Clusters of coordinates that print alike or almost alike: signed zeros
  // and tiny values, and floats on and next to the boundaries
  // (k + 0.5) * 1e-6, exact ties included.
  std::vector<std::vector<float>> clusters = {{0.0f, -0.0f, -1e-7f, 1e-7f, -4.9e-7f},
                                              {0.0078125f, 0.007812f, 0.007813f}};
  for (int k = 0; k < 40; ++k) {
    float const b = static_cast<float>((k + 0.5) * 1e-6 + (k % 7) * 0.25);
    clusters.push_back({b, std::nextafter(b, 1.0f), std::nextafter(b, -1.0f)});
    clusters.push_back({-b, std::nextafter(-b, 1.0f), std::nextafter(-b, -1.0f)});
  }
  const V directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}, {0.005f, 0, 1}};
  std::uniform_int_distribution<int> dir(0, 5), surf(0, 3);
  for (int round = 0; round < 20; ++round) {
    StreamBuilder s;
    TextRuleStream t;
    // Few clusters per round, so that near twins abound; a pool of positions
    // reused about four times each.
    std::vector<std::vector<float> const*> chosen;
    std::uniform_int_distribution<size_t> pick_cluster(0, clusters.size() - 1);
    for (int i = 0; i < 4; ++i) chosen.push_back(&clusters[pick_cluster(rng)]);
    chosen.push_back(&clusters[0]);
    auto coordinate = [&] {
      const std::vector<float>& c = *chosen[std::uniform_int_distribution<size_t>(0, chosen.size() - 1)(rng)];
      return c[std::uniform_int_distribution<size_t>(0, c.size() - 1)(rng)];
    };
    std::vector<V> pool;
    for (int i = 0; i < 300; ++i) pool.push_back({coordinate(), coordinate(), coordinate()});
    std::uniform_int_distribution<size_t> from_pool(0, pool.size() - 1);
    const size_t corners = 1200;
    for (size_t c = 0; c < corners; ++c) {
      const V p = pool[from_pool(rng)];
      const V n = directions[dir(rng)];
      int const surface = surf(rng);
      s.AddVertex(p);
      t.AddVertex(p);
      s.AddNormal(n, surface);
      t.AddNormal(n, surface);
    }
    std::uniform_int_distribution<uint32_t> corner(1, corners);
    for (size_t i = 0; i < 3 * corners; ++i) {
      const uint32_t k = corner(rng);
      s.AddVertexIndex(k);
      t.AddVertexIndex(k);
      s.AddNormalIndex(k);
      t.AddNormalIndex(k);
    }
    GeometryStream const& r = s.Record();
    ASSERT_EQ(r.mesh_vertices.size(), t.mesh_vertices.size());
    for (size_t i = 0; i < r.mesh_vertices.size(); ++i) {
      // Bit-exact: the same first-arriving position is kept.
      EXPECT_EQ(std::to_string(r.mesh_vertices[i].x), std::to_string(t.mesh_vertices[i].x));
      EXPECT_EQ(std::signbit(r.mesh_vertices[i].x), std::signbit(t.mesh_vertices[i].x));
    }
    ASSERT_EQ(r.normals.size(), t.normals.size());
    EXPECT_EQ(s.SurfaceIds(), t.surface_ids);
    EXPECT_EQ(r.vertex_indices, t.vertex_indices);
    EXPECT_EQ(r.normal_indices, t.normal_indices);
  }
}

// Surface ids the front end sends at and past the crease offset share the
// id space of the creases: a crease of surface s is filed exactly where
// surface s + 100000 is, replacing it, and creases of such surfaces go
// another 100000 further. Several surfaces at one vertex, so that some are
// filed beyond the first two.
TEST(StreamWeld, SurfaceIdsAtAndPastTheCreaseOffsetMatchTheTextRule) {
  const V up{0, 1, 0}, east{1, 0, 0}, south{0, 0, 1}, slant{0.6f, 0.8f, 0};
  struct Step {
    int surface;
    V normal;
  };
  struct Case {
    char const* what;
    std::vector<Step> steps;
    std::vector<int32_t> surfaces;
  };
  const Case cases[] = {
      {"surface 100000, then a crease of surface 0 replaces it",
       {{0, up}, {100000, up}, {0, east}},
       {0, 100000, 100000}},
      {"a crease of surface 100000", {{100000, up}, {100000, east}}, {100000, 200000}},
      {"just below and past the offset",
       {{99999, up}, {99999, east}, {100001, up}, {100001, south}},
       {99999, 199999, 100001, 200001}},
      {"a crease of a crease", {{99999, up}, {99999, east}, {199999, south}}, {99999, 199999, 299999}},
      {"the crease's own surface sent again",
       {{7, up}, {7, east}, {100007, east}, {100007, up}},
       {7, 100007, 100007, 200007}},
      {"beyond the first two surfaces",
       {{1, up}, {2, up}, {100001, slant}, {3, up}, {1, east}, {100001, up}, {200001, up}},
       {1, 2, 100001, 3, 100001, 200001, 200001}},
      {"the largest surfaces",
       {{INT32_MAX - 100000, up}, {INT32_MAX - 100000, east}, {INT32_MAX, east}},
       {INT32_MAX - 100000, INT32_MAX, INT32_MAX}},
  };
  for (Case const& c : cases) {
    StreamBuilder s;
    TextRuleStream t;
    const V p{0.5f, -0.25f, 2};
    for (Step const& step : c.steps) {
      Corner(s, p, step.normal, step.surface);
      t.AddVertex(p);
      t.AddNormal(step.normal, step.surface);
    }
    for (size_t k = 1; k <= c.steps.size(); ++k) {
      s.AddNormalIndex(static_cast<uint32_t>(k));
      t.AddNormalIndex(k);
    }
    EXPECT_EQ(s.SurfaceIds(), c.surfaces) << c.what;
    EXPECT_EQ(t.surface_ids, c.surfaces) << c.what << " (the rule itself)";
    EXPECT_EQ(s.Record().normals.size(), t.normals.size()) << c.what;
    EXPECT_EQ(s.Record().normal_indices, t.normal_indices) << c.what;
  }
}

// The weld runs in batches of calls: unpaired calls (a normal first, two
// vertices in a row), index calls between the calls of a batch, and clears
// that carry the last vertex into the next stream must weld exactly as the
// calls did one by one.
TEST(StreamWeld, UnpairedCallsAcrossBatchesAndClearsMatchTheTextRule) {
  std::mt19937 rng(17);
  const V directions[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}};
  std::uniform_int_distribution<int> op(0, 99), small(0, 3);
  for (int round = 0; round < 30; ++round) {
    StreamBuilder s;
    TextRuleStream t;
    std::vector<V> pool;
    for (int i = 0; i < 40; ++i) pool.push_back({small(rng) * 0.5f, small(rng) * 1e-7f, static_cast<float>(i % 5)});
    std::uniform_int_distribution<size_t> from_pool(0, pool.size() - 1);
    auto compare = [&](char const* when) {
      const GeometryStream& r = s.Record();
      ASSERT_EQ(r.mesh_vertices.size(), t.mesh_vertices.size()) << when;
      ASSERT_EQ(r.normals.size(), t.normals.size()) << when;
      EXPECT_EQ(s.SurfaceIds(), t.surface_ids) << when;
      EXPECT_EQ(r.vertex_indices, t.vertex_indices) << when;
      EXPECT_EQ(r.normal_indices, t.normal_indices) << when;
    };
    for (int step = 0; step < 600; ++step) {
      int const o = op(rng);
      if (o < 40) {
        const V p = pool[from_pool(rng)];
        s.AddVertex(p);
        t.AddVertex(p);
      } else if (o < 80) {
        const V n = directions[small(rng)];
        int const surface = small(rng);
        s.AddNormal(n, surface);
        t.AddNormal(n, surface);
      } else if (o < 90 && !t.vertices.empty()) {
        const uint32_t k = std::uniform_int_distribution<uint32_t>(1, static_cast<uint32_t>(t.vertices.size()))(rng);
        s.AddVertexIndex(k);
        t.AddVertexIndex(k);
        // A normal number only where the rule finds a normal: a missing
        // key is the one place the two may differ by design.
        if (k <= t.surface_ids.size() &&
            t.normals_map.count(TextRuleStream::Key(t.vertices[k - 1]) + std::to_string(t.surface_ids[k - 1]))) {
          s.AddNormalIndex(k);
          t.AddNormalIndex(k);
        }
      } else if (o < 93) {
        compare("before a clear");
        s.Clear();
        const V last = t.last;
        t = TextRuleStream();
        t.last = last;
        EXPECT_EQ(s.LastVertex(), last);
      }
    }
    compare("at the end");
  }
}

// Text keys (NaN coordinates) take key ids but no slots; ids must still
// fit below the table's capacity as both kinds grow it.
TEST(StreamWeld, ManyTextKeysAmongIntegerKeysGrowTheTableAlike) {
  StreamBuilder s;
  TextRuleStream t;
  for (int i = 0; i < 6000; ++i) {
    float const y = static_cast<float>(i % 2500) * 0.25f;
    const V p = i % 3 == 0 ? V{NAN, y, 1.0f} : V{y, 2.0f, static_cast<float>(i % 7)};
    s.AddVertex(p);
    t.AddVertex(p);
    s.AddNormal({0, 0, 1}, i % 2);
    t.AddNormal({0, 0, 1}, i % 2);
  }
  for (uint32_t k = 1; k <= 6000; k += 7) {
    s.AddVertexIndex(k);
    t.AddVertexIndex(k);
    s.AddNormalIndex(k);
    t.AddNormalIndex(k);
  }
  GeometryStream const& r = s.Record();
  EXPECT_EQ(r.mesh_vertices.size(), t.mesh_vertices.size());
  EXPECT_EQ(r.normals.size(), t.normals.size());
  EXPECT_EQ(r.vertex_indices, t.vertex_indices);
  EXPECT_EQ(r.normal_indices, t.normal_indices);
}

TEST(StreamWeld, NonFiniteAndHugePositionsWeldByText) {
  float const inf = INFINITY, nan = NAN;
  StreamBuilder s;
  s.AddVertex({inf, 0, 0});
  s.AddVertex({inf, 0, 0});
  s.AddVertex({nan, 0, 0});
  s.AddVertex({nan, 0, 0});
  s.AddVertex({1e13f, 0, 0});
  s.AddVertex({1e13f, 0, 0});
  s.AddVertex({-inf, 0, 0});
  EXPECT_EQ(s.Record().mesh_vertices.size(), 4u);
}

}  // namespace
}  // namespace Vorlux
