// The icon control: the logo loaded at a size that follows the scale, and the icon fitted into
// the client area, centred, keeping its proportions and never enlarged.
#include <gtest/gtest.h>

#include "ui/controls/icon_ex.h"
#include "ui_fixture.h"

using namespace SOUI;

using IconEx = UiTest;

TEST_F(IconEx, LogoSizeFollowsTheScale) {
  SHostWnd host(L"LAYOUT:gif_host");
  ASSERT_TRUE(host.Create(nullptr));
  auto* icon = host.FindChildByName2<SCtrlIConEx>(L"icon30");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->GetIconName(), L"ICON_LOGO");
  EXPECT_EQ(icon->GetBaseSize(), 24);
  EXPECT_EQ(icon->GetMeasuredSize().cx, 24);
  for (auto [scale, px] : {std::pair{125, 30}, {150, 36}, {175, 42}, {200, 48}, {100, 24}}) {
    host.SetScale(scale);
    EXPECT_EQ(icon->GetMeasuredSize().cx, px) << scale;
    EXPECT_EQ(icon->GetMeasuredSize().cy, px) << scale;
  }
  // The logo is the blue accent at its centre.
  host.Render();
  SAutoRefPtr<SBitmap> shot(host.Render().Snapshot(), false);
  const POINT c = uitest::CenterOf(icon);
  EXPECT_EQ(shot->PixelAt(c.x - 9, c.y - 9), RGBA(0x01, 0x7F, 0xFF, 0xFF));

  // A name that is no icon leaves the control empty, and a scale change tries again.
  EXPECT_EQ(icon->SetAttribute(L"src2", L"NO_SUCH_ICON:24"), S_OK);
  EXPECT_FALSE(icon->GetIcon());
  EXPECT_EQ(icon->GetMeasuredSize().cx, 0);
  host.SetScale(150);
  EXPECT_FALSE(icon->GetIcon());
  EXPECT_EQ(icon->GetIconName(), L"NO_SUCH_ICON");
}

TEST_F(IconEx, IconIsFittedIntoTheClientArea) {
  SHostWnd host(L"LAYOUT:gif_host");
  ASSERT_TRUE(host.Create(nullptr));
  host.Render();
  struct Case {
    const wchar_t* control;
    SIZE icon;
    RECT expected;  // relative to the client area
  } cases[] = {
      {L"icon30", {24, 24}, {3, 3, 27, 27}},
      {L"icon24", {29, 29}, {0, 0, 24, 24}},
      {L"icon20", {32, 16}, {0, 5, 20, 15}},
      {L"icon20", {10, 16}, {5, 2, 15, 18}},
  };
  for (const Case& c : cases) {
    auto* icon = host.FindChildByName2<SCtrlIConEx>(c.control);
    SAutoRefPtr<SBitmap> bmp(SBitmap::Create(c.icon.cx, c.icon.cy), false);
    icon->SetIcon(bmp);
    icon->UpdateIconSize();
    const RECT client = icon->GetClientRect(), dest = icon->IconDestRect();
    EXPECT_EQ(dest.left - client.left, c.expected.left) << U8(c.control) << " " << c.icon.cx << "x" << c.icon.cy;
    EXPECT_EQ(dest.top - client.top, c.expected.top) << U8(c.control);
    EXPECT_EQ(dest.right - client.left, c.expected.right) << U8(c.control);
    EXPECT_EQ(dest.bottom - client.top, c.expected.bottom) << U8(c.control);
  }
}
