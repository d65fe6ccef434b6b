// A downloaded 4096x4096 icon made drawable on the game thread: its pixels encoded again as a
// PNG (Texture2D::apply) against the downloaded file handed over as it came
// (Texture2D::applyEncoded), in the same run.
#include "platform/render/PictureCodec.h"
#include "platform/render/Texture2D.h"

#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 4096;

std::vector<uint8_t> pixels() {
  std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return rgba;
}

void BM_EncodeAgain(benchmark::State& state) {
  engine::Texture2D texture(kSide, kSide);
  texture.setPixels(pixels());
  for (auto _ : state) benchmark::DoNotOptimize(texture.apply());
}

void BM_AsDownloaded(benchmark::State& state) {
  const std::vector<uint8_t> rgba = pixels();
  const std::string file = engine::encodePng(kSide, kSide, rgba);
  engine::Texture2D texture(kSide, kSide);
  texture.setPixels(rgba);
  for (auto _ : state) benchmark::DoNotOptimize(texture.applyEncoded(file));
}

}  // namespace

BENCHMARK(BM_EncodeAgain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AsDownloaded)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  bench::TimesReporter t = bench::runAll(argc, argv);
  double again = t.real("BM_EncodeAgain"), downloaded = t.real("BM_AsDownloaded");
  if (downloaded > 0) {
    std::printf(
        "a %dx%d icon made drawable: encoded again %.0f ms, as downloaded %.1f ms, ratio %.0f\n",
        kSide, kSide, again, downloaded, again / downloaded);
  }
  return 0;
}
