// One headless frame of 500 objects carrying 1,000 components with trivial frame steps, against a
// plain loop making the same 1,000 virtual calls.
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

// Outside an anonymous namespace, so the compiler cannot prove Plain is the only PlainBase and
// turn the loop's calls into an inlined increment: the engine's own calls are real virtual calls.
namespace bench {
struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void tick() = 0;
};
struct Plain : PlainBase {
  int ticks = 0;
  void tick() override { benchmark::DoNotOptimize(++ticks); }
};
}  // namespace bench

namespace {

using bench::Plain;
using bench::PlainBase;

class Spinner : public engine::Component {
 public:
  int ticks = 0;
  void onUpdate() override { benchmark::DoNotOptimize(++ticks); }
};

void BM_EngineFrame(benchmark::State& state) {
  engine::Log::setEcho(false);
  engine::Engine e;
  for (int i = 0; i < 500; ++i) {
    auto& o = e.createObject("o");
    o.addComponent<Spinner>();
    o.addComponent<Spinner>();
  }
  e.step(0.02f);
  for (auto _ : state) e.step(1.0f / 60.0f);
  state.counters["ns_per_component"] =
      benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainBase>> items;
  for (int i = 0; i < 1000; ++i) items.push_back(std::make_unique<Plain>());
  for (auto _ : state) {
    for (auto& p : items) p->tick();
  }
}

}  // namespace

BENCHMARK(BM_EngineFrame);
BENCHMARK(BM_PlainLoop);

int main(int argc, char** argv) {
  bench::TimesReporter t = bench::runAll(argc, argv);
  double engine = t.cpu("BM_EngineFrame"), plain = t.cpu("BM_PlainLoop");
  if (plain > 0) {
    std::printf("frame: engine %.0f ns, plain loop %.0f ns, ratio %.2f, %.1f ns per component\n",
                engine, plain, engine / plain, engine / 1000.0);
  }
  return 0;
}
