// Scrolling panels, scroll views and the virtual list view: a 100,000-row list scrolled by the
// wheel, keys, thumb and rail keeps panels only for its visible rows and recycles them; scroll
// ranges follow the page and the total; row panels route clicks, hover, events and tips;
// flexible rows are measured; a snapshot of a list.
#include <cairo.h>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/tick.h"
#include "soui_fixture.h"
#include "soui_input.h"
#include "tests/support/counting_rows.h"

using namespace SOUI;
using namespace soui_test;

namespace {

// Rows "row N"; counts the rows it filled and the panels it was handed.
class RowsAdapter : public qxtest::CountingRows<SAdapterBase> {
 public:
  using CountingRows::CountingRows;

 protected:
  void FillRow(int position, SItemPanel* item) override {
    SStringW text;
    text.Format(L"row %d", position);
    item->FindChildByName(L"txt")->SetWindowText(text);
    item->SetUserData(static_cast<ULONG_PTR>(position));
    if (SWindow* tall = item->FindChildByName(L"tall")) {
      // Flexible rows: every third row is twice as high.
      tall->SetAttribute(L"height", position % 3 == 0 ? L"60" : L"30");
    }
  }
};

const wchar_t kFixedList[] =
    L"<listview name='lv' pos='0,0,-0,-0' colorBkgnd='#FFFFFF'>"
    L"<template itemHeight='30' colorHover='#E8F2FF' colorSelected='#017FFF40'>"
    L"<text name='txt' pos='10,0,-60,-0' colorText='#333333'/>"
    L"<button name='btn' pos='-56,4,-6,-4' text='open' colorBkgnd='#017FFF' colorText='#FFFFFF' tip='open this row'"
    L" cursor='hand'/>"
    L"</template></listview>";

class Lists : public SouiTest {
 protected:
  void Open(const wchar_t* markup, int width, int height) {
    host_ = std::make_unique<SHostWnd>();
    ASSERT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, width, height));
    host_->GetRoot()->CreateChildrenFromXml(markup);
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
    lv_ = sobj_cast<SListView>(host_->FindChildByName(L"lv"));
  }
  void TearDown() override {
    host_.reset();
    SouiTest::TearDown();
  }
  HWND hwnd() const { return host_->m_hWnd; }
  // The panels alive now: the visible ones and those waiting in the recycle lists.
  int PanelsAlive() const { return lv_->GetVisibleItemCount() + lv_->GetRecycledItemCount(); }
  void ExpectRowsShown(int first, int count) {
    EXPECT_EQ(lv_->GetFirstVisibleItem(), first);
    EXPECT_EQ(lv_->GetVisibleItemCount(), count);
    for (int i = first; i < first + count; ++i) {
      SItemPanel* panel = lv_->GetItemPanel(i);
      ASSERT_TRUE(panel) << i;
      EXPECT_EQ(static_cast<int>(panel->GetUserData()), i);
    }
  }

  std::unique_ptr<SHostWnd> host_;
  SListView* lv_ = nullptr;
};

}  // namespace

TEST_F(Lists, HundredThousandRowsScrollWithPanelsOnlyForVisibleRows) {
  Open(kFixedList, 300, 200);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(100000), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  std::vector<int> thumbCodes;
  lv_->SubscribeEvent(EventScroll::EventID, Subscriber([&](EventArgs* e) {
    thumbCodes.push_back(static_cast<EventScroll*>(e)->nSbCode);
    return true;
  }));

  // 200 pixels of 30-pixel rows: rows 0..6, the last one cut.
  ExpectRowsShown(0, 7);
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  lv_->GetScrollInfo(&si, TRUE);
  EXPECT_TRUE(lv_->HasScrollBar(TRUE));
  EXPECT_FALSE(lv_->HasScrollBar(FALSE));
  EXPECT_EQ(si.nMax, 100000 * 30 - 1);
  EXPECT_EQ(si.nPage, 200u);

  // Wheel: one notch down is one row; offered to the hovered row first (which does not take it).
  MoveTo(hwnd(), POINT{100, 100});
  rows->views = 0;
  Wheel(hwnd(), POINT{100, 100}, -120);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 30);
  ExpectRowsShown(1, 7);
  EXPECT_EQ(rows->views, 7) << "a scroll fills the visible rows, and only them";
  Wheel(hwnd(), POINT{100, 100}, -3 * 120);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 120);
  ExpectRowsShown(4, 7);
  Wheel(hwnd(), POINT{100, 100}, 60);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 120) << "half a notch waits for the other half";
  Wheel(hwnd(), POINT{100, 100}, 60);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 90);

  // Keys: a click makes a row current and focuses the list; End and Home go to the ends.
  Click(hwnd(), POINT{50, 10});  // row 3 (scrolled by 90: 90 + 10 = 100 -> row 3)
  EXPECT_EQ(lv_->GetSel(), 3);
  EXPECT_TRUE(lv_->IsFocused());
  Key(hwnd(), VK_END);
  EXPECT_EQ(lv_->GetSel(), 99999);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 100000 * 30 - 200);
  ExpectRowsShown(99993, 7);
  Key(hwnd(), VK_UP);
  EXPECT_EQ(lv_->GetSel(), 99998);
  Key(hwnd(), VK_PRIOR);
  EXPECT_EQ(lv_->GetSel(), 99998 - 6);
  Key(hwnd(), VK_HOME);
  EXPECT_EQ(lv_->GetSel(), 0);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);
  Key(hwnd(), VK_NEXT);
  EXPECT_EQ(lv_->GetSel(), 6);

  // Thumb: dragged by a third of its travel, the list moves by a third of its range.
  const RECT rail = lv_->GetPartRect(TRUE, SSkinScrollbar::kRail);
  RECT thumb = lv_->GetPartRect(TRUE, SSkinScrollbar::kThumb);
  ASSERT_FALSE(thumb.bottom <= thumb.top);
  EXPECT_EQ(thumb.bottom - thumb.top, lv_->GetSbWidth()) << "a tiny page gets the smallest thumb";
  const int room = (rail.bottom - rail.top) - (thumb.bottom - thumb.top);
  const POINT grip = CenterOf(thumb);
  const int startPos = lv_->GetScrollPos(TRUE);
  thumbCodes.clear();
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(grip));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{grip.x, grip.y + room / 3}));
  const int travel = 100000 * 30 - 200;
  EXPECT_EQ(lv_->GetScrollPos(TRUE), startPos + static_cast<int>(static_cast<long long>(room / 3) * travel / room));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{grip.x + 40, grip.y + room * 2}));
  EXPECT_EQ(lv_->GetScrollPos(TRUE), travel) << "dragged past the end: the last page";
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, At(POINT{grip.x + 40, grip.y + room * 2}));
  EXPECT_EQ(thumbCodes, (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK}));
  EXPECT_EQ(host_->GetCapture(), nullptr);
  ExpectRowsShown(99993, 7);

  // Rail: a press above the thumb pages up by one page.
  thumb = lv_->GetPartRect(TRUE, SSkinScrollbar::kThumb);
  Click(hwnd(), POINT{grip.x, thumb.top - 20});
  EXPECT_EQ(lv_->GetScrollPos(TRUE), travel - 200);

  // Across all of it: never more panels than the rows a page can show, and all of them are
  // either visible or waiting for reuse.
  EXPECT_LE(rows->panels.size(), 8u);
  EXPECT_EQ(PanelsAlive(), static_cast<int>(rows->panels.size()));
}

TEST_F(Lists, ScrollRangeFollowsPageAndTotal) {
  Open(kFixedList, 300, 200);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(100000), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  lv_->HandleScroll(TRUE, SB_BOTTOM, 0);
  ExpectRowsShown(99993, 7);

  // A taller window: a bigger page, more rows shown, still at the end.
  host_->SetWindowPos(nullptr, 0, 0, 300, 410, SWP_NOMOVE | SWP_NOZORDER);
  host_->Render();
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  lv_->GetScrollInfo(&si, TRUE);
  EXPECT_EQ(si.nPage, 410u);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 100000 * 30 - 410);
  EXPECT_EQ(lv_->GetVisibleItemCount(), 14);

  // Fewer rows than fit: no bar, position 0, one panel per row.
  rows->count = 5;
  rows->notifyDataSetChanged();
  EXPECT_FALSE(lv_->HasScrollBar(TRUE));
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);
  ExpectRowsShown(0, 5);
  EXPECT_EQ(lv_->GetRecycledItemCount(), static_cast<int>(rows->panels.size()) - 5);
  const RECT client = lv_->GetClientRect();
  EXPECT_EQ(lv_->GetItemPanel(0)->GetWindowRect().right, client.right - client.left) << "rows span the client width";

  // Back to many rows: the bar returns and the rows narrow by its width.
  rows->count = 1000;
  rows->notifyDataSetChanged();
  EXPECT_TRUE(lv_->HasScrollBar(TRUE));
  EXPECT_EQ(lv_->GetItemPanel(0)->GetWindowRect().right, 300 - lv_->GetSbWidth());
  rows->count = 0;
  rows->notifyDataSetChanged();
  EXPECT_EQ(lv_->GetVisibleItemCount(), 0);
  EXPECT_EQ(lv_->GetFirstVisibleItem(), -1);
}

TEST_F(Lists, SelectionEventsRowStatesAndCancel) {
  Open(kFixedList, 300, 200);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(50), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  std::vector<std::pair<int, int>> changing, changed;
  bool veto = false;
  lv_->SubscribeEvent(EventLVSelChanging::EventID, Subscriber([&](EventArgs* e) {
    auto* evt = static_cast<EventLVSelChanging*>(e);
    changing.emplace_back(evt->iOldSel, evt->iNewSel);
    evt->bCancel = veto;
    return true;
  }));
  lv_->SubscribeEvent(EventLVSelChanged::EventID, Subscriber([&](EventArgs* e) {
    auto* evt = static_cast<EventLVSelChanged*>(e);
    changed.emplace_back(evt->iOldSel, evt->iNewSel);
    return true;
  }));
  Click(hwnd(), POINT{40, 45});  // row 1
  EXPECT_EQ(lv_->GetSel(), 1);
  EXPECT_TRUE(lv_->GetItemPanel(1)->IsChecked());
  EXPECT_TRUE(lv_->GetItemPanel(1)->GetState() & WndState_Hover);
  MoveTo(hwnd(), POINT{40, 75});  // row 2
  EXPECT_FALSE(lv_->GetItemPanel(1)->GetState() & WndState_Hover);
  EXPECT_TRUE(lv_->GetItemPanel(2)->GetState() & WndState_Hover);
  Key(hwnd(), VK_DOWN);
  EXPECT_EQ(lv_->GetSel(), 2);
  EXPECT_FALSE(lv_->GetItemPanel(1)->IsChecked());
  veto = true;
  Key(hwnd(), VK_DOWN);
  EXPECT_EQ(lv_->GetSel(), 2) << "a cancelled change keeps the row";
  veto = false;
  lv_->SetSel(7);  // by code, without events
  EXPECT_EQ(lv_->GetSel(), 7);
  EXPECT_EQ(changing, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}}));

  // A selected row scrolled away and back keeps its check state from the list, not from the
  // panel it had.
  auto checkedRows = [&] {
    std::vector<int> rowsChecked;
    for (int i = lv_->GetFirstVisibleItem(); i < lv_->GetFirstVisibleItem() + lv_->GetVisibleItemCount(); ++i)
      if (lv_->GetItemPanel(i)->IsChecked()) rowsChecked.push_back(i);
    return rowsChecked;
  };
  lv_->HandleScroll(TRUE, SB_BOTTOM, 0);
  EXPECT_EQ(checkedRows(), std::vector<int>{});
  lv_->HandleScroll(TRUE, SB_TOP, 0);
  EXPECT_EQ(checkedRows(), std::vector<int>{});
  lv_->EnsureVisible(7);
  EXPECT_EQ(lv_->GetFirstVisibleItem(), 1);
  EXPECT_EQ(checkedRows(), std::vector<int>{7});
  EXPECT_EQ(lv_->GetDialogCode(), 0x80000001u) << "arrow and system keys";
}

TEST_F(Lists, RowWindowsGetClicksTipsCursorsAndTheirEventsReachTheHost) {
  struct Host : SHostWnd {
    std::vector<std::pair<int, int>> events;  // (wrapped id, row)
    BOOL HandleEvent(EventArgs* evt) override {
      if (auto* of = sobj_cast<EventOfPanel>(evt)) events.emplace_back(of->pOrgEvt->GetID(), static_cast<int>(of->pPanel->GetUserData()));
      return FALSE;
    }
  };
  auto host = std::make_unique<Host>();
  ASSERT_TRUE(host->Create(nullptr, WS_POPUP, 0, 0, 0, 300, 200));
  host->GetRoot()->CreateChildrenFromXml(kFixedList);
  host->Render();
  auto* lv = host->FindChildByName2<SListView>(L"lv");
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(20), false);
  lv->SetAdapter(rows);
  int clickedRow = -1;
  // The adapter's way: the handler reads the row from the panel that holds the button.
  for (int i = 0; i < lv->GetVisibleItemCount(); ++i)
    lv->GetItemPanel(i)->FindChildByName(L"btn")->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs* e) {
      clickedRow = static_cast<int>(static_cast<SWindow*>(e->sender)->GetRoot()->GetUserData());
      return false;
    }));
  const RECT btn = lv->GetItemPanel(2)->FindChildByName(L"btn")->GetWindowRect();  // panel coordinates
  const POINT onBtn{btn.left + 5, 60 + btn.top + 5};
  MoveTo(host->m_hWnd, onBtn);
  EXPECT_EQ(host->GetCursorName(), L"hand");
  auto* tip = dynamic_cast<SToolTipRecorder*>(host->GetToolTip());
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->CurrentText(), L"open this row");
  EXPECT_EQ(tip->CurrentRect().top, 60 + btn.top) << "the tip area is in host coordinates";
  SendMessageW(host->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(onBtn));
  EXPECT_EQ(host->GetCapture(), lv) << "the row's button holds the capture through the list";
  SendMessageW(host->m_hWnd, WM_LBUTTONUP, 0, At(onBtn));
  EXPECT_EQ(clickedRow, 2);
  EXPECT_EQ(lv->GetSel(), 2) << "the press on the row selected it first";
  EXPECT_NE(std::find(host->events.begin(), host->events.end(), std::make_pair(int(EVT_CMD), 2)), host->events.end());
  MoveTo(host->m_hWnd, POINT{20, 65});
  EXPECT_EQ(host->GetCursorName(), L"arrow");
  EXPECT_EQ(tip->CurrentText(), L"");
}

// A list that goes with its rows still shown (here taken out of its host and released, so only
// its destructor destroys the row panels) hears their windows' destroy events while it is being
// deleted: the reference it takes on itself to raise them must not delete it a second time.
TEST_F(Lists, AListReleasedWithRowsShownIsDeletedOnce) {
  Open(kFixedList, 300, 200);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(20), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  ASSERT_GT(lv_->GetVisibleItemCount(), 0);
  int destroyEvents = 0;
  lv_->GetEventSet()->AddEvent(EventOfPanel::EventID, EventOfPanel::GetClassName());
  lv_->SubscribeEvent(EventOfPanel::EventID, Subscriber([&](EventArgs* e) {
    if (static_cast<EventOfPanel*>(e)->pOrgEvt->GetID() == EVT_DESTROY) ++destroyEvents;
    return true;
  }));
  ASSERT_TRUE(host_->GetRoot()->RemoveChild(lv_));
  lv_->Release();
  lv_ = nullptr;
  EXPECT_GT(destroyEvents, 0) << "the rows' windows were destroyed with the list";
  EXPECT_EQ(rows->RefCount(), 1) << "the list let its adapter go";
}

namespace {
// A window that counts its timer ticks (rows may hold one: their timers run in the list's host).
class TickCounter : public SWindow {
  SOUI_CLASS_NAME(TickCounter, SWindow, L"tickcounter", Window)
 public:
  int ticks = 0;

 protected:
  void OnTimer(UINT_PTR) override { ++ticks; }
};
}  // namespace

TEST_F(Lists, RowWindowTimersStopWhenTheListLeavesItsHost) {
  app_->RegisterWindowClass<TickCounter>();
  EnableTestClock(1000);
  Open(L"<listview name='lv' pos='0,0,-0,-0'><template itemHeight='30'><text name='txt' pos='0,0,-0,-0'/>"
       L"<tickcounter name='tc' pos='0,0,10,10'/></template></listview>",
       300, 200);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(20), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  SAutoRefPtr<TickCounter> tc(sobj_cast<TickCounter>(lv_->GetItemPanel(0)->FindChildByName(L"tc")));
  ASSERT_TRUE(tc);
  ASSERT_TRUE(tc->SetTimer(5, 100));
  AdvanceTestClock(100);
  Pump();
  EXPECT_EQ(tc->ticks, 1);
  // Out of the host, then gone with its rows: the host has no tick left for them.
  ASSERT_TRUE(host_->GetRoot()->RemoveChild(lv_));
  AdvanceTestClock(100);
  Pump();
  EXPECT_EQ(tc->ticks, 1);
  lv_->Release();
  lv_ = nullptr;
  AdvanceTestClock(100);
  Pump();
  EXPECT_EQ(tc->ticks, 1);
  DisableTestClock();
}

TEST_F(Lists, FlexibleRowsAreMeasuredWhenShown) {
  Open(L"<listview name='lv' pos='0,0,-0,-0' dividerSize='2'>"
       L"<template defHeight='30'><window name='tall' size='-2,30' layout='vbox'><text name='txt'/></window>"
       L"</template></listview>",
       200, 200);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(1000), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  IListViewItemLocator* loc = lv_->GetItemLocator();
  ASSERT_FALSE(loc->IsFixHeight());
  // Rows 0 and 3 are 60 high, the others 30, with gaps of 2: 0@0, 1@62, 2@94, 3@126, 4@188.
  EXPECT_EQ(loc->GetItemHeight(0), 60);
  EXPECT_EQ(loc->Item2Position(3), 126);
  EXPECT_EQ(loc->Item2Position(4), 188);
  ExpectRowsShown(0, 5);
  const int measuredTotal = 60 + 30 + 30 + 60 + 30 + 995 * 30 + 999 * 2;
  EXPECT_EQ(loc->GetTotalHeight(), measuredTotal);
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  lv_->GetScrollInfo(&si, TRUE);
  EXPECT_EQ(si.nMax, measuredTotal - 1) << "the range follows the measured rows";
  // The row at a position, gaps included, in both directions.
  const struct {
    int pos, row;
  } at[] = {{0, 0}, {59, 0}, {61, 0}, {62, 1}, {125, 2}, {126, 3}, {-1, -1}, {measuredTotal, -1}};
  for (const auto& c : at) EXPECT_EQ(loc->Position2Item(c.pos), c.row) << c.pos;
  EXPECT_EQ(loc->Position2Item(measuredTotal - 1), 999);
  EXPECT_EQ(lv_->GetItemPanel(3)->GetWindowRect().bottom, 60);
}

TEST_F(Lists, ScrollViewMovesItsChildrenInAView) {
  Open(L"<scrollview name='sv' pos='0,0,-0,-0' viewSize='-2,600' scrollSpeed='25'>"
       L"<window name='top' pos='0,0,-0,50' colorBkgnd='#FF0000'/>"
       L"<window name='bottom' pos='0,550,-0,600' colorBkgnd='#00FF00'/>"
       L"</scrollview>",
       200, 200);
  auto* sv = host_->FindChildByName2<SScrollView>(L"sv");
  ASSERT_TRUE(sv);
  EXPECT_TRUE(sv->HasScrollBar(TRUE));
  EXPECT_FALSE(sv->HasScrollBar(FALSE));
  EXPECT_EQ(sv->GetViewSize().cx, 200 - sv->GetSbWidth()) << "-2: the client width less the bar";
  EXPECT_EQ(sv->GetViewSize().cy, 600);
  SWindow* bottom = host_->FindChildByName(L"bottom");
  EXPECT_EQ(bottom->GetWindowRect().top, 550);
  // Arrow-less bar: a press on the rail below the thumb pages down by the client height.
  const RECT thumb = sv->GetPartRect(TRUE, SSkinScrollbar::kThumb);
  Click(hwnd(), POINT{195, thumb.bottom + 5});
  EXPECT_EQ(sv->GetViewOrigin().y, 200);
  EXPECT_EQ(bottom->GetWindowRect().top, 350);
  MoveTo(hwnd(), POINT{50, 50});
  Wheel(hwnd(), POINT{50, 50}, -120);
  EXPECT_EQ(sv->GetViewOrigin().y, 225) << "one notch: scrollSpeed pixels";
  sv->SetViewOrigin(POINT{0, 10000});
  EXPECT_EQ(sv->GetViewOrigin().y, 400);
  EXPECT_EQ(bottom->GetWindowRect().top, 150);
  EXPECT_EQ(host_->FindChildByName(L"top")->GetWindowRect().bottom, -350);
  // A view that fits: no bars, back at the origin.
  sv->SetAttribute(L"viewSize", L"-2,150");
  host_->Render();
  EXPECT_FALSE(sv->HasScrollBar(TRUE));
  EXPECT_EQ(sv->GetViewOrigin().y, 0);
  EXPECT_EQ(sv->GetViewSize().cx, 200);
}

TEST_F(Lists, PanelBarsWithSkinArrowsRepeatWhilePressed) {
  Open(L"<div name='panel' pos='0,0,100,100' sbWidth='12' sbArrowSize='12' scrollSpeed='7'/>", 120, 120);
  auto* panel = host_->FindChildByName2<SPanel>(L"panel");
  ASSERT_TRUE(panel);
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = 0;
  si.nMax = 999;
  si.nPage = 100;
  panel->SetScrollInfo(si, TRUE);
  panel->ShowScrollBar(SSB_VERT, TRUE);
  EXPECT_EQ(panel->GetClientRect().right, 88);
  EXPECT_EQ(panel->GetScrollMaxPos(TRUE), 900);
  const POINT down = CenterOf(panel->GetPartRect(TRUE, SSkinScrollbar::kArrowDown));
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(down));
  EXPECT_EQ(panel->GetScrollPos(TRUE), 7);
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, At(down));
  // Positions stay inside the range whatever the code asks.
  const struct {
    UINT code;
    int pos, expected;
  } steps[] = {{SB_PAGEDOWN, 0, 107}, {SB_THUMBPOSITION, 5000, 900}, {SB_LINEDOWN, 0, 900}, {SB_TOP, 0, 0},
               {SB_LINEUP, 0, 0}, {SB_BOTTOM, 0, 900}, {SB_THUMBTRACK, -5, 0}};
  for (const auto& s : steps) {
    panel->HandleScroll(TRUE, s.code, s.pos);
    EXPECT_EQ(panel->GetScrollPos(TRUE), s.expected) << s.code;
  }
  panel->EnableScrollBar(SSB_VERT, FALSE);
  Click(hwnd(), down);
  EXPECT_EQ(panel->GetScrollPos(TRUE), 0) << "a disabled bar does not scroll";
}

TEST_F(Lists, ListSnapshot) {
  InstallEnglish();
  Open(kFixedList, 320, 220);
  ASSERT_TRUE(lv_);
  SAutoRefPtr<RowsAdapter> rows(new RowsAdapter(100000), false);
  ASSERT_TRUE(lv_->SetAdapter(rows));
  lv_->HandleScroll(TRUE, SB_THUMBPOSITION, 4000 * 30);
  lv_->SetSel(4002);
  MoveTo(hwnd(), POINT{60, 100});
  const std::string path = SnapshotPath("listview.png");
  ASSERT_TRUE(host_->SaveSnapshot(path));
  SAutoRefPtr<SBitmap> shot;
  shot.Attach(host_->Render().Snapshot());
  const RECT sel = lv_->GetItemPanel(4002)->GetItemRect();
  const COLORREF selected = shot->PixelAt(sel.left + 2, sel.top + 2);
  EXPECT_LT(GetRValue(selected), 0xE0) << "the selected row is tinted blue";
  EXPECT_GT(GetBValue(selected), GetRValue(selected));
  const RECT thumb = lv_->GetPartRect(TRUE, SSkinScrollbar::kThumb);
  EXPECT_NE(shot->PixelAt(thumb.left + 5, thumb.top + 5), RGBA(255, 255, 255, 255)) << "the thumb is drawn";
}

TEST_F(Lists, ScrollBarSkinPartsByStateAndTurnedForHorizontalBars) {
  // A 4 x 4 grid of 10-pixel cells: columns up arrow, down arrow, thumb, rail; rows normal,
  // hover, pushed, disabled. Each cell has its own colour.
  SAutoRefPtr<SBitmap> grid;
  grid.Attach(SBitmap::Create(40, 40));
  cairo_t* cr = cairo_create(grid->Surface());
  for (int part = 0; part < 4; ++part)
    for (int state = 0; state < 4; ++state) {
      cairo_set_source_rgb(cr, part / 3.0, state / 3.0, 0.5);
      cairo_rectangle(cr, part * 10, state * 10, 10, 10);
      cairo_fill(cr);
    }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(grid->Surface());
  SAutoRefPtr<SSkinScrollbar> skin(new SSkinScrollbar(), false);
  skin->SetName(L"sb_test");
  skin->SetImage(grid);
  app_->GetSkinPool().AddSkin(skin);
  EXPECT_EQ(skin->GetSkinSize().cx, 10);

  Open(L"<div name='panel' pos='0,0,120,120' sbSkin='sb_test' sbWidth='10'/>", 140, 140);
  auto* panel = host_->FindChildByName2<SPanel>(L"panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->GetSbArrowSize(), 10) << "the arrows take the skin's cell height";
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMax = 399;
  si.nPage = 100;
  panel->SetScrollInfo(si, TRUE);
  panel->SetScrollInfo(si, FALSE);
  panel->ShowScrollBar(SSB_BOTH, TRUE);
  MoveTo(hwnd(), CenterOf(panel->GetPartRect(TRUE, SSkinScrollbar::kThumb)));
  SAutoRefPtr<SBitmap> shot;
  shot.Attach(host_->Render().Snapshot());
  auto colour = [&](BOOL vertical, int part) {
    const POINT p = CenterOf(panel->GetPartRect(vertical, part));
    return shot->PixelAt(p.x, p.y);
  };
  // Red follows the part, green the state.
  EXPECT_EQ(GetRValue(colour(TRUE, SSkinScrollbar::kThumb)), 170);
  EXPECT_EQ(GetGValue(colour(TRUE, SSkinScrollbar::kThumb)), 85) << "hovered";
  EXPECT_EQ(GetRValue(colour(FALSE, SSkinScrollbar::kThumb)), 170) << "the horizontal bar uses the same pictures";
  EXPECT_EQ(GetGValue(colour(FALSE, SSkinScrollbar::kThumb)), 0);
  EXPECT_EQ(GetRValue(colour(FALSE, SSkinScrollbar::kArrowDown)), 85);
  EXPECT_EQ(GetRValue(colour(TRUE, SSkinScrollbar::kRail)), 255);
}
