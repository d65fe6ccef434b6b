// A downloaded 4096x4096 icon made drawable on the game thread: its pixels encoded again as a
// PNG (Texture2D::apply) against the downloaded file handed over as it came
// (Texture2D::applyEncoded), in the same run. Then its first draw: the renderer's texture made by
// decoding that file again, against one made from the pixels the icon came with, and one whose
// smaller copies came made with it.
#include "platform/backend/GlTextures.h"
#include "platform/core/Asset.h"
#include "platform/render/PictureCodec.h"
#include "platform/render/Texture2D.h"

#include "bench/BenchGl.h"
#include "bench/BenchReport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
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

// Each iteration a fresh cache: the first draw of the icon is what the panel's opening costs.
enum class Drawn { DecodedAgain, FromPixels, WithItsCopies };
template <Drawn kDrawn>
void BM_FirstDraw(benchmark::State& state) {
  static bench::Gl gl = bench::makeGl(64, 64);
  if (!gl.context) {
    state.SkipWithError("no GL context");
    return;
  }
  const std::vector<uint8_t> rgba = pixels();
  auto texture = std::make_shared<engine::Texture2D>(kSide, kSide);
  texture->setPixels(rgba);
  std::vector<std::vector<uint8_t>> copies;  // as the decoding thread hands them over
  if (kDrawn == Drawn::WithItsCopies) {
    engine::DecodedPicture picture{kSide, kSide, rgba};
    engine::makeMipmaps(picture);
    copies = std::move(picture.mipmaps);
  }
  texture->applyEncoded(engine::encodePng(kSide, kSide, rgba));
  auto sprite = engine::Texture2D::createSprite(texture, {0, 0, kSide, kSide}, {0.5f, 0.5f}, 100);
  for (auto _ : state) {
    state.PauseTiming();
    texture->setMipmaps(copies);  // the upload takes them
    state.ResumeTiming();
    engine::gl::TextureCache cache("/");
    const engine::gl::Texture& t =
        kDrawn == Drawn::DecodedAgain ? cache.get(sprite->texture.substr(1)) : cache.get(*sprite);
    benchmark::DoNotOptimize(t.id);
    gl.finish();
  }
}

}  // namespace

BENCHMARK(BM_FirstDraw<Drawn::DecodedAgain>)
    ->Name("BM_FirstDrawDecodedAgain")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_FirstDraw<Drawn::FromPixels>)
    ->Name("BM_FirstDrawFromPixels")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_FirstDraw<Drawn::WithItsCopies>)
    ->Name("BM_FirstDrawWithItsCopies")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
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
  double decoded = t.real("BM_FirstDrawDecodedAgain"),
         fromPixels = t.real("BM_FirstDrawFromPixels"),
         withCopies = t.real("BM_FirstDrawWithItsCopies");
  if (fromPixels > 0 && withCopies > 0) {
    std::printf(
        "its first draw: decoded again %.0f ms, from its pixels %.0f ms (ratio %.1f), with the "
        "smaller copies made where it was decoded %.0f ms (ratio to from its pixels %.2f)\n",
        decoded, fromPixels, decoded / fromPixels, withCopies, withCopies / fromPixels);
  }
  return 0;
}
