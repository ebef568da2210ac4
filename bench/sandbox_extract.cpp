// Opening the engine window moves every material of the scene into the
// sandbox (VorluxWindow::ExtractMaterials): per material two tree copies,
// a spread, extents, a link node, re-linking and the collection. The floor,
// taken in the same run over the same scene: one copyItemTree of each
// material's tree into a graph, the least any move must do. The argument is
// the number of materials; each is a glossy material with two free image
// inputs and its internal value nodes, used by one material map over a mesh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/vorlux.h>
#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"

namespace {

using namespace Vorlux;
using Clock = std::chrono::steady_clock;

std::vector<ApiNode*> MakeScene(int count) {
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  std::vector<ApiNode*> materials;
  for (int i = 0; i < count; ++i) {
    ApiNode* m = ApiNode::create(16, root, true);
    m->setName(("material " + std::to_string(i)).c_str());
    for (PinId pin : {30, 222}) {
      ApiNode* image = ApiNode::create(34, root, true);
      image->set(34, "/textures/t" + std::to_string(i) + ".png", true);
      m->connectTo(pin, image, true, false);
    }
    ApiNode* mesh = ApiNode::create(1, root, true);
    mesh->setName(("mesh " + std::to_string(i)).c_str());
    mesh->setArray(63, std::vector<std::string>{"slot"}, true);
    ApiNode* map = ApiNode::create(2, root, true);
    map->connectTo(59, mesh, true, false);
    map->connectTo("slot", m, true, false);
    materials.push_back(m);
  }
  return materials;
}

std::shared_ptr<ApiNodeGraph> NewGraph() {
  return std::shared_ptr<ApiNodeGraph>(ApiNodeGraph::create(1, ApiProjectManager::rootNodeGraph()),
                                       [](ApiNodeGraph* g) { NodeUtils::DestroyItem(g); });
}

// Second argument 1: the plug-in listens for deletions as it does once
// started (its own deletions are then made quietly).
void BM_ExtractMaterials(benchmark::State& state) {
  int const count = static_cast<int>(state.range(0));
  bool const listening = state.range(1) != 0;
  double extract_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ApiProjectManager::resetProject();
    std::vector<ApiNode*> materials = MakeScene(count);
    std::shared_ptr<ApiNodeGraph> floor = NewGraph();
    state.ResumeTiming();

    auto t0 = Clock::now();
    for (ApiNode* m : materials) benchmark::DoNotOptimize(floor->copyItemTree(m));
    auto t1 = Clock::now();
    floor.reset();
    VorluxWindow::sandbox = NewGraph();
    if (listening) NodeUtils::TrackDeletions();
    auto t2 = Clock::now();
    bool const moved = VorluxWindow::ExtractMaterials();
    auto t3 = Clock::now();

    state.PauseTiming();
    if (listening) NodeUtils::StopTrackingDeletions();
    if (!moved || VorluxWindow::materials.size() != static_cast<size_t>(count)) state.SkipWithError("not all moved");
    VorluxWindow::materials.clear();
    VorluxWindow::sandbox.reset();
    floor_seconds += std::chrono::duration<double>(t1 - t0).count();
    extract_seconds += std::chrono::duration<double>(t3 - t2).count();
    state.ResumeTiming();
  }
  double const n = double(state.iterations()) * count;
  state.counters["us_per_material"] = extract_seconds * 1e6 / n;
  state.counters["floor_us"] = floor_seconds * 1e6 / n;
  state.counters["ratio"] = extract_seconds / floor_seconds;
}

BENCHMARK(BM_ExtractMaterials)->ArgsProduct({{100, 1000, 5000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
