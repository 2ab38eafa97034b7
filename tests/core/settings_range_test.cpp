// The settings range table: every kind of field, values replaced by the default (never clamped
// to a bound), bounds kept, a value that is not a number left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/settings_range.h"

namespace {

struct Record {
  int32_t small = 0;
  int64_t big = 0;
  double real = 0.0;
  float single = 0.0f;
};

const CSettingsRange<Record> kTable[] = {
    {L"small", &Record::small, 2, 1, 2},
    {L"big", &Record::big, 5000000000.0, -10, 6000000000.0},
    {L"real", &Record::real, 0.5, 0.25, 0.75},
    {L"single", &Record::single, 1.1, -1.0, 1.5},
};

TEST(CheckParamRanges, EachKindIsReplacedByItsDefaultOutsideItsRangeAndKeptWithin) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    Record in;
    Record expected;
  } cases[] = {
      {"all inside", {2, -10, 0.75, -1.0f}, {2, -10, 0.75, -1.0f}},
      // 0 lies below min 1: the default 2, not the nearer bound 1.
      {"int below", {0, 0, 0.5, 0.0f}, {2, 0, 0.5, 0.0f}},
      {"64-bit above", {1, 7000000000, 0.5, 0.0f}, {1, 5000000000, 0.5, 0.0f}},
      {"64-bit below", {1, -11, 0.5, 0.0f}, {1, 5000000000, 0.5, 0.0f}},
      {"double above", {1, 0, 0.76, 0.0f}, {1, 0, 0.5, 0.0f}},
      {"float below, default rounded to single", {1, 0, 0.5, -1.01f}, {1, 0, 0.5, 1.1f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record r = c.in;
    CheckParamRanges(kTable, r);
    EXPECT_EQ(r.small, c.expected.small);
    EXPECT_EQ(r.big, c.expected.big);
    EXPECT_EQ(r.real, c.expected.real);
    EXPECT_EQ(r.single, c.expected.single);
  }
  Record notANumber{1, 0, nan, std::numeric_limits<float>::quiet_NaN()};
  CheckParamRanges(kTable, notANumber);
  EXPECT_TRUE(std::isnan(notANumber.real));
  EXPECT_TRUE(std::isnan(notANumber.single));
}

}  // namespace
