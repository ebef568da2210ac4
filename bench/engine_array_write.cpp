// Writing a 1M-vertex position array (1M Vec3<float>) into a mesh attribute,
// against a plain memcpy of the same bytes. The "ratio" counters give the
// cost of each engine write per memcpy, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <vorlux/vorlux.h>

namespace {

using Vorlux::Vec3;

constexpr size_t kVertices = 1 << 20;
constexpr Vorlux::AttributeId kPositions = 190;

std::vector<Vec3<float>> const& Source() {
  static std::vector<Vec3<float>> const positions = [] {
    std::vector<Vec3<float>> p(kVertices);
    for (size_t i = 0; i < kVertices; ++i) p[i] = {float(i), float(i) * 0.5f, -float(i)};
    return p;
  }();
  return positions;
}

Vorlux::ApiNode* Mesh() {
  static Vorlux::ApiNode* mesh = Vorlux::ApiNode::create(1, Vorlux::ApiProjectManager::rootNodeGraph(), true);
  return mesh;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<Vec3<float>> const& src = Source();
  std::vector<Vec3<float>> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(Vec3<float>));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * sizeof(Vec3<float>)));
}

// The caller's buffer is copied once (the stream hands its array over).
void BM_SetArrayCopy(benchmark::State& state) {
  std::vector<Vec3<float>> const& src = Source();
  Vorlux::ApiNode* mesh = Mesh();
  for (auto _ : state) {
    mesh->setArray(kPositions, src.data(), src.size(), false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * sizeof(Vec3<float>)));
}

// The caller fills its own vector (one copy, as in building the array) and
// moves it into the engine.
void BM_SetArrayMove(benchmark::State& state) {
  std::vector<Vec3<float>> const& src = Source();
  Vorlux::ApiNode* mesh = Mesh();
  for (auto _ : state) {
    std::vector<Vec3<float>> built(src);
    mesh->setArray(kPositions, std::move(built), false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * sizeof(Vec3<float>)));
}

// Both in one loop, so a noisy machine slows both alike: the counters are
// engine time / memcpy time.
void BM_SetArrayRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<Vec3<float>> const& src = Source();
  std::vector<Vec3<float>> dst(src.size());
  Vorlux::ApiNode* mesh = Mesh();
  double memcpyTime = 0, copyTime = 0, moveTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(Vec3<float>));
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    mesh->setArray(kPositions, src.data(), src.size(), false);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    std::vector<Vec3<float>> built(src);
    auto t3 = Clock::now();
    mesh->setArray(kPositions, std::move(built), false);
    benchmark::ClobberMemory();
    auto t4 = Clock::now();
    memcpyTime += std::chrono::duration<double>(t1 - t0).count();
    copyTime += std::chrono::duration<double>(t2 - t1).count();
    moveTime += std::chrono::duration<double>(t4 - t3).count();
  }
  state.counters["copy_per_memcpy"] = copyTime / memcpyTime;
  state.counters["move_per_memcpy"] = moveTime / memcpyTime;
}

BENCHMARK(BM_SetArrayRatio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetArrayCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetArrayMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
