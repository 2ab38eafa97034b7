// The choice boxes: drop-down height and placement (below, above near the bottom, offsets,
// margins, wrapped content), the order of the selection events for user choices and code, the
// hovered item's text as a tip, and the list's attributes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/soui/shost_backend.h"
#include "platform/soui/shostwnd.h"
#include "platform/soui/srect.h"
#include "ui/controls/combobox_ex.h"
#include "ui/tooltips.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

class ComboEx : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<SHostWnd>(L"LAYOUT:combo_test");
    ASSERT_TRUE(host_->Create(nullptr));
    host_->MoveWindow(100, 100, 600, 300);
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
  }
  void TearDown() override {
    if (auto* off = dynamic_cast<SOffscreenBackend*>(app_->GetHostBackend())) off->SetWorkArea(RECT{});
    host_.reset();
    UiTest::TearDown();
  }
  SComboBoxEx* Box(const wchar_t* name) { return host_->FindChildByName2<SComboBoxEx>(name); }
  void Watch(SComboBoxEx* box) {
    box->SubscribeEvent(L"on_combobox_sel_change", Subscriber([this](EventArgs* e) {
      log_.push_back("change " + std::to_string(static_cast<EventCBSelChange*>(e)->nCurSel));
      return true;
    }));
    box->SubscribeEvent(L"on_combobox_sel_changing", Subscriber([this](EventArgs* e) {
      auto* evt = static_cast<EventCBSelChanging*>(e);
      log_.push_back("changing " + std::to_string(evt->nOldSel) + ">" + std::to_string(evt->nNewSel));
      return true;
    }));
  }
  // Clicks an item of the open drop-down.
  void ClickItem(SComboBoxEx* box, int index) {
    SDropDownWnd* dd = box->GetDropDownWnd();
    ASSERT_TRUE(dd);
    dd->Render();
    const RECT rc = box->GetListBox()->GetItemRect(index);
    const LPARAM at = uitest::At(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    SendMessageW(dd->m_hWnd, WM_MOUSEMOVE, 0, at);
    SendMessageW(dd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(dd->m_hWnd, WM_LBUTTONUP, 0, at);
  }
  std::unique_ptr<SHostWnd> host_;
  std::vector<std::string> log_;
};

}  // namespace

TEST_F(ComboEx, DropDownHeightAndPlacement) {
  SComboBoxEx* three = Box(L"cbx3");
  ASSERT_TRUE(three);
  // Seven items fit in 216 (7 x 28 + 4 = 200); eight (228) are cut to 216.
  struct Case {
    int items;
    int height;
  } cases[] = {{3, 88}, {7, 200}, {8, 216}, {10, 216}};
  for (const Case& c : cases) {
    while (three->GetItemCount() < c.items) three->AddString(L"more");
    EXPECT_EQ(three->GetDropDownHeight(), c.height) << c.items;
  }
  EXPECT_EQ(Box(L"cbx_empty")->GetDropDownHeight(), 216) << "no items: the limit";
  SComboBoxEx* free = Box(L"cbx_free");
  for (int i = 0; i < 12; ++i) free->AddString(L"item");
  EXPECT_EQ(free->GetDropDownHeight(), 12 * 28 + 4) << "no limit by default";

  // Below the box, 2 pixels away, widened by the list's margins.
  three->DropDown();
  ASSERT_TRUE(three->GetDropDownWnd());
  RECT rc = three->GetDropDownWnd()->GetWindowRect();
  EXPECT_EQ(rc.left, 100 + 20 - 2);
  EXPECT_EQ(rc.right, 100 + 220 + 2);
  EXPECT_EQ(rc.top, 100 + 50 + 2);
  EXPECT_EQ(RectHeight(rc), 216);
  three->CloseUp();

  // Near the bottom of the work area it opens above, and the offset moves it up.
  auto* off = dynamic_cast<SOffscreenBackend*>(app_->GetHostBackend());
  ASSERT_TRUE(off);
  off->SetWorkArea(RECT{0, 0, 1280, 300});
  three->DropDown();
  rc = three->GetDropDownWnd()->GetWindowRect();
  EXPECT_EQ(rc.bottom, 100 + 20 - 2);
  EXPECT_EQ(RectHeight(rc), 216);
  three->CloseUp();
  off->SetWorkArea(RECT{});

  // Wrapped content: as wide as the longest text needs, extended to the right.
  SComboBoxEx* wide = Box(L"cbx_wide");
  wide->DropDown();
  rc = wide->GetDropDownWnd()->GetWindowRect();
  EXPECT_EQ(rc.left, 100 + 20 - 2);
  EXPECT_EQ(RectWidth(rc), wide->GetListBox()->MeasureContent(-1, -1).cx + 4);
  EXPECT_GT(RectWidth(rc), 80 + 4);
  wide->CloseUp();
}

TEST_F(ComboEx, UserChoicesRaiseChangeThenChangingAndClose) {
  SComboBoxEx* box = Box(L"cbx3");
  Watch(box);
  EXPECT_EQ(box->GetCurrentIndex(), 0) << "curSel";
  EXPECT_EQ(box->GetWindowText(), L"低");

  box->DropDown();
  ClickItem(box, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"change 2", "changing 0>2"}));
  EXPECT_FALSE(box->IsDropdown()) << "the click closes the drop-down";
  EXPECT_EQ(box->GetCurrentIndex(), 2);

  // The selected item again: both events, the same before and after.
  log_.clear();
  box->DropDown();
  ClickItem(box, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"change 2", "changing 2>2"}));
  EXPECT_FALSE(box->IsDropdown());

  // By code: the change only; a refused index changes nothing.
  log_.clear();
  EXPECT_TRUE(box->SelectIndex(1));
  EXPECT_FALSE(box->SelectIndex(7));
  EXPECT_EQ(log_, std::vector<std::string>{"change 1"});
  EXPECT_EQ(box->GetWindowText(), L"中");
}

TEST_F(ComboEx, HoveredItemsShowTheirTextAsATip) {
  SComboBoxEx* box = Box(L"cbx_wide");
  box->DropDown();
  SDropDownWnd* dd = box->GetDropDownWnd();
  ASSERT_TRUE(dd);
  auto* mgr = dynamic_cast<SMgrTooltip*>(dd->GetToolTip());
  ASSERT_TRUE(mgr) << "the drop-down takes the program's tooltip";
  dd->Render();
  for (int i : {1, 0}) {
    const RECT rc = box->GetListBox()->GetItemRect(i);
    SendMessageW(dd->m_hWnd, WM_MOUSEMOVE, 0, uitest::At(POINT{rc.left + 5, (rc.top + rc.bottom) / 2}));
    SendMessageW(dd->m_hWnd, WM_MOUSEMOVE, 0, uitest::At(POINT{rc.left + 6, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(box->GetListBox()->GetToolTipText(), box->GetItemText(i));
    EXPECT_EQ(mgr->GetDefaultTip()->GetTipText(), box->GetItemText(i));
  }
  box->CloseUp();

  SComboBoxEx* plain = Box(L"cbx_plain");
  plain->DropDown();
  ASSERT_TRUE(plain->GetDropDownWnd());
  EXPECT_FALSE(dynamic_cast<SMgrTooltip*>(plain->GetDropDownWnd()->GetToolTip())) << "cusToolTip=0";
  plain->CloseUp();
}

TEST_F(ComboEx, ListAttributes) {
  SListBoxEx* list = Box(L"cbx3")->GetListBox();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetID(), -200);
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT result;
  } cases[] = {
      {L"imageType", L"check", S_OK},   {L"imageType", L"Check", E_FAIL}, {L"iconSize", L"16,16", S_OK},
      {L"iconSize", L"16", E_INVALIDARG}, {L"itemPadding", L"1,2,3,4", S_OK}, {L"itemPadding", L"1,2", E_INVALIDARG},
      {L"interval", L"3", S_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(list->SetAttribute(c.name, c.value), c.result) << U8(c.name) << "=" << U8(c.value);
  EXPECT_EQ(list->GetImageType(), SListBoxEx::kCheck);
  EXPECT_EQ(list->GetItemPadding().right, 3);
  EXPECT_EQ(list->GetInterval(), 3);
  // The desired height counts one gap between items and the item padding.
  EXPECT_EQ(list->MeasureContent(-1, -1).cy, 4 + 3 * 2 + 28 * 3 + 2 + 4);
  EXPECT_TRUE(list->MatchesTag(L"listboxEx") && list->MatchesTag(L"listbox") && list->MatchesTag(L"scrollview"));
  SComboBoxEx* box = Box(L"cbx3");
  EXPECT_TRUE(box->MatchesTag(L"comboboxEx") && box->MatchesTag(L"combobase") && box->MatchesTag(L"window"));
  EXPECT_FALSE(box->MatchesTag(L"comboboxex")) << "the class test compares exactly";
}

// A box that goes while its drop-down is open (here released outside any tree, so that only its
// destructor runs) closes the drop-down and takes its list back, as the toolkit's box does.
TEST_F(ComboEx, ReleasedWhileOpenClosesTheDropDownAndTakesItsListBack) {
  SComboBoxEx* box = Box(L"cbx3");
  box->DropDown();
  ASSERT_TRUE(box->GetDropDownWnd());
  const HWND popup = box->GetDropDownWnd()->m_hWnd;
  SAutoRefPtr<SListBoxEx> list(box->GetListBox());
  int destroyed = 0;
  list->SubscribeEvent(EventSwndDestroy::EventID, Subscriber([&](EventArgs*) { return ++destroyed, true; }));
  ASSERT_TRUE(box->GetParent()->RemoveChild(box));
  box->Release();
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(list->GetParent(), nullptr);
  EXPECT_EQ(destroyed, 0) << "the list left the drop-down before the drop-down's tree was destroyed";
}
