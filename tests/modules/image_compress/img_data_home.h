// The image module's tests keep the data folder (settings, module folder, the image library's
// cache) in a temporary home of their own, so nothing touches the user's.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"

namespace imgtest {

class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<qxtest::TempDir>("img-home");
    std::filesystem::create_directories(home_->path() / "QXPDFCompressor");
    ::setenv("QXPDF_DATA_HOME", home_->path().c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<qxtest::TempDir> home_;
};

inline ::testing::Environment* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

}  // namespace imgtest
