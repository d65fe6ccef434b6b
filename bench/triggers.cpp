// Trigger volumes: a ball rolling through N trigger boxes on one checkpoint object, 120 frames at
// 60 Hz (two physics steps every three frames), for N = 1,000, 5,000 and 20,000 in the same run. A
// cost that grows with N alone gives ratios near 5 and 20; one that grows with N squared, near 25
// and 400.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Counter : engine::Component {
  int entered = 0;
  void onTriggerEnter(engine::Collider&) override { ++entered; }
};

void BM_Triggers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::GameObject& floor = e.createObject("Floor");
    floor.transform().setLocalScale(engine::Vec3(200, 1, 200));
    floor.transform().setPosition(engine::Vec3(0, -0.5f, 0));
    floor.addComponent<engine::BoxCollider>();
    engine::GameObject& checkpoint = e.createObject("Checkpoint");
    checkpoint.addComponent<Counter>();
    for (int i = 0; i < n; ++i) {
      auto& box = checkpoint.addComponent<engine::BoxCollider>();
      box.isTrigger = true;
      box.center = engine::Vec3(0, 0.5f, static_cast<float>(i % 50) * 0.2f);
      box.size = engine::Vec3(4, 2, 0.5f);
    }
    engine::GameObject& ball = e.createObject("Ball");
    ball.transform().setPosition(engine::Vec3(0, 0.5f, -1));
    ball.addComponent<engine::SphereCollider>();
    ball.addComponent<engine::Rigidbody>().setVelocity(engine::Vec3(0, 0, 4));
    state.ResumeTiming();
    e.stepFrames(120, 1.0f / 60.0f);
    benchmark::DoNotOptimize(checkpoint.getComponent<Counter>()->entered);
  }
}

}  // namespace

BENCHMARK(BM_Triggers)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
  bench::TimesReporter t = bench::runAll(argc, argv);
  const double small = t.real("BM_Triggers/1000"), large = t.real("BM_Triggers/5000");
  const double largest = t.real("BM_Triggers/20000");
  if (small > 0) {
    std::printf(
        "trigger volumes, 120 frames: 1,000 on one object %.0f ms, 5,000 %.0f ms, 20,000 %.0f ms; "
        "ratios %.1f and %.1f\n",
        small, large, largest, large / small, largest / small);
  }
  return 0;
}
