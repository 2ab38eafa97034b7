// The stars rating: the stars the pointer points at light up; sizing and painting from the
// star skins. The switch: a click slides the thumb on the driven clock and tells the new state
// once it arrives; clicks during the move are ignored; the thumb stays within the range.
#include <gtest/gtest.h>

#include "platform/soui/shostwnd.h"
#include "platform/soui/srect.h"
#include "test_skins.h"
#include "platform/win32/tick.h"
#include "ui/controls/stars_rating.h"
#include "ui/controls/switch_control.h"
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
    DisableTestClock();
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

namespace {

constexpr COLORREF kRailOff = RGBA(0xCC, 0xCC, 0xCC, 0xFF), kRailOn = RGBA(0x01, 0x7F, 0xFF, 0xFF);

class Switch : public StarsSwitch {
 protected:
  SWitchControl* OpenSwitch(const wchar_t* attrs) {
    uitest::AddColorSkin(*app_, L"sw_off", 60, 16, {kRailOff});
    uitest::AddColorSkin(*app_, L"sw_on", 60, 16, {kRailOn});
    uitest::AddColorSkin(*app_, L"sw_thumb", 20, 20, {RGBA(0xFF, 0xFF, 0xFF, 0xFF)});
    SStringW markup = L"<switchcontrol name='ctl' pos='10,10' size='60,24' bkgndSkin='sw_off' bkgndSkinSelect='sw_on'"
                      L" thumbSkin='sw_thumb' ";
    markup = markup + attrs + L"/>";
    auto* sw = Open<SWitchControl>(markup.c_str());
    if (sw) {
      sw->SubscribeEvent(EventWBSelChanging::EventID, Subscriber([this](EventArgs* e) {
        events_.push_back(static_cast<EventWBSelChanging*>(e)->bSelected);
        return true;
      }));
    }
    return sw;
  }
  void ClickAt(POINT pt) {
    SendMessageW(host_->m_hWnd, WM_MOUSEMOVE, 0, uitest::At(pt));
    SendMessageW(host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, uitest::At(pt));
    SendMessageW(host_->m_hWnd, WM_LBUTTONUP, 0, uitest::At(pt));
  }
  void Tick() {
    AdvanceTestClock(10);
    uitest::Pump();
  }
  std::vector<bool> events_;
};

}  // namespace

TEST_F(Switch, SlidesOnTheDrivenClockAndTellsTheStateAtTheEnd) {
  EnableTestClock(1000);
  SWitchControl* sw = OpenSwitch(L"changeTime='200'");
  ASSERT_TRUE(sw);
  EXPECT_FALSE(sw->GetState());
  ClickAt(POINT{20, 22});  // on the thumb
  EXPECT_TRUE(sw->GetState());
  EXPECT_TRUE(sw->IsMoving());
  std::vector<int> values;
  for (int i = 0; i < 10; ++i) {
    Tick();
    values.push_back(sw->GetValue());
    if (i == 3) ClickAt(POINT{20, 22});  // ignored while moving
  }
  EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_TRUE(events_.empty()) << "told only when the thumb arrives";
  Tick();
  EXPECT_EQ(events_, std::vector<bool>{true});
  EXPECT_FALSE(sw->IsMoving());
  EXPECT_TRUE(sw->GetState());
  SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
  EXPECT_EQ(shot->PixelAt(15, 22), kRailOn) << "the rail of the on state";

  // Back off.
  ClickAt(POINT{60, 22});
  for (int i = 0; i < 11; ++i) Tick();
  EXPECT_EQ(sw->GetValue(), 0);
  EXPECT_EQ(events_, (std::vector<bool>{true, false}));
}

TEST_F(Switch, JumpsWithoutChangeTimeAndStaysInItsRange) {
  EnableTestClock(1000);
  SWitchControl* sw = OpenSwitch(L"currentState='1'");
  ASSERT_TRUE(sw);
  EXPECT_TRUE(sw->GetState()) << "the layout's state";
  EXPECT_EQ(sw->GetValue(), 100);
  ClickAt(POINT{30, 22});
  EXPECT_FALSE(sw->GetState());
  EXPECT_EQ(sw->GetValue(), 0);
  EXPECT_EQ(events_, std::vector<bool>{false});

  // A range that is no multiple of the step: the thumb stops at the maximum.
  sw = OpenSwitch(L"changeTime='200' max='95'");
  events_.clear();
  ClickAt(POINT{20, 22});
  std::vector<int> values;
  for (int i = 0; i < 12 && sw->IsMoving(); ++i) {
    Tick();
    values.push_back(sw->GetValue());
  }
  EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 95}));
  EXPECT_EQ(events_, std::vector<bool>{true});
}

TEST_F(Switch, HitTest) {
  SWitchControl* sw = OpenSwitch(L"");
  ASSERT_TRUE(sw);
  // Client (10,10)-(70,34); the rail band 14..30; the thumb 20 x 20 at the left, 12..32.
  const RECT thumb = sw->SwitchThumbRect();
  EXPECT_EQ(thumb.left, 10);
  EXPECT_EQ(thumb.top, 12);
  struct Case {
    int x, y, off, on;
  } cases[] = {
      {20, 22, 2, 1},   // the thumb when off; when on, the rail left of the thumb
      {35, 22, 0, 1},   // the rail's middle
      {65, 22, -1, 2},  // past the rail's inner end when off; the thumb when on
      {40, 12, -1, -1}, // above the rail band
  };
  for (const Case& c : cases) EXPECT_EQ(sw->HitTest(POINT{c.x, c.y}), c.off) << c.x << "," << c.y;
  sw->Toggle();
  for (const Case& c : cases) EXPECT_EQ(sw->HitTest(POINT{c.x, c.y}), c.on) << c.x << "," << c.y << " on";
  // A press outside the rail does nothing.
  ClickAt(POINT{40, 11});
  EXPECT_TRUE(sw->GetState());
  EXPECT_TRUE(sw->MatchesTag(L"switchcontrol") && sw->MatchesTag(L"sliderbar") && sw->MatchesTag(L"progress"));
}
