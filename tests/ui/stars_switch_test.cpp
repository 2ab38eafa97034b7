// The stars rating: the stars the pointer points at light up; sizing and painting from the
// star skins.
#include <gtest/gtest.h>

#include "platform/soui/shostwnd.h"
#include "platform/soui/srect.h"
#include "test_skins.h"
#include "ui/controls/stars_rating.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

class StarsSwitch : public UiTest {
 protected:
  template <class T>
  T* Open(const wchar_t* markup, int width = 300, int height = 80) {
    host_ = std::make_unique<SHostWnd>();
    EXPECT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, width, height));
    host_->GetRoot()->CreateChildrenFromXml(markup);
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
    return host_->FindChildByName2<T>(L"ctl");
  }
  void TearDown() override {
    host_.reset();
    UiTest::TearDown();
  }
  void MoveTo(POINT pt, WPARAM keys = 0) { SendMessageW(host_->m_hWnd, WM_MOUSEMOVE, keys, uitest::At(pt)); }
  std::unique_ptr<SHostWnd> host_;
};

constexpr COLORREF kOff = RGBA(200, 200, 200, 255), kOn = RGBA(255, 170, 0, 255);

}  // namespace

TEST_F(StarsSwitch, StarsLightUpToThePointer) {
  uitest::AddColorSkin(*app_, L"star_off", 20, 20, {kOff});
  uitest::AddColorSkin(*app_, L"star_on", 20, 20, {kOn});
  auto* stars = Open<SStarsRating>(
      L"<starsrating name='ctl' pos='10,10' starfore='star_off' starchoose='star_on' stargap='4' starnums='5'/>"
      L"<starsrating name='wide' pos='10,40' size='150,20' starfore='star_off' starchoose='star_on' stargap='4'"
      L" starnums='5'/>");
  ASSERT_TRUE(stars);
  EXPECT_EQ(RectWidth(stars->GetWindowRect()), 5 * 20 + 4 * 4) << "sized to its stars";
  EXPECT_EQ(RectHeight(stars->GetWindowRect()), 20);
  stars = host_->FindChildByName2<SStarsRating>(L"wide");
  const RECT rc = stars->GetWindowRect();
  EXPECT_EQ(stars->GetLitCount(), 1);

  struct Step {
    int x;  // from the left edge
    int lit;
  } steps[] = {{30, 2}, {0, 1}, {119, 5}, {23, 1}, {24, 2}, {120, 2}, {200, 2}};
  for (const Step& s : steps) {
    MoveTo(POINT{rc.left + s.x, rc.top + 5});
    EXPECT_EQ(stars->GetLitCount(), s.lit) << "x=" << s.x;
  }
  // Leaving the control keeps the count; the lit stars are drawn over the others.
  SendMessageW(host_->m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(stars->GetLitCount(), 2);
  SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
  EXPECT_EQ(shot->PixelAt(rc.left + 10, rc.top + 10), kOn);
  EXPECT_EQ(shot->PixelAt(rc.left + 24 + 10, rc.top + 10), kOn);
  EXPECT_EQ(shot->PixelAt(rc.left + 48 + 10, rc.top + 10), kOff);
  EXPECT_NE(shot->PixelAt(rc.left + 21, rc.top + 10), kOff) << "the gap is not painted";
}

TEST_F(StarsSwitch, StarsWithoutASkinDrawNothing) {
  auto* stars = Open<SStarsRating>(
      L"<starsrating name='ctl' pos='10,10' starnums='5' stargap='0x4' starchoose='no_such_skin' text='abc'/>");
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->GetGap(), 4) << "hexadecimal numbers";
  EXPECT_FALSE(stars->GetLitSkin()) << "an unknown skin leaves the skin unset";
  const SIZE plain = stars->SWindow::MeasureContent(-1, -1);
  EXPECT_EQ(stars->MeasureContent(-1, -1).cx, plain.cx) << "sized like a plain window";
  const RECT rc = stars->GetWindowRect();
  MoveTo(POINT{rc.left + 2, rc.top + 2});
  EXPECT_EQ(stars->GetLitCount(), 1) << "nothing to point at";
}
