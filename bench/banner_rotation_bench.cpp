// One turn of the banner rotation with a large picture: the package keeps each picture it has
// decoded, so a turn only hands it to the control; the reference decodes it on every turn, as
// the rotation did before (goal: a small fraction of it).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "base/banner_controls.h"
#include "base/banner_package_writer.h"
#include "base/vs_bannerpackage.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

// A package with one 4000 x 3000 JPEG, in a file removed at the end.
class LargePicturePackage {
 public:
  LargePicturePackage() {
    lkp::test::WriteBannerPackage(
        path_, {{"", 1, lkp::test::JpegBytes(lkp::test::SolidBitmap(4000, 3000, 0x336699))}});
    package_.LoadFromFile(path_);
  }
  ~LargePicturePackage() { fs::remove(path_); }

  lkp::TBannerPackage& Package() { return package_; }

 private:
  std::string path_ =
      (fs::temp_directory_path() / ("lkp_banner_bench_" + std::to_string(getpid()) + ".rbn"))
          .string();
  lkp::TBannerPackage package_;
};

void RotationTurn(benchmark::State& state) {
  LargePicturePackage file;
  lkp::TBannerImage image("BannerImage1");
  std::string link;
  for (auto _ : state) file.Package().ShowNextImage(image, link);
}

void DecodeEachTurn(benchmark::State& state) {
  LargePicturePackage file;
  lkp::TBannerImage image("BannerImage1");
  for (auto _ : state) image.SetBannerPicture(file.Package().Image(0).Decode());
}

BENCHMARK(RotationTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEachTurn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"RotationTurn", "DecodeEachTurn"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
