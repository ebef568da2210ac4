// The scene renderer on generated models of the sizes users have: scene
// build and render time per million triangles and per million placements,
// and rays per second of the two-level (instanced) scene against the same
// scene flattened (every placement's triangles copied into world space),
// and against Embree's bare nearest-hit queries on the flattened scene,
// all measured in one run.
//
//   build-bench/bench/engine_render [quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>
#include "renderer_rays.h"
#include "renderer_scene.h"
#include "renderer_trace.h"

namespace {

using namespace Vorlux;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An n x n grid of quads (2 n^2 triangles) over [-size/2, size/2]^2 in x
// and z, its height a few waves: a terrain, or, small, a bumpy part.
ApiNode* Grid(int n, float size, float height) {
  std::vector<Vec3<float>> v;
  v.reserve(size_t(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      float x = size * (float(i) / n - 0.5f), z = size * (float(j) / n - 0.5f);
      float y =
          height * (std::sin(x * 7.1f / size) * std::cos(z * 5.3f / size) + 0.3f * std::sin((x + z) * 31.f / size));
      v.push_back({x, y, z});
    }
  std::vector<int32_t> idx;
  idx.reserve(size_t(n) * n * 6);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      int32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  ApiNode* mesh = ApiNode::create(1, ApiProjectManager::rootNodeGraph(), true);
  mesh->setArray(190, std::move(v), false);
  mesh->setArray(120, std::move(idx), false);
  mesh->evaluate();
  return mesh;
}

ApiNode* Cube() {
  std::vector<Vec3<float>> v;
  for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.4f : -0.4f, i & 2 ? 0.8f : 0.f, i & 4 ? 0.4f : -0.4f});
  std::vector<int32_t> idx = {1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2, 2, 6, 7, 2, 7, 3,
                              0, 1, 5, 0, 5, 4, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
  ApiNode* mesh = ApiNode::create(1, ApiProjectManager::rootNodeGraph(), true);
  mesh->setArray(190, std::move(v), false);
  mesh->setArray(120, std::move(idx), false);
  mesh->evaluate();
  return mesh;
}

// `count` placements on a square grid `spacing` apart, each turned about
// the vertical, around the origin.
std::vector<Matrix<float>> Placements(size_t count, float spacing) {
  size_t side = size_t(std::ceil(std::sqrt(double(count))));
  std::vector<Matrix<float>> out;
  out.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    float x = spacing * (float(k % side) - side / 2.f), z = spacing * (float(k / side) - side / 2.f);
    float a = float(k) * 2.39996f, c = std::cos(a), s = std::sin(a);
    out.push_back(Matrix<float>{{{c, 0, s, x}, {0, 1, 0, 0}, {-s, 0, c, z}}});
  }
  return out;
}

// A render target like the plug-in's: the geometry in one scatter behind a
// group, a camera looking down at the scene from the side, daylight.
void Stage(ApiNode* geometry, std::vector<Matrix<float>> placements, float extent) {
  testing::resetEngine();
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  ApiNode* rt = ApiNode::create(56, root, true);
  ApiRenderEngine::setRenderTargetNode(rt);
  ApiNode* group = ApiNode::create(3, root, true);
  rt->connectTo(111, group);
  ApiNode* scatter = ApiNode::create(5, root, true);
  scatter->connectTo(59, geometry);
  scatter->setArray(170, std::move(placements), true);
  group->connectToIx(0, scatter);
  rt->inputNode(311)->setPinValue(198, Vec2<int32_t>{1000, 600});
  ApiNode* cam = rt->inputNode(19);
  cam->setPinValue(133, Vec3<float>{0.35f * extent, 0.45f * extent, 0.75f * extent});
  cam->setPinValue(235, Vec3<float>{0, 0, 0});
  cam->setPinValue(53, 60.0f);
  ApiNode* env = rt->inputNode(43);
  env->setPinValue(231, Vec3<float>{0.4f, 0.8f, 0.45f});
}

struct Row {
  std::string scene;
  double unique, triangles, placements;  // in millions: mesh triangles, placed triangles, placements
  double extract, build, flatBuild;      // seconds
  double picture;                        // seconds for 1000 x 600, 1 sample
  double rays, flatRays, bareRays;       // per second
  double instancedBare;
  bool flattened;
};

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    f();
    best = std::min(best, Seconds(start));
  }
  return best;
}

Row Measure(std::string name, bool flatten, int runs) {
  Row row{};
  row.scene = std::move(name);
  row.flattened = flatten;
  Render::SceneInput in;
  std::string error;
  row.extract = Best(runs, [&] {
    if (!Render::ReadRenderTarget(ApiRenderEngine::getRenderTargetNode(), 1, in, error))
      std::fprintf(stderr, "read: %s\n", error.c_str());
  });
  uint64_t placements = in.placements.size();
  uint64_t triangles = 0;
  for (Render::Placement const& p : in.placements)
    triangles += in.meshes[in.prototypes[p.prototype].mesh].triangleCount;
  row.triangles = triangles / 1e6;
  row.unique = double(in.triangles()) / 1e6;
  row.placements = placements / 1e6;

  Render::RayScene scene;
  row.build = Best(runs, [&] {
    if (!scene.Build(in, true, error)) std::fprintf(stderr, "build: %s\n", error.c_str());
  });
  ApiPicture picture;
  uint64_t rays = 0;
  row.picture = Best(runs, [&] { rays = Render::TracePicture(in, scene, picture); });
  row.rays = rays / row.picture;
  if (flatten) {
    uint64_t n = 0;
    double bare = Best(runs, [&] { n = Render::TracePrimaryRays(in, scene, 600000); });
    row.instancedBare = n / bare;
    Render::RayScene flat;
    row.flatBuild = Best(runs, [&] {
      if (!flat.Build(in, false, error)) std::fprintf(stderr, "flat build: %s\n", error.c_str());
    });
    double t = Best(runs, [&] { rays = Render::TracePicture(in, flat, picture); });
    row.flatRays = rays / t;
    t = Best(runs, [&] { n = Render::TracePrimaryRays(in, flat, 600000); });
    row.bareRays = n / t;
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
  int const runs = quick ? 1 : 3;
  std::vector<Row> rows;

  // 1. One mesh of 1M and of 4M triangles, placed once.
  for (int n : {708, 1415}) {
    testing::resetEngine();
    std::printf("terrain of %d triangles...\n", 2 * n * n);
    Stage(nullptr, {}, 100);  // a fresh project; the mesh goes into it next
    ApiNode* mesh = Grid(n, 100, 4);
    ApiNode* scatter = ApiRenderEngine::getRenderTargetNode()->inputNode(111)->inputNodeIx(0);
    scatter->connectTo(59, mesh);
    Matrix<float> one = gIdentityMatrixF;
    scatter->setArray(170, &one, 1);
    rows.push_back(Measure(std::to_string(2 * n * n / 1000000) + "M-triangle terrain, 1 placement", true, runs));
  }
  // 2. The same triangle counts as a thousand-triangle part placed 1000 and
  // 4000 times.
  for (size_t count : {size_t(1000), size_t(4000)}) {
    std::printf("%zu placements of a 1012-triangle part...\n", count);
    Stage(nullptr, {}, 1);
    ApiNode* part = Grid(22, 1.6f, 0.3f);
    ApiNode* dressed = part;
    ApiNode* scatter = ApiRenderEngine::getRenderTargetNode()->inputNode(111)->inputNodeIx(0);
    scatter->connectTo(59, dressed);
    scatter->setArray(170, Placements(count, 2.0f), true);
    float extent = 2.0f * std::sqrt(float(count));
    ApiNode* cam = ApiRenderEngine::getRenderTargetNode()->inputNode(19);
    cam->setPinValue(133, Vec3<float>{0.35f * extent, 0.45f * extent, 0.75f * extent});
    rows.push_back(Measure(std::to_string(count) + " placements of a 1012-triangle part", true, runs));
  }
  // 3. Many placements of a small part: 100k and 1M cubes.
  for (size_t count : {size_t(100000), size_t(1000000)}) {
    std::printf("%zu placements of a cube...\n", count);
    Stage(nullptr, {}, 1);
    ApiNode* scatter = ApiRenderEngine::getRenderTargetNode()->inputNode(111)->inputNodeIx(0);
    scatter->connectTo(59, Cube());
    scatter->setArray(170, Placements(count, 1.5f), true);
    float extent = 1.5f * std::sqrt(float(count));
    ApiNode* cam = ApiRenderEngine::getRenderTargetNode()->inputNode(19);
    cam->setPinValue(133, Vec3<float>{0.35f * extent, 0.45f * extent, 0.75f * extent});
    rows.push_back(Measure(std::to_string(count) + " placements of a 12-triangle cube", count <= 100000, runs));
  }

  std::printf("\nScene build (1 sample per pixel, 1000 x 600, camera and shadow rays):\n\n");
  std::printf(
      "| scene | mesh triangles, M | placements | placed triangles, M | read nodes, s | build, s | "
      "s per M mesh triangles | µs per placement | picture, s | flattened build, s |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (Row const& r : rows) {
    std::printf("| %s | %.3f | %.0f | %.2f | %.3f | %.3f | %.3f | %.2f | %.3f |", r.scene.c_str(), r.unique,
                r.placements * 1e6, r.triangles, r.extract, r.build, r.build / r.unique, r.build / r.placements,
                r.picture);
    if (r.flattened)
      std::printf(" %.3f |\n", r.flatBuild);
    else
      std::printf(" – |\n");
  }
  std::printf(
      "\nRays per second, M (renderer: camera and shadow rays with shading; bare: Embree nearest-hit "
      "queries of the camera rays only):\n\n");
  std::printf(
      "| scene | renderer, instanced | renderer, flattened | instanced / flattened | bare, instanced | "
      "bare, flattened | renderer instanced / bare flattened |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (Row const& r : rows) {
    if (!r.flattened) {
      std::printf("| %s | %.1f | – | – | – | – | – |\n", r.scene.c_str(), r.rays / 1e6);
      continue;
    }
    std::printf("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", r.scene.c_str(), r.rays / 1e6, r.flatRays / 1e6,
                r.rays / r.flatRays, r.instancedBare / 1e6, r.bareRays / 1e6, r.rays / r.bareRays);
  }
  return 0;
}
