// Points the per-user runtime folder at a fresh temporary folder for one test, so that
// named objects and window sockets of parallel tests never meet. Child processes inherit it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace qxtest {

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::string Folder() const { return dir_.path().string() + "/qxpdf"; }

 private:
  TempDir dir_{"qxrun"};
  std::optional<std::string> saved_;
};

}  // namespace qxtest
