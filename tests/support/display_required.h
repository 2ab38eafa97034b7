// Window tests need an X display. CTest starts each of them on an Xvfb of its own
// (tests/support/own_display.sh); without a display they fail instead of skipping, since CTest
// counts a skipped test as passed and a launcher that was not applied would go unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qxtest {

inline bool HasDisplayVariable() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// Why the test failed and how to run it.
inline std::string NoDisplayMessage() {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string program = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "<test program>";
  std::string filter = "*";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    filter = std::string(info->test_suite_name()) + "." + info->name();
  return "no X display: window tests run through CTest (ctest --test-dir build -L gui), which gives "
         "each an Xvfb of its own, or by hand as tests/support/own_display.sh " + program +
         " --gtest_filter=" + filter;
}

}  // namespace qxtest

// Ends the test (from SetUp or the body) with a failure when there is no display to open.
#define QX_REQUIRE_DISPLAY()                                                     \
  do {                                                                           \
    if (!::qxtest::HasDisplayVariable()) FAIL() << ::qxtest::NoDisplayMessage(); \
  } while (0)
