// Export and import of a scene of many nodes through the scene text.
// Usage: engine_scene_io [free-node count ...]   (default 10000)
//
// Each free node is a material with a pin-owned colour node, so a scene of
// n free nodes holds 2n nodes. Prints the best of five runs and the time
// per free node.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorlux/vorlux.h"

using namespace Vorlux;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Run(int count) {
  ApiRootNodeGraph* scene = ApiRootNodeGraph::create(3080100);
  for (int i = 0; i < count; ++i) {
    ApiNode* m = ApiNode::create(17, scene, true);
    m->setPosition({static_cast<float>(i), static_cast<float>(i % 97) * 0.5f});
    m->createInternal(30, 33, true, true)->set(185, Vec3<float>{i * 1e-4f, 0.5f, 1.0f / 3.0f}, true);
  }
  double best_export = 1e300, best_import = 1e300;
  size_t bytes = 0;
  for (int round = 0; round < 5; ++round) {
    Clock::time_point t0 = Clock::now();
    std::string text = scene->exportToString(nullptr, true);
    Clock::time_point t1 = Clock::now();
    ApiRootNodeGraph* copy = ApiRootNodeGraph::create(3080100);
    uint32_t version = 0;
    if (!copy->import(text.data(), text.size(), nullptr, version, nullptr, nullptr)) {
      std::fprintf(stderr, "import failed\n");
      std::exit(1);
    }
    Clock::time_point t2 = Clock::now();
    copy->destroy();
    bytes = text.size();
    best_export = std::min(best_export, Ms(t1 - t0));
    best_import = std::min(best_import, Ms(t2 - t1));
  }
  scene->destroy();
  std::printf("| %d | %.1f | %.1f | %.2f | %.2f | %.1f |\n", count, best_export, best_import,
              best_export * 1e3 / count, best_import * 1e3 / count, bytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("| free nodes | export ms | import ms | export us/node | import us/node | text MB |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|\n");
  if (argc < 2) Run(10000);
  for (int i = 1; i < argc; ++i) Run(std::atoi(argv[i]));
}
