// Shared set-up of the image-to-PDF tests: a data folder of their own, the program folder's
// Python runtime and script from the build, stand-in scripts, recorders of the runner's
// reports and a PDF reader (poppler) for what the script wrote.
#pragma once

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/global_setting.h"
#include "modules/image_to_pdf/image2pdf_runner.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace i2pfx {

namespace fs = std::filesystem;
using qxtest::PathFromWide;
using qxtest::WidePath;

inline fs::path ProgramDir() { return fs::path(QX_TEST_PROGRAM_DIR); }
inline std::wstring ProgramPython() { return WidePath(ProgramDir() / "pythonmodel64" / "python.exe"); }
inline std::wstring ProgramScripts() { return WidePath(ProgramDir() / "pys"); }

// Every test process gets an empty data home with the data folder in it; runners use the
// build's program folder.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<qxtest::TempDir>("i2p-home");
    fs::create_directories(home_->path() / "QXPDFCompressor");
    ::setenv("QXPDF_DATA_HOME", home_->path().c_str(), 1);
    SetImage2PdfRuntimeForTest(ProgramPython(), ProgramScripts());
    GlobalSetting::Instance().doneCreatDir = false;
  }
  void TearDown() override { home_.reset(); }
  static fs::path DataFolder() { return fs::path(std::getenv("QXPDF_DATA_HOME")) / "QXPDFCompressor"; }
  static fs::path TempFolder() { return DataFolder() / "temp"; }

 private:
  std::unique_ptr<qxtest::TempDir> home_;
};

inline ::testing::Environment* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

// The entries of a folder (none when it does not exist).
inline std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder with a stand-in "img2pdf.py" of the given Python body; runners use it (with the
// program folder's runtime) while the object lives.
class StandInScript {
 public:
  explicit StandInScript(const std::string& body) : dir_("i2p-pys") {
    dir_.Write("img2pdf.py", "import os, sys, time\n" + body);
    SetImage2PdfRuntimeForTest(ProgramPython(), WidePath(dir_.path()));
  }
  ~StandInScript() { SetImage2PdfRuntimeForTest(ProgramPython(), ProgramScripts()); }
  const fs::path& dir() const { return dir_.path(); }
  // Whether a body that marks "started" in its folder did so within 20 s.
  bool WaitStarted() const {
    for (int i = 0; i < 2000 && !fs::exists(dir() / "started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(dir() / "started");
  }

 private:
  qxtest::TempDir dir_;
};

// What a runner reported, in order.
struct Reports {
  struct Progress {
    double percent;
    int index;
    std::wstring path;
  };
  struct Error {
    int code;
    std::wstring message;
  };
  std::mutex mutex;
  std::vector<Progress> progress;
  std::vector<Error> errors;

  void Attach(CImage2PDFRunner& runner) {
    runner.onProgress = [this](double percent, int index, const std::wstring& path) {
      std::lock_guard<std::mutex> lock(mutex);
      progress.push_back({percent, index, path});
    };
    runner.onError = [this](int code, const std::wstring& message, const std::wstring& detail) {
      EXPECT_TRUE(detail.empty());
      std::lock_guard<std::mutex> lock(mutex);
      errors.push_back({code, message});
    };
  }
  // The (percent, index) pairs of the progress reports.
  std::vector<std::pair<double, int>> Steps() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<double, int>> out;
    for (const auto& p : progress) out.emplace_back(p.percent, p.index);
    return out;
  }
};

// Page sizes of a PDF in points, in page order; empty when poppler cannot read it.
struct PageSize {
  double width;
  double height;
};
inline std::vector<PageSize> PdfPages(const fs::path& pdf) {
  std::vector<PageSize> pages;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  if (!doc || doc->is_locked()) return pages;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) return {};
    const poppler::rectf box = page->page_rect();
    pages.push_back({box.width(), box.height()});
  }
  return pages;
}

// The aspect ratio width / height of pages and images must agree to within a pixel's worth.
inline void ExpectProportions(const PageSize& page, double width, double height) {
  EXPECT_NEAR(page.width / page.height, width / height, 2.0 / std::min(width, height))
      << page.width << "x" << page.height << " for " << width << "x" << height;
}

}  // namespace i2pfx
