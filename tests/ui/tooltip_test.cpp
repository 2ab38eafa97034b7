// Tooltips on the driven clock: the common tip after 300 ms below the pointer, kept inside the
// work area at the right and bottom; a page's bubble at once, centred above its control; hiding
// after 5 seconds and on presses but not on double-clicks; tips updated while shown.
#include <gtest/gtest.h>

#include "platform/soui/shost_backend.h"
#include "platform/soui/srect.h"
#include "platform/win32/tick.h"
#include "ui/mc_listview_ex.h"
#include "ui/tooltips.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

class Tooltips : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    EnableTestClock(1000);
  }
  void TearDown() override {
    if (auto* off = dynamic_cast<SOffscreenBackend*>(app_->GetHostBackend())) off->SetWorkArea(RECT{});
    wnd_.reset();
    DisableTestClock();
    UiTest::TearDown();
  }
  void Open(POINT at = POINT{100, 100}) {
    wnd_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:tip_test");
    ASSERT_TRUE(wnd_->Create(nullptr));
    wnd_->MoveWindow(at.x, at.y, 300, 200);
    wnd_->ShowWindow(SW_SHOWNORMAL);
    wnd_->Render();
    mgr_ = dynamic_cast<SMgrTooltip*>(wnd_->GetToolTip());
    ASSERT_TRUE(mgr_) << "windows on the dialog bases take the program's tooltip";
  }
  void Send(UINT msg, POINT pt, WPARAM keys = 0) { SendMessageW(wnd_->m_hWnd, msg, keys, uitest::At(pt)); }
  // The pointer comes to rest over a point: one move to reach the control, one over it.
  void RestAt(POINT pt) {
    Send(WM_MOUSEMOVE, pt);
    Send(WM_MOUSEMOVE, POINT{pt.x + 1, pt.y});
  }
  void Tick(ULONGLONG ms) {
    AdvanceTestClock(ms);
    uitest::Pump();
  }
  std::unique_ptr<SDlgBaseWnd> wnd_;
  SMgrTooltip* mgr_ = nullptr;
};

}  // namespace

TEST_F(Tooltips, CommonTipAfterItsDelayBelowThePointer) {
  Open();
  STooltipCmn* tip = mgr_->GetDefaultTip();
  ASSERT_TRUE(tip && tip->m_hWnd);
  EXPECT_EQ(GetWindowTextString(tip->m_hWnd), L"template_stooltipcmn");
  RestAt(POINT{40, 30});
  EXPECT_EQ(tip->GetTipText(), L"hello");
  Tick(299);
  EXPECT_FALSE(tip->IsShown());
  Tick(1);
  ASSERT_TRUE(tip->IsShown());
  const RECT rc = tip->GetWindowRect();
  EXPECT_EQ(rc.left, 100 + 41);
  EXPECT_EQ(rc.top, 100 + 30 + 24);
  EXPECT_GT(RectWidth(rc), 10);
  EXPECT_EQ(tip->FindChildByName(L"txt_tip")->GetWindowText(), L"hello");

  // Double-clicks keep it; it goes after five seconds.
  Send(WM_LBUTTONDBLCLK, POINT{41, 30}, MK_LBUTTON);
  EXPECT_TRUE(tip->IsShown());
  Tick(4999);
  EXPECT_TRUE(tip->IsShown());
  Tick(1);
  EXPECT_FALSE(tip->IsShown());

  // It comes back only once the pointer came back; a press hides it at once; so does leaving.
  RestAt(POINT{40, 30});
  Tick(300);
  EXPECT_FALSE(tip->IsShown());
  Send(WM_MOUSEMOVE, POINT{250, 180});
  RestAt(POINT{40, 30});
  Tick(300);
  ASSERT_TRUE(tip->IsShown());
  Send(WM_RBUTTONDOWN, POINT{41, 30}, MK_RBUTTON);
  EXPECT_FALSE(tip->IsShown());
  EXPECT_TRUE(tip->GetTipText().IsEmpty());
  Send(WM_MOUSEMOVE, POINT{250, 180});
  RestAt(POINT{40, 30});
  Tick(300);
  ASSERT_TRUE(tip->IsShown());
  Send(WM_MOUSEMOVE, POINT{250, 180});
  EXPECT_FALSE(tip->IsShown());
}

TEST_F(Tooltips, CommonTipStaysInsideTheWorkAreaAtTheRightAndBottom) {
  auto* off = dynamic_cast<SOffscreenBackend*>(app_->GetHostBackend());
  ASSERT_TRUE(off);
  struct Case {
    POINT window;
    RECT work;
    bool pulledLeft, pulledUp;
  } cases[] = {
      {{100, 100}, {0, 0, 150, 1000}, true, false},   // right edge
      {{100, 100}, {0, 0, 1000, 160}, false, true},   // bottom edge
      {{100, 100}, {400, 400, 1400, 1400}, false, false},  // left and top edges: not corrected
  };
  for (const Case& c : cases) {
    off->SetWorkArea(c.work);
    Open(c.window);
    STooltipCmn* tip = mgr_->GetDefaultTip();
    RestAt(POINT{40, 30});
    Tick(300);
    ASSERT_TRUE(tip->IsShown());
    const RECT rc = tip->GetWindowRect();
    if (c.pulledLeft) EXPECT_EQ(rc.right, c.work.right);
    else EXPECT_EQ(rc.left, 141);
    if (c.pulledUp) EXPECT_EQ(rc.bottom, c.work.bottom);
    else EXPECT_EQ(rc.top, 154);
    wnd_.reset();
  }
}

TEST_F(Tooltips, PageBubbleCentredAboveItsControlAtOnce) {
  Open();
  STooltip bubble;
  ASSERT_TRUE(bubble.CreateTipWindow());
  EXPECT_EQ(bubble.GetShowDelay(), 0u);
  EXPECT_EQ(bubble.GetToolTip(), nullptr) << "a tip window has no tooltip of its own";
  SWindow* ctl = wnd_->FindChildByName(L"row_ctl");
  mgr_->SetWindowTip(ctl, &bubble);
  const RECT c = ctl->GetWindowRect();
  RestAt(POINT{c.left + 10, c.top + 10});
  EXPECT_EQ(bubble.GetTipText(), L"first line\nsecond line") << "the backslash-n breaks the line";
  EXPECT_TRUE(mgr_->GetDefaultTip()->GetTipText().IsEmpty());
  Tick(10);  // the shortest timer
  ASSERT_TRUE(bubble.IsShown());
  const RECT rc = bubble.GetWindowRect();
  EXPECT_EQ((rc.left + rc.right) / 2, 100 + (c.left + c.right) / 2);
  EXPECT_EQ(rc.bottom, 100 + c.top - 2);
  const int twoLines = RectHeight(rc);

  // New tip information while it shows: updated in place.
  mgr_->SetTipInfo(TIPID{reinterpret_cast<ULONG_PTR>(ctl), 0}, c, L"one line", 100);
  EXPECT_TRUE(bubble.IsShown());
  EXPECT_LT(RectHeight(bubble.GetWindowRect()), twoLines);
  EXPECT_EQ((bubble.GetWindowRect().left + bubble.GetWindowRect().right) / 2, 100 + (c.left + c.right) / 2);

  // Hiding through the manager reaches every tip.
  mgr_->HideTip();
  EXPECT_FALSE(bubble.IsShown());
  wnd_.reset();
}

namespace {
// Rows whose state column has a tip; each filled state control is registered with the page's
// bubble, as the module adapters do.
class TipRows : public SMcAdapterBaseEx {
 public:
  TipRows(SMgrTooltip* mgr, IToolTip* bubble) : mgr_(mgr), bubble_(bubble) {}
  int getCount() override { return 20; }
  void getView(int row, SItemPanel* item, pugi::xml_node tpl) override {
    if (item->GetChildrenCount() == 0) item->InitFromXml(tpl);
    SWindow* state = item->FindChildByName(L"col_state");
    state->SetToolTipText(SStringW(L"row ") + SStringW(std::to_wstring(row)) + L"\\nfailed");
    mgr_->SetWindowTip(state, bubble_);
  }
  SStringW GetColumnName(int col) const override { return col == 0 ? L"col_name" : L"col_state"; }
  bool OnMoveItems(int, SelectionList&) override { return false; }

 private:
  SMgrTooltip* mgr_;
  IToolTip* bubble_;
};
}  // namespace

TEST_F(Tooltips, RowControlsOfAFileListUseThePageBubble) {
  Open();
  STooltip bubble;
  ASSERT_TRUE(bubble.CreateTipWindow());
  wnd_->GetRoot()->CreateChildrenFromXml(
      L"<mclistviewex name='lv' pos='0,60,-0,-0' headerHeight='20' dividerSize='0'>"
      L"<ctrlheader matchParent='1'><items><item width='150' weight='1'>a</item><item width='150'>b</item></items>"
      L"</ctrlheader><template itemHeight='30'><window name='col_name'/><window name='col_state'/></template>"
      L"</mclistviewex>");
  auto* lv = wnd_->FindChildByName2<SMCListViewEx>(L"lv");
  SAutoRefPtr<TipRows> rows(new TipRows(mgr_, &bubble), false);
  ASSERT_TRUE(lv->SetAdapter(rows));
  wnd_->Render();
  const RECT row2 = lv->ItemRect(2);
  RestAt(POINT{220, (row2.top + row2.bottom) / 2});  // the state column of row 2
  EXPECT_EQ(bubble.GetTipText(), L"row 2\nfailed");
  Tick(10);
  EXPECT_TRUE(bubble.IsShown());
  EXPECT_FALSE(mgr_->GetDefaultTip()->IsShown());
  // The name column has no tip of its own: nothing shows there.
  RestAt(POINT{40, (row2.top + row2.bottom) / 2});
  EXPECT_FALSE(bubble.IsShown());
  wnd_.reset();
}
