// Shared set-up of the video module tests: a data folder of their own, small videos made with
// ffmpeg's lavfi sources (high and low bit rate, several containers), rows made and released as
// the list does, and what ffprobe reads of an output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/file_types.h"
#include "core/global_setting.h"
#include "modules/video_compress/video_file_item.h"
#include "tests/media/media_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vidfx {

namespace fs = std::filesystem;

inline std::wstring Wide(const fs::path& p) { return Utf8ToWide(p.string()); }

// Every test process gets an empty data home with the data folder in it.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<qxtest::TempDir>("vidmod-home");
    fs::create_directories(home_->path() / "QXPDFCompressor");
    ::setenv("QXPDF_DATA_HOME", home_->path().c_str(), 1);
    GlobalSetting::Instance().doneCreatDir = false;
    GlobalSetting::Instance().videoHw = false;
  }
  void TearDown() override { home_.reset(); }
  static fs::path DataFolder() { return fs::path(std::getenv("QXPDF_DATA_HOME")) / "QXPDFCompressor"; }

 private:
  std::unique_ptr<qxtest::TempDir> home_;
};

inline ::testing::Environment* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

// A row owned as the list owns it: released, not deleted.
struct RowReleaser {
  void operator()(CPInfoItem* row) const { row->Release(); }
};
using RowPtr = std::unique_ptr<CPInfoItem, RowReleaser>;
// A row as the list makes it: probed, with the start choice of the settings' defaults.
inline RowPtr MakeRow(const fs::path& p, int32_t percent = 60, int32_t level = 1) {
  RowPtr row(new CPInfoItem(Wide(p), IsSupportedOutputVideo(Wide(p))));
  if (row->Load() == 0) row->ApplyStartChoice(level, percent);
  return row;
}

// A video of `seconds` of test picture at the size and frame rate with a tone, H.264 at the
// given bit rate (kbit/s) and AAC at 96 kbit/s, in the container of the name's extension (extra
// arguments before the output). Empty when ffmpeg failed.
inline fs::path MakeVideo(const qxtest::TempDir& dir, const std::string& name, int kbps, const std::string& size = "320x240",
                          int fps = 25, double seconds = 2, std::vector<std::string> extra = {}) {
  const std::string d = std::to_string(seconds);
  auto args = qxtest::Join({qxtest::Lavfi("testsrc2=duration=" + d + ":size=" + size + ":rate=" + std::to_string(fps)),
                            qxtest::Lavfi("sine=frequency=440:duration=" + d + ":sample_rate=44100"),
                            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-b:v",
                             std::to_string(kbps) + "k", "-c:a", "aac", "-b:a", "96k"},
                            extra});
  // ffmpeg's command line does not know ".3gpp" by itself.
  if (name.size() > 5 && name.substr(name.size() - 5) == ".3gpp") args.insert(args.end(), {"-f", "3gp"});
  fs::create_directories((dir / name).parent_path());
  return qxtest::MakeFile(dir, name, args);
}

// A video whose compressed form is larger than it is: a still picture at a very low rate.
inline fs::path MakeLowRateVideo(const qxtest::TempDir& dir, const std::string& name) {
  auto args = qxtest::Join({qxtest::Lavfi("color=c=gray:duration=2:size=320x240:rate=25"),
                            {"-c:v", "libx264", "-preset", "veryslow", "-crf", "51", "-pix_fmt", "yuv420p", "-an"}});
  return qxtest::MakeFile(dir, name, args);
}

// ffprobe's reading of one entry of the first video stream ("stream", "r_frame_rate"), of the
// format ("format", "format_name") or of a stream's tags; trailing line ends dropped.
inline std::string Probe(const fs::path& file, const std::string& section, const std::string& entry) {
  std::string out;
  std::vector<std::string> args = {"-v", "error"};
  if (section == "stream") args.insert(args.end(), {"-select_streams", "v:0"});
  args.insert(args.end(), {"-show_entries", section + "=" + entry, "-of", "default=nw=1:nk=1", file.string()});
  qxtest::RunTool("/usr/bin/ffprobe", args, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace vidfx
