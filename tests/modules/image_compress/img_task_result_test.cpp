/*
 * Tests the size text and the image analysis task. FormatImgSizeText shows a byte count with two
 * decimals in B, KB, MB or GB at steps of 1024. CImgAnalyzeTask::Run fills a result record from
 * the image at its inputPath, answering 0 on success and 2 on any failure, and marks a failure
 * only through state.
 */
#include "modules/image_compress/img_task_result.h"

#include <gtest/gtest.h>

#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
std::wstring Wide(const fs::path& p) { return qxtest::WidePath(p); }
}  // namespace

TEST(ImgAnalyzeTask, SizeTexts) {
  struct Case {
    std::uint32_t bytes;
    const wchar_t* text;
  } cases[] = {{0, L"0.00B"},         {1023, L"1023.00B"},         {1024, L"1.00KB"},       {1075, L"1.04KB"},
               {1536, L"1.50KB"},     {1048575, L"1023.99KB"},    {1048576, L"1.00MB"},    {5 * 1048576 + 512 * 1024, L"5.50MB"},
               {4294967295u, L"3.99GB"}};
  // 1075 / 1024 is 1.0498 and 1048575 bytes is 1023.999 KB, so the expected 1.04 and 1023.99 cut
  // off the extra digits rather than round them.
  for (const auto& c : cases) EXPECT_EQ(FormatImgSizeText(c.bytes), c.text) << c.bytes;
}

TEST(ImgAnalyzeTask, ProbesImagesAndReportsFailuresOnlyByState) {
  qxtest::TempDir dir;
  const auto photo = qxtest::MakePhoto(dir / "照片 [1] %d.jpg", 1920, 1080);
  CImgAnalyzeTask task;
  CImgTaskResult ok;
  ok.inputPath = Wide(photo);
  EXPECT_EQ(task.Run(&ok), 0);
  EXPECT_EQ(ok.state, kImgAnalyzeSucceeded);
  EXPECT_EQ(ok.width, 1920);
  EXPECT_EQ(ok.height, 1080);
  EXPECT_EQ(ok.dimensionText, L"1920*1080");
  EXPECT_EQ(ok.sizeText, FormatImgSizeText(static_cast<std::uint32_t>(fs::file_size(photo))));
  EXPECT_TRUE(ok.errorText.empty());

  const fs::path bad[] = {dir.Write("zero.jpg", ""), dir.Write("text.png", "plain text\n"),
                          qxtest::MakeHugeHeaderPng(dir / "huge.png"), dir / "missing.bmp"};
  for (const auto& p : bad) {
    SCOPED_TRACE(p.filename().string());
    CImgTaskResult r;
    r.inputPath = Wide(p);
    EXPECT_EQ(task.Run(&r), 2);
    EXPECT_EQ(r.state, kImgAnalyzeFailed);
    EXPECT_EQ(r.width, 0);
    EXPECT_TRUE(r.sizeText.empty());
    EXPECT_TRUE(r.dimensionText.empty());
    EXPECT_TRUE(r.errorText.empty());
  }

  // An empty inputPath fails before the record is touched, so its state keeps the fresh value, and
  // a null record also answers 2.
  CImgTaskResult empty;
  EXPECT_EQ(task.Run(&empty), 2);
  EXPECT_EQ(empty.state, kImgConvertFailed);  // untouched fresh record
  EXPECT_EQ(task.Run(nullptr), 2);
}
