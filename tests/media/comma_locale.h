// A locale that writes numbers with a decimal comma, made by the test with localedef, for the
// process-wide LC_NUMERIC while the object lives.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/media/media_fixtures.h"

namespace qxtest {

class CommaLocale {
 public:
  CommaLocale() {
    const std::string made = (dir_ / "de_DE.UTF-8").string();
    if (!RunTool("/usr/bin/localedef", {"--quiet", "-i", "de_DE", "-f", "UTF-8", made})) return;
    const char* old = std::getenv("LOCPATH");
    if (old) oldPath_ = old;
    hadPath_ = old != nullptr;
    setenv("LOCPATH", dir_.path().c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (hadPath_) setenv("LOCPATH", oldPath_.c_str(), 1);
    else unsetenv("LOCPATH");
  }
  CommaLocale(const CommaLocale&) = delete;

  // False when the locale could not be made (Debian package "locales" missing).
  bool active() const { return active_; }

 private:
  TempDir dir_{"locales"};
  std::string oldPath_;
  bool hadPath_ = false;
  bool active_ = false;
};

}  // namespace qxtest
