// The module pages' file list: virtual rows with recycled panels and columns placed at the
// header's items; the selection by click, Shift, Ctrl and band (with its automatic scrolling on
// the driven clock); dragging selected rows; scroll ranges with and without the horizontal bar.
#include <string>

#include <gtest/gtest.h>

#include "platform/soui/shostwnd.h"
#include "platform/soui/srect.h"
#include "platform/win32/tick.h"
#include "tests/support/counting_rows.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

// Files "file N.pdf" of N x 3 KB; records the moves asked for and the rows a band hovers.
class Rows : public qxtest::CountingRows<SMcAdapterBaseEx> {
 public:
  using CountingRows::CountingRows;
  SStringW GetColumnName(int col) const override { return col == 0 ? L"col_name" : L"col_size"; }
  bool OnMoveItems(int target, SelectionList& selection) override {
    moves.push_back({target, selection});
    return false;
  }
  void OnBandHover(int row) override { hovered.push_back(row); }

  std::vector<std::pair<int, SelectionList>> moves;
  std::vector<int> hovered;

 protected:
  void FillRow(int position, SItemPanel* item) override {
    SStringW text;
    text.Format(L"file %d.pdf", position);
    item->FindChildByName(L"col_name")->SetWindowText(text);
    text.Format(L"%d KB", position * 3);
    item->FindChildByName(L"col_size")->SetWindowText(text);
  }
};

// Rows of 30 pixels under a 30-pixel header: a 300-pixel body shows ten rows.
const wchar_t kList[] =
    L"<mclistviewex name='lv' pos='0,0,-0,-0' headerHeight='30' dividerSize='0' colorBkgnd='#FFFFFF' %ls>"
    L"<ctrlheader name='hdr' matchParent='1'><items><item width='200' weight='1'>name</item>"
    L"<item width='100'>size</item></items></ctrlheader>"
    L"<template itemHeight='30' colorHover='#E8F2FF' colorSelected='#017FFF40'>"
    L"<text name='col_name' pos='0,0,-0,-0' colorText='#333333'/><text name='col_size' pos='0,0,-0,-0'/>"
    L"</template></mclistviewex>";

std::string Text(const SelectionList& s) {
  std::string out;
  for (int v : s) out += (out.empty() ? "" : ",") + std::to_string(v);
  return "[" + out + "]";
}

class McListView : public UiTest {
 protected:
  void Open(int rows, const wchar_t* attrs = L"", int width = 400, int height = 330) {
    host_ = std::make_unique<SHostWnd>();
    ASSERT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, width, height));
    SStringW markup;
    markup.Format(kList, attrs);
    host_->GetRoot()->CreateChildrenFromXml(markup);
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
    lv_ = host_->FindChildByName2<SMCListViewEx>(L"lv");
    ASSERT_TRUE(lv_);
    rows_.Attach(new Rows(rows));
    ASSERT_TRUE(lv_->SetAdapter(rows_));
    host_->Render();
    lv_->SubscribeEvent(EventLVSelChanging::EventID, Subscriber([this](EventArgs* e) {
      auto* evt = static_cast<EventLVSelChanging*>(e);
      events_.push_back("changing " + std::to_string(evt->iOldSel) + ">" + std::to_string(evt->iNewSel));
      return true;
    }));
    lv_->SubscribeEvent(EventLVSelChanged::EventID, Subscriber([this](EventArgs* e) {
      auto* evt = static_cast<EventLVSelChanged*>(e);
      events_.push_back("changed " + std::to_string(evt->iOldSel) + ">" + std::to_string(evt->iNewSel));
      return true;
    }));
  }
  void TearDown() override {
    host_.reset();
    rows_ = nullptr;
    DisableTestClock();
    UiTest::TearDown();
  }
  HWND hwnd() const { return host_->m_hWnd; }
  // The middle of a row in view (or where it would be).
  POINT RowPoint(int row, int dy = 0) const {
    const RECT rc = lv_->ItemRect(row);
    return POINT{60, (rc.top + rc.bottom) / 2 + dy};
  }
  void Send(UINT msg, WPARAM keys, POINT pt) { SendMessageW(hwnd(), msg, keys, uitest::At(pt)); }
  void Press(POINT pt, WPARAM mods = 0) {
    Send(WM_MOUSEMOVE, mods, pt);
    Send(WM_LBUTTONDOWN, mods | MK_LBUTTON, pt);
  }
  void Release(POINT pt, WPARAM mods = 0) { Send(WM_LBUTTONUP, mods, pt); }
  void ClickRow(int row, WPARAM mods = 0) {
    Press(RowPoint(row), mods);
    Release(RowPoint(row), mods);
    host_->Render();
  }
  std::string Selection() const { return Text(rows_->GetSelection()); }
  void Tick(ULONGLONG ms) {
    AdvanceTestClock(ms);
    uitest::Pump();
  }

  std::unique_ptr<SHostWnd> host_;
  SMCListViewEx* lv_ = nullptr;
  SAutoRefPtr<Rows> rows_;
  std::vector<std::string> events_;
};

}  // namespace

TEST_F(McListView, ManyRowsKeepPanelsOnlyForTheVisibleOnes) {
  Open(100000);
  EXPECT_EQ(lv_->GetFirstVisibleItem(), 0);
  EXPECT_EQ(lv_->GetVisibleItemCount(), 10);
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  lv_->GetScrollInfo(&si, TRUE);
  EXPECT_EQ(si.nMax, 100000 * 30 - 1);
  EXPECT_TRUE(lv_->HasScrollBar(TRUE));
  EXPECT_FALSE(lv_->HasScrollBar(FALSE)) << "the header fills the width: nothing to scroll sideways";

  rows_->views = 0;
  lv_->HandleScroll(TRUE, SB_LINEDOWN, 0);
  EXPECT_EQ(lv_->GetFirstVisibleItem(), 1);
  EXPECT_EQ(rows_->views, 10) << "a scroll fills the visible rows and only them";
  lv_->HandleScroll(TRUE, SB_BOTTOM, 0);
  EXPECT_EQ(lv_->GetFirstVisibleItem() + lv_->GetVisibleItemCount(), 100000);
  lv_->HandleScroll(TRUE, SB_THUMBPOSITION, 1500000);
  EXPECT_EQ(lv_->GetFirstVisibleItem(), 50000);
  EXPECT_LE(rows_->panels.size(), 12u) << "panels are recycled";
  EXPECT_EQ(lv_->GetVisibleItemCount() + lv_->GetRecycledItemCount(), static_cast<int>(rows_->panels.size()));

  // Every row's columns sit at the header's items: 400 - 300 = 100 more for the name column.
  host_->Render();
  SItemPanel* panel = lv_->GetItemPanel(50001);
  ASSERT_TRUE(panel);
  const RECT name = panel->FindChildByName(L"col_name")->GetWindowRect();
  const RECT size = panel->FindChildByName(L"col_size")->GetWindowRect();
  EXPECT_EQ(RectWidth(name), 300 - lv_->GetSbWidth());
  EXPECT_EQ(size.left, name.right);
  EXPECT_EQ(size.right, 400 - lv_->GetSbWidth());
  EXPECT_EQ(panel->FindChildByName(L"col_size")->GetWindowText(), L"150003 KB");

  // The adapter shrinks: the rows follow at once.
  rows_->count = 5;
  rows_->notifyDataSetChanged();
  EXPECT_EQ(lv_->GetFirstVisibleItem(), 0);
  EXPECT_EQ(lv_->GetVisibleItemCount(), 5);
  EXPECT_FALSE(lv_->HasScrollBar(TRUE));
}

TEST_F(McListView, ClicksShiftAndCtrl) {
  Open(20);
  // A plain click: first no row, then the row the click lands on.
  ClickRow(2);
  EXPECT_EQ(Selection(), "[2]");
  events_.clear();
  ClickRow(5);
  EXPECT_EQ(events_, (std::vector<std::string>{"changing 2>-1", "changed 2>-1", "changing -1>5", "changed -1>5"}));
  EXPECT_EQ(lv_->GetSel(), 5);
  ClickRow(2);
  events_.clear();

  struct Step {
    int row;
    WPARAM mods;
    const char* selection;
    int current;
  } steps[] = {
      {5, MK_SHIFT, "[2,3,4,5]", 2},           // from the only row
      {3, MK_SHIFT, "[5,4,3]", 2},             // from the last row added
      {4, MK_CONTROL, "[5,3]", 2},             // Ctrl removes a selected row
      {8, MK_CONTROL, "[5,3,8]", 2},           // ... and adds another at the end
      {6, MK_CONTROL | MK_SHIFT, "[6]", 6},    // both keys: a plain click
  };
  for (const Step& s : steps) {
    ClickRow(s.row, s.mods);
    EXPECT_EQ(Selection(), s.selection) << s.row;
    EXPECT_EQ(lv_->GetSel(), s.current) << s.row;
    for (int row = 0; row < 10; ++row)
      EXPECT_EQ(lv_->GetItemPanel(row)->IsChecked(), rows_->IsSelected(row)) << "row " << row << " after " << s.row;
    EXPECT_FALSE(lv_->IsBandActive());
  }
  // Only the last click reached a row (and made it current); Shift and Ctrl clicks raise nothing.
  EXPECT_EQ(events_, (std::vector<std::string>{"changing 2>6", "changed 2>6"}));
}

TEST_F(McListView, BandsAnchorWhereTheyStart) {
  EnableTestClock(1000);
  Open(6);
  // Started below the last row: the last row anchors the band.
  Press(POINT{60, 300});
  EXPECT_TRUE(lv_->IsBandActive());
  EXPECT_EQ(Selection(), "[-1]");
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(2));
  EXPECT_EQ(Selection(), "[5,4,3,2]");
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(4));
  EXPECT_EQ(Selection(), "[5,4]");
  Release(RowPoint(4));
  EXPECT_FALSE(lv_->IsBandActive());

  // Started on a row: from that row; the rows hovered after 100 ms are reported.
  Press(RowPoint(1));
  EXPECT_EQ(Selection(), "[1]");
  Tick(50);
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(3));
  EXPECT_TRUE(rows_->hovered.empty());
  Tick(60);
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(4));
  EXPECT_EQ(Selection(), "[1,2,3,4]");
  EXPECT_EQ(rows_->hovered, (std::vector<int>{4}));
  // Right of the rows the band keeps the row at its starting column.
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{60, RowPoint(0).y});
  EXPECT_EQ(Selection(), "[1,0]");
  Release(RowPoint(0));
  host_->Render();
  EXPECT_TRUE(lv_->GetItemPanel(0)->IsChecked());
  EXPECT_FALSE(lv_->GetItemPanel(2)->IsChecked());
}

TEST_F(McListView, BandScrollsEveryTenMillisecondsOnTheDrivenClock) {
  EnableTestClock(1000);
  Open(100, L"canSwapItem='0'");
  const POINT start = RowPoint(2);
  Press(start);
  const POINT below{60, 360};  // under the body (the host is 330 high; the list holds the pointer)
  Send(WM_MOUSEMOVE, MK_LBUTTON, below);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);
  EXPECT_EQ(Selection(), "[2]");

  Tick(5);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0) << "not before 10 ms";
  for (int step = 1; step <= 3; ++step) {
    Tick(step == 1 ? 5 : 10);
    EXPECT_EQ(lv_->GetScrollPos(TRUE), step * 30) << step;
    // The band reaches the last visible row and its start moves with the content.
    EXPECT_EQ(rows_->GetSelection().back(), 9 + step) << step;
    EXPECT_EQ(rows_->GetSelection().front(), 2);
    EXPECT_EQ(lv_->GetBandStart().y, start.y - step * 30) << step;
  }
  // Back over the rows the scrolling stops.
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(8));
  Tick(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 90);
  EXPECT_EQ(Selection(), "[2,3,4,5,6,7,8]");

  // Losing the focus ends the band and its timer; the next band scrolls again.
  Send(WM_MOUSEMOVE, MK_LBUTTON, below);
  lv_->KillFocus();
  EXPECT_FALSE(lv_->IsBandActive());
  const int pos = lv_->GetScrollPos(TRUE);
  Tick(10);
  Tick(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), pos);
  Release(below);
  Press(RowPoint(5));
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{60, 10});  // above the body, over the header
  Tick(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), pos - 30);
  Release(POINT{60, 10});
  Tick(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), pos - 30) << "the release stops it";
}

TEST_F(McListView, DraggingSelectedRows) {
  EnableTestClock(1000);
  Open(20);
  struct Case {
    const char* what;
    POINT drop;
    int target;  // -2: nothing moved
  } cases[] = {
      {"lower half of row 7", RowPoint(7, 8), 8},
      {"upper half of row 7", RowPoint(7, -8), 7},
      {"outside every row", POINT{60, 400}, -2},
      {"a selected row", RowPoint(3, -8), -2},
  };
  for (const Case& c : cases) {
    ClickRow(2);
    ClickRow(3, MK_CONTROL);
    ASSERT_EQ(Selection(), "[2,3]");
    rows_->moves.clear();
    Press(RowPoint(3));
    EXPECT_FALSE(lv_->IsBandActive()) << c.what;
    Tick(50);
    Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(5));
    EXPECT_FALSE(lv_->IsDragging()) << "not within 100 ms";
    Tick(60);
    Send(WM_MOUSEMOVE, MK_LBUTTON, c.drop);
    EXPECT_TRUE(lv_->IsDragging()) << c.what;
    Release(c.drop);
    EXPECT_FALSE(lv_->IsDragging());
    if (c.target == -2) {
      EXPECT_TRUE(rows_->moves.empty()) << c.what;
    } else {
      ASSERT_EQ(rows_->moves.size(), 1u) << c.what;
      EXPECT_EQ(rows_->moves[0].first, c.target) << c.what;
      EXPECT_EQ(Text(rows_->moves[0].second), "[2,3]") << c.what;
    }
  }
  // A press on a selected row released without a drag is a plain click on it.
  ClickRow(2);
  ClickRow(3, MK_CONTROL);
  ClickRow(3);
  EXPECT_EQ(Selection(), "[3]");
  EXPECT_EQ(lv_->GetSel(), 3);
}

TEST_F(McListView, RowsAreNeverDraggedWhenSwappingIsOff) {
  EnableTestClock(1000);
  Open(20, L"canSwapItem='0'");
  ClickRow(2);
  ClickRow(3, MK_CONTROL);
  Press(RowPoint(3));
  EXPECT_TRUE(lv_->IsBandActive()) << "a press on a selected row starts a band";
  Tick(200);
  Send(WM_MOUSEMOVE, MK_LBUTTON, RowPoint(7, 8));
  EXPECT_FALSE(lv_->IsDragging());
  Release(RowPoint(7, 8));
  EXPECT_TRUE(rows_->moves.empty());
  EXPECT_EQ(Selection(), "[3,4,5,6,7]");
}

TEST_F(McListView, ScrollRangesWithAndWithoutTheHorizontalBar) {
  // Two columns of 300 (no stretching) in a list 400 wide: 600 to show.
  struct Case {
    const char* what;
    const wchar_t* attrs;
    int rows;
    bool vbar, hbar;
    int vmax, vpage, hmax, hpage;
  } cases[] = {
      // The body is 400 x 300; bars are 10 wide.
      {"both bars", L"", 20, true, true, 599, 290, 599, 390},
      {"no horizontal bar", L"hscrollshow='0'", 20, true, false, 599, 300, 399, 400},
      {"few rows", L"", 5, false, true, 299, 300, 599, 400},
      {"rows that fit only without the horizontal bar", L"", 10, true, true, 299, 290, 599, 390},
      {"few rows, no horizontal bar", L"hscrollshow='0'", 5, false, false, 299, 300, 399, 400},
      {"no vertical bar either", L"hscrollshow='0' vscrollshow='0'", 20, false, false, 599, 300, 399, 400},
  };
  for (const Case& c : cases) {
    Open(c.rows, c.attrs);
    auto* hdr = host_->FindChildByName2<SCtrlHeaderCtrl>(L"hdr");
    ASSERT_TRUE(hdr);
    hdr->SetAttribute(L"matchParent", L"0");
    hdr->SHeaderCtrl::SetItemWidth(0, SLayoutSize(300.f));
    hdr->SHeaderCtrl::SetItemWidth(1, SLayoutSize(300.f));
    lv_->OnDataSetChanged();
    EXPECT_EQ(lv_->HasScrollBar(TRUE) != 0, c.vbar) << c.what;
    EXPECT_EQ(lv_->HasScrollBar(FALSE) != 0, c.hbar) << c.what;
    SCROLLINFO v{}, h{};
    v.fMask = h.fMask = SIF_ALL;
    lv_->GetScrollInfo(&v, TRUE);
    lv_->GetScrollInfo(&h, FALSE);
    EXPECT_EQ(v.nMax, c.vmax) << c.what;
    EXPECT_EQ(static_cast<int>(v.nPage), c.vpage) << c.what;
    EXPECT_EQ(h.nMax, c.hmax) << c.what;
    EXPECT_EQ(static_cast<int>(h.nPage), c.hpage) << c.what;
    if (c.hbar) {
      // Scrolled sideways, the header and the rows move together.
      lv_->HandleScroll(FALSE, SB_BOTTOM, 0);
      EXPECT_EQ(lv_->GetScrollPos(FALSE), c.hmax + 1 - c.hpage) << c.what;
      EXPECT_EQ(hdr->GetWindowRect().left, -lv_->GetScrollPos(FALSE)) << c.what;
      EXPECT_EQ(lv_->ItemRect(0).left, -lv_->GetScrollPos(FALSE)) << c.what;
    } else {
      EXPECT_EQ(lv_->GetScrollPos(FALSE), 0) << c.what;
      EXPECT_EQ(hdr->GetWindowRect().left, 0) << c.what;
    }
  }
}

TEST_F(McListView, KeysMoveTheCurrentRowAndTheBandPaints) {
  Open(100, L"colorDropBk='#FF000080' dropBkAlpha='255'");
  lv_->SetFocus();
  ClickRow(1);
  events_.clear();
  SendMessageW(hwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(lv_->GetSel(), 2);
  EXPECT_EQ(Selection(), "[2]");
  EXPECT_EQ(events_, (std::vector<std::string>{"changing 1>2", "changed 1>2"}));
  SendMessageW(hwnd(), WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(lv_->GetSel(), 99);
  EXPECT_EQ(lv_->GetFirstVisibleItem() + lv_->GetVisibleItemCount(), 100) << "scrolled into view";
  SendMessageW(hwnd(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);

  // The band's fill: the colour as it is with "dropBkAlpha" 255.
  Press(POINT{200, RowPoint(3).y});
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{300, RowPoint(5).y});
  SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
  const COLORREF inside = shot->PixelAt(250, RowPoint(4).y);
  EXPECT_GT(static_cast<int>(inside & 0xFF), 0xC0) << "red shows";
  EXPECT_LT(static_cast<int>((inside >> 8) & 0xFF), 0xC0);
  Release(POINT{300, RowPoint(5).y});
  shot.Attach(host_->Render().Snapshot());
  EXPECT_LT(static_cast<int>(shot->PixelAt(250, RowPoint(4).y) & 0xFF), 0xC0) << "the band is gone; the row is selected";
  EXPECT_EQ(Selection(), "[3,4,5]");
}

TEST_F(McListView, RowsAndColumnsFollowTheScale) {
  Open(50);
  host_->SetScale(150);
  host_->Render();
  EXPECT_EQ(RectHeight(lv_->ItemRect(0)), 45);
  EXPECT_EQ(lv_->GetHeaderHeight(), 45);
  SItemPanel* panel = lv_->GetItemPanel(0);
  ASSERT_TRUE(panel);
  auto* hdr = host_->FindChildByName2<SCtrlHeaderCtrl>(L"hdr");
  const RECT size = panel->FindChildByName(L"col_size")->GetWindowRect();
  EXPECT_EQ(size.left, hdr->GetItemRect(1).left - hdr->GetClientRect().left);
  EXPECT_EQ(RectWidth(size), hdr->GetItemWidth(1));
}
