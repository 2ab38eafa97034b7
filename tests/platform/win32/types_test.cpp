#include "platform/win32/types.h"

#include <gtest/gtest.h>

// The packing helpers carry coordinates and ids through wParam/lParam; negative
// coordinates must survive the round trip.
TEST(Win32Types, PackAndUnpackCoordinates) {
  const LPARAM lp = MAKELPARAM(static_cast<WORD>(-5), 300);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), 300);
  EXPECT_EQ(LOWORD(MAKEWPARAM(10000, 2)), 10000);
  EXPECT_EQ(HIWORD(MAKEWPARAM(10000, 2)), 2);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}
