/*
 * Tests CPDFCompress and its free functions at two levels: feeding Ghostscript-style output chunks
 * to OnStdout to check the page total and progress reports, checking the argument list from
 * BuildCompressArguments, and running whole Compress jobs through the qx-gs-job helper for
 * success, bad input, broken helpers and cancelling. RecordingEngine routes the progress, failed
 * and finished callables into vectors, so each test compares the full set of reports after
 * Compress returns. Compress blocks the calling thread until the job ends, and Cancel may arrive
 * from another thread while it runs. Every test that runs a job sets the helper path first,
 * because one test points it at fake helpers.
 */
#include "modules/pdf_compress/pdf_compress.h"

#include <ghostscript/gserrors.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "modules/pdf_compress/gs_job_process.h"
#include "tests/modules/pdf_compress/pdf_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pdffx::Wide;

// The engine starts its helper from the program folder; tests run from elsewhere.
void UseBuiltHelper() { SetGsJobProgramPath(std::string(QX_TEST_PROGRAM_DIR) + "/qx-gs-job"); }

// One failed or finished report as (code, message, detail); the defaulted equality lets a whole
// vector of reports be compared against an expected list in one assertion.
struct Report {
  int code = 0;
  std::wstring message, detail;
  bool operator==(const Report&) const = default;
};

// One progress report: percent of the job, the page just reached and the page total known at that
// moment.
struct Progress {
  double percent;
  int page, total;
};

// An engine whose callables record every report.
struct RecordingEngine {
  CPDFCompress engine;
  std::vector<Progress> progress;
  std::vector<Report> failed, finished;
  // The callables capture this, so each RecordingEngine is used in place and never copied; a copy
  // would keep writing into the original's vectors.
  RecordingEngine() {
    engine.SetProgressCallback([this](double p, int page, int total) { progress.push_back({p, page, total}); });
    engine.SetFailedCallback([this](int c, const std::wstring& m, const std::wstring& d) { failed.push_back({c, m, d}); });
    engine.SetFinishedCallback([this](int c, const std::wstring& m, const std::wstring& d) { finished.push_back({c, m, d}); });
  }
};

// Table of chunk sequences: the total comes from the "through N" text even with no full stop, a
// "Page N" line counts only at the very start of a chunk in any letter case, and percent is
// page/total*100, so Page 3 of 12 gives 25.0. Page 9 of 3 is clamped to 100, a page with no total
// gives 0, and only the first line of a chunk is read.
TEST(PdfCompressProgress, ChunksSetTheTotalAndReportPages) {
  const struct {
    std::vector<std::string> chunks;
    std::vector<Progress> expected;
    int total;
  } cases[] = {
      {{"Processing pages 1 through 12.\n", "Page 3\n"}, {{25.0, 3, 12}}, 12},
      {{"PROCESSING PAGES 1 THROUGH 4.\n", "PAGE 2\n"}, {{50.0, 2, 4}}, 4},
      {{"Processing pages 1 through 4.\n", "  Page 2\n"}, {}, 4},           // not at the start
      {{"Processing pages 1 through 7"}, {}, 7},                            // no full stop
      {{"Page 1\n"}, {{0.0, 1, 0}}, 0},                                     // no total yet
      {{"through 3.\n", "Page 9\n"}, {{100.0, 9, 3}}, 3},                   // clamped
      {{"through 3.\n", "Page"}, {}, 3},                                    // too short
      {{"through 3.\n", "Page 1\nPage 2\n"}, {{100.0 / 3.0, 1, 3}}, 3},  // first line only
      {{"Processing pages 1 through 3.\nPage 1\n"}, {}, 3},                 // "page" not at 0
  };
  for (const auto& c : cases) {
    RecordingEngine r;
    // For a running job, OnStdout answers with the full chunk length, which tells the caller every
    // byte was consumed.
    for (const std::string& chunk : c.chunks) EXPECT_EQ(r.engine.OnStdout(chunk), static_cast<int>(chunk.size()));
    EXPECT_EQ(r.engine.PageTotal(), c.total) << c.chunks[0];
    ASSERT_EQ(r.progress.size(), c.expected.size()) << c.chunks[0];
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(r.progress[i].percent, c.expected[i].percent, 1e-4);
      EXPECT_EQ(r.progress[i].page, c.expected[i].page);
      EXPECT_EQ(r.progress[i].total, c.expected[i].total);
    }
  }
  // After Cancel, stdout answers 1 instead of the length, while stderr still answers its full
  // length of 8.
  RecordingEngine r;
  r.engine.Cancel();
  EXPECT_EQ(r.engine.OnStdout("Page 1\n"), 1) << "a stopping job answers 1";
  EXPECT_EQ(r.engine.OnStderr("warning\n"), 8);
}

// GsStdoutCallback takes the engine as an opaque pointer; an exception thrown by the progress
// callable is caught there, and the chunk length of 7 is still returned.
TEST(PdfCompressProgress, ACallableThatThrowsDoesNotEscapeTheCallback) {
  CPDFCompress engine;
  engine.SetProgressCallback([](double, int, int) { throw std::runtime_error("row gone"); });
  EXPECT_EQ(GsStdoutCallback(&engine, "Page 1\n", 7), 7);
}

// Positions in the list are fixed: [3] is the preset, [5] the resolution, [10] to [12] the three
// downsample flags, [13] the output and [14] the input. Modes 1 to 4 pick their presets, and any
// other mode, 0 or 5, falls back to /default.
TEST(PdfCompressArguments, ListFollowsModeResolutionAndDownsampling) {
  EXPECT_EQ(BuildCompressArguments("/in/a.pdf", "/out/b.pdf", 1, 40, true, ""),
            (std::vector<std::string>{"ghostscript", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.7",
                                      "-dPDFSETTINGS=/screen", "-dCompressMode=3", "-dColorImageResolution=40",
                                      "-dNOPAUSE", "-dPreserveAnnots=false", "-dCompressPages=true",
                                      "-dCompressFonts=true", "-dDownsampleColorImages=true",
                                      "-dDownsampleGrayImages=true", "-dDownsampleMonoImages=true",
                                      "-sOutputFile=/out/b.pdf", "/in/a.pdf"}));
  const auto off = BuildCompressArguments("/in/a.pdf", "/out/b.pdf", 1, 150, false, "");
  EXPECT_EQ(off[5], "-dColorImageResolution=150");
  EXPECT_EQ(off[10], "-dDownsampleColorImages=false");
  EXPECT_EQ(off[11], "-dDownsampleGrayImages=false");
  EXPECT_EQ(off[12], "-dDownsampleMonoImages=false");

  const std::pair<int, const char*> presets[] = {{1, "/screen"},  {2, "/ebook"},   {3, "/printer"},
                                                 {4, "/prepress"}, {0, "/default"}, {5, "/default"}};
  for (const auto& [mode, preset] : presets)
    EXPECT_EQ(BuildCompressArguments("/a", "/b", mode, 72, false, "")[3], std::string("-dPDFSETTINGS=") + preset);

  // A password adds one element after the input, so the list grows from 15 to 16 entries.
  const auto withPassword = BuildCompressArguments("/in/a.pdf", "/out/b.pdf", 1, 72, false, "秘密");
  ASSERT_EQ(withPassword.size(), 16u);
  EXPECT_EQ(withPassword[14], "/in/a.pdf");
  EXPECT_EQ(withPassword[15], "-sUserPassword=秘密");

  // "%" would be a page-number template; names that look like options stay file names.
  const auto odd = BuildCompressArguments("-dX.pdf", "%pipe%cat 100%.pdf", 1, 72, false, "");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(odd[13], "-sOutputFile=" + cwd + "/%%pipe%%cat 100%%.pdf");
  EXPECT_EQ(odd[14], cwd + "/-dX.pdf");
}

// Runs an image-heavy three-page PDF at 40 and 30 dpi with downsampling. A success reports code 0
// with the input path as detail, and the page count is kept.
TEST(PdfCompress, ImageHeavyPdfShrinksAtTheDownsamplingResolutions) {
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  const fs::path input = dir.ImagePdf("photos.pdf", 3);
  const std::string before = qxtest::ReadFile(input);
  ASSERT_EQ(pdffx::PopplerPages(input), 3);
  for (int resolution : {40, 30}) {
    SCOPED_TRACE(resolution);
    const fs::path output = dir / ("photos " + std::to_string(resolution) + ".pdf");
    std::ofstream(output) << "";  // the placeholder that reserved the name
    RecordingEngine r;
    r.engine.Compress(Wide(input), Wide(output), 1, resolution, true, L"");
    EXPECT_TRUE(r.failed.empty());
    ASSERT_EQ(r.finished, (std::vector<Report>{{0, L"业务成功", Wide(input)}}));
    EXPECT_LT(pdffx::SizeOf(output) * 4, pdffx::SizeOf(input)) << "at least four times smaller";
    EXPECT_EQ(pdffx::PopplerPages(output), 3);
    EXPECT_EQ(qxtest::ReadFile(input), before) << "the source is never touched";

    // Four reports: one per page, then a final report at 100% on page 3; the percents never go
    // down.
    ASSERT_EQ(r.progress.size(), 4u);
    for (int page = 1; page <= 3; ++page) {
      EXPECT_EQ(r.progress[page - 1].page, page);
      EXPECT_EQ(r.progress[page - 1].total, 3);
    }
    EXPECT_EQ(r.progress.back().percent, 100.0);
    EXPECT_EQ(r.progress.back().page, 3);
    for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_LE(r.progress[i - 1].percent, r.progress[i].percent);
  }
}

// Every awkward file name is used on both sides, and the output folder's name adds parentheses, a
// backslash, a percent sign and CJK characters.
TEST(PdfCompress, AwkwardNamesOnBothSidesOfTheJob) {
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  const fs::path text = dir.TextPdf("text.pdf", 2);
  const fs::path outDir = dir / "out (1) \\ 100% 目录";
  fs::create_directory(outDir);
  for (const char* name : pdffx::kAwkwardNames) {
    SCOPED_TRACE(name);
    const fs::path input = dir / name;
    fs::copy_file(text, input);
    const fs::path output = outDir / name;
    RecordingEngine r;
    r.engine.Compress(Wide(input), Wide(output), 1, 72, false, L"");
    ASSERT_EQ(r.finished, (std::vector<Report>{{0, L"业务成功", Wide(input)}}));
    EXPECT_EQ(pdffx::PopplerPages(output), 2);
  }
  // Nothing was written under a template-expanded or otherwise mangled name.
  EXPECT_EQ(std::distance(fs::directory_iterator(outDir), {}), static_cast<long>(std::size(pdffx::kAwkwardNames)));
}

TEST(PdfCompress, FailuresReportAndLeaveNoOutput) {
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  const fs::path good = dir.TextPdf("good.pdf", 3);

  // Missing input: reported with the input path, the output placeholder is left alone.
  {
    // A missing input fails with -1 and "输入文件错误" before any output is touched, so the empty
    // placeholder stays.
    const fs::path output = dir.Write("missing out.pdf", "");
    RecordingEngine r;
    r.engine.Compress(Wide(dir / "missing.pdf"), Wide(output), 1, 72, false, L"");
    EXPECT_EQ(r.failed, (std::vector<Report>{{-1, L"输入文件错误", Wide(dir / "missing.pdf")}}));
    EXPECT_TRUE(r.finished.empty());
    EXPECT_TRUE(fs::exists(output));
  }
  // Ghostscript refuses the input, or "repairs" it into a document without pages: a
  // business failure, and the half-written output goes.
  const fs::path inputs[] = {
      dir.Write("letter.pdf", "Dear reader, this is a letter and not a PDF.\n"),
      dir.Write("random.pdf", std::string(4000, '\x9c')),
      dir.Write("header only.pdf", "%PDF-1.7\nthis is not a PDF body at all }{ ][\n"),
      dir.Truncated(good, "truncated text.pdf"),
      dir.Truncated(dir.ImagePdf("photos.pdf", 2), "truncated photos.pdf"),
  };
  // Each bad input yields exactly one failed report with a negative code and the input as detail,
  // no finished report, and its placeholder is deleted.
  for (const fs::path& input : inputs) {
    const fs::path output = dir.Write("bad out.pdf", "");
    RecordingEngine r;
    r.engine.Compress(Wide(input), Wide(output), 1, 72, false, L"");
    ASSERT_EQ(r.failed.size(), 1u) << input;
    EXPECT_LT(r.failed[0].code, 0);
    EXPECT_EQ(r.failed[0].message, L"业务失败");
    EXPECT_EQ(r.failed[0].detail, Wide(input));
    EXPECT_TRUE(r.finished.empty());
    EXPECT_FALSE(fs::exists(output));
  }

  // The helper cannot be started, dies on the way, or claims success without writing:
  // each fails this one job.
  const struct {
    const char* script;  // empty: no such program
    int code;
  } helpers[] = {
      {"", gs_error_Fatal},
      {"#!/bin/sh\nkill -SEGV $$\n", gs_error_Fatal},
      {"#!/bin/sh\nprintf 'R\\004\\000\\000\\000\\000\\000\\000\\000'\n", gs_error_ioerror},
  };
  for (const auto& h : helpers) {
    SCOPED_TRACE(h.script);
    const fs::path helper = dir / "fake-helper";
    // Removing the previous script first means the case with an empty script really has no program
    // at that path.
    fs::remove(helper);
    if (*h.script) {
      dir.Write("fake-helper", h.script);
      // owner_all includes the execute bit that the shell script needs to be started.
      fs::permissions(helper, fs::perms::owner_all);
    }
    SetGsJobProgramPath(helper.string());
    const fs::path output = dir.Write("out.pdf", "");
    RecordingEngine r;
    r.engine.Compress(Wide(good), Wide(output), 1, 72, false, L"");
    // A helper that cannot start or dies by signal maps to gs_error_Fatal, and the third script
    // maps to gs_error_ioerror; all three delete the output.
    EXPECT_EQ(r.failed, (std::vector<Report>{{h.code, L"业务失败", Wide(good)}}));
    EXPECT_FALSE(fs::exists(output));
  }
}

// A 100-page job is cancelled from a second thread once page 3 has been reported. It must end as a
// finished report with -1 and "用户退出" rather than a failure, and it leaves no output and no scratch
// files.
TEST(PdfCompress, CancelStopsALongJobAndLeavesNothing) {
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  qxtest::TempDir scratch("gs-scratch");
  // Pointing TMPDIR at an empty scratch folder lets the test see any temporary files the killed
  // job leaves; unsetenv at the end keeps later tests off it.
  setenv("TMPDIR", scratch.path().c_str(), 1);  // to see what the killed job leaves behind
  const fs::path input = dir.ImagePdf("hundred pages.pdf", 100, 2);
  const fs::path output = dir.Write("hundred out.pdf", "");

  RecordingEngine r;
  std::atomic<int> page{0};
  // Replacing the progress callable keeps only the latest page in an atomic, since the canceller
  // thread reads it while the job writes it.
  r.engine.SetProgressCallback([&](double, int p, int) { page = p; });
  r.engine.SetFinishedCallback([&](int c, const std::wstring& m, const std::wstring& d) {
    r.finished.push_back({c, m, d});
  });
  std::thread canceller([&] {
    while (page < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.engine.Cancel();
  });
  r.engine.Compress(Wide(input), Wide(output), 1, 40, true, L"");
  canceller.join();

  ASSERT_EQ(r.finished, (std::vector<Report>{{-1, L"用户退出", Wide(input)}}));
  EXPECT_TRUE(r.failed.empty());
  EXPECT_LT(page.load(), 100) << "the job was stopped, not finished";
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(fs::is_empty(scratch.path())) << "the killed job's scratch files are gone";
  unsetenv("TMPDIR");
}

// Repeats the cancel at 15, 30 and 45 ms after Compress starts, so the stop falls at different
// points of the helper's start-up; each time the scratch folder must end empty.
TEST(PdfCompress, AStopRightAfterTheStartLeavesNoScratchFolder) {
  // The job's scratch folder exists before the helper starts; a stop at any moment of the
  // helper's start still removes it.
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  const fs::path input = dir.ImagePdf("early stop.pdf", 20, 2);
  qxtest::TempDir scratch("gs-scratch");
  setenv("TMPDIR", scratch.path().c_str(), 1);
  for (int delayMs : {15, 30, 45}) {
    SCOPED_TRACE(delayMs);
    const fs::path output = dir.Write("early out.pdf", "");
    RecordingEngine r;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      r.engine.Cancel();
    });
    r.engine.Compress(Wide(input), Wide(output), 1, 40, true, L"");
    canceller.join();
    EXPECT_EQ(r.finished, (std::vector<Report>{{-1, L"用户退出", Wide(input)}}));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the stopped job's scratch folder is gone";
  }
  unsetenv("TMPDIR");
}

// A Cancel issued before Compress is cleared when the run begins, so the job still completes with
// code 0 and "业务成功".
TEST(PdfCompress, AStopRequestBeforeTheRunIsClearedByIt) {
  UseBuiltHelper();
  pdffx::FixtureDir dir;
  const fs::path input = dir.TextPdf("in.pdf", 1);
  RecordingEngine r;
  r.engine.Cancel();
  r.engine.Compress(Wide(input), Wide(dir / "out.pdf"), 1, 72, false, L"");
  EXPECT_EQ(r.finished, (std::vector<Report>{{0, L"业务成功", Wide(input)}}));
}

}  // namespace
