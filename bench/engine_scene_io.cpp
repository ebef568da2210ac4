// Export and import of a scene through the scene text. Each free node is a
// material with a pin-owned colour node (and the value nodes of its pins),
// the shape of a material library; the argument is the number of free
// nodes. Counters: time per free node and the size of the text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <vorlux/vorlux.h>

namespace {

using namespace Vorlux;
using Clock = std::chrono::steady_clock;

ApiRootNodeGraph* MakeScene(int count) {
  ApiRootNodeGraph* scene = ApiRootNodeGraph::create(3080100);
  for (int i = 0; i < count; ++i) {
    ApiNode* m = ApiNode::create(17, scene, true);
    m->setPosition({static_cast<float>(i), static_cast<float>(i % 97) * 0.5f});
    m->createInternal(30, 33, true, true)->set(185, Vec3<float>{i * 1e-4f, 0.5f, 1.0f / 3.0f}, true);
  }
  return scene;
}

void BM_Export(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  ApiRootNodeGraph* scene = MakeScene(count);
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    char const* text = scene->exportToString(nullptr, true);
    benchmark::DoNotOptimize(text);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    bytes = std::char_traits<char>::length(text);
  }
  scene->destroy();
  state.counters["us_per_node"] = seconds * 1e6 / (double(state.iterations()) * count);
  state.counters["text_MB"] = double(bytes) / 1048576.0;
}

// Each round imports into a fresh root graph; making and destroying that
// graph is outside the timed part.
void BM_Import(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  ApiRootNodeGraph* scene = MakeScene(count);
  std::string text = scene->exportToString(nullptr, true);
  scene->destroy();
  double seconds = 0;
  for (auto _ : state) {
    ApiRootNodeGraph* copy = ApiRootNodeGraph::create(3080100);
    uint32_t version = 0;
    auto t0 = Clock::now();
    bool ok = copy->import(text.data(), text.size(), nullptr, version, nullptr, nullptr);
    auto t1 = Clock::now();
    state.PauseTiming();
    if (!ok) state.SkipWithError("import failed");
    copy->destroy();
    state.ResumeTiming();
    seconds += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["us_per_node"] = seconds * 1e6 / (double(state.iterations()) * count);
  state.counters["text_MB"] = double(text.size()) / 1048576.0;
}

BENCHMARK(BM_Export)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
