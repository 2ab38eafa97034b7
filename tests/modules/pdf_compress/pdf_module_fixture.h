// Shared set-up of the module tests: a data folder of their own (so nothing touches the
// user's), the job helper from the build, rows made and released as the list does, and
// hand-written PDFs whose compressed form is larger than they are.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/global_setting.h"
#include "modules/pdf_compress/gs_job_process.h"
#include "modules/pdf_compress/pdf_file_item.h"
#include "tests/modules/pdf_compress/pdf_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pdfmod {

namespace fs = std::filesystem;

// Every test process gets an empty data home with the data folder in it.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<qxtest::TempDir>("pdfmod-home");
    fs::create_directories(home_->path() / "QXPDFCompressor");
    ::setenv("QXPDF_DATA_HOME", home_->path().c_str(), 1);
    SetGsJobProgramPath(std::string(QX_TEST_PROGRAM_DIR) + "/qx-gs-job");
    GlobalSetting::Instance().doneCreatDir = false;
  }
  void TearDown() override { home_.reset(); }
  static fs::path DataFolder() { return fs::path(std::getenv("QXPDF_DATA_HOME")) / "QXPDFCompressor"; }

 private:
  std::unique_ptr<qxtest::TempDir> home_;
};

inline ::testing::Environment* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

// A row owned as the list owns it: released, not deleted.
struct RowReleaser {
  void operator()(CPDFFileItem* row) const { row->Release(); }
};
using RowPtr = std::unique_ptr<CPDFFileItem, RowReleaser>;
inline RowPtr MakeRow(const fs::path& p) { return RowPtr(new CPDFFileItem(pdffx::Wide(p))); }

// The files directly in a folder, by name.
inline std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pdfmod
