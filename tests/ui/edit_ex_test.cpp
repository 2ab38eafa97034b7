// The option panels' inputs: editing ends on a left press anywhere outside the edit (seen by
// the dialog's own loop before the press reaches its target), on the edit's accelerator, and
// when the focus moves; the faded cue text of a disabled edit; the chat edit's link events.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/soui/controls/sbutton.h"
#include "platform/win32/tick.h"
#include "ui/controls/edit_ex.h"
#include "ui_fixture.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

class EditEx : public UiTest {
 protected:
  // Records the edit's start and end of editing and the button's press and command, in order.
  void Watch(SDlgBase& d) {
    for (const wchar_t* name : {L"edit_a", L"edit_b"}) {
      SWindow* edit = d.FindChildByName(name);
      const std::string tag = U8(name);
      edit->SubscribeEvent(L"on_richedit_edit_end", Subscriber([this, tag](EventArgs* e) {
        log_.push_back(tag + (static_cast<SEvtEditStateChanged*>(e)->bFocused ? " starts" : " ends"));
        return true;
      }));
    }
    SWindow* btn = d.FindChildByName(L"btn_other");
    btn->SubscribeEvent(EVT_LBUTTONDOWN, Subscriber([this](EventArgs*) {
      log_.push_back("button pressed");
      return true;
    }));
  }
  std::vector<std::string> log_;
};

void PostPress(SDlgBase& d, POINT pt) {
  PostMessageW(d.m_hWnd, WM_MOUSEMOVE, 0, uitest::At(pt));
  PostMessageW(d.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, uitest::At(pt));
  PostMessageW(d.m_hWnd, WM_LBUTTONUP, 0, uitest::At(pt));
}

}  // namespace

TEST_F(EditEx, EditingEndsOnAPressOutsideBeforeThePressArrives) {
  SDlgBase dlg(L"LAYOUT:edit_test");
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    Watch(d);
    uitest::PostClick(d, L"edit_a");
    PostMessageW(d.m_hWnd, WM_CHAR, 'x', 0);
    // Inside the edit's own rectangle: editing goes on.
    const RECT rc = d.FindChildByName(L"edit_a")->GetWindowRect();
    PostPress(d, POINT{rc.right - 3, rc.top + 3});
    uitest::PostClick(d, L"btn_other");
    driver.Queue([&](SDlgBase& d2) {
      auto* edit = d2.FindChildByName2<SCtrlEditEx>(L"edit_a");
      EXPECT_EQ(edit->GetWindowText(), L"x");
      EXPECT_FALSE(edit->IsEditing());
      EXPECT_FALSE(edit->IsChecked()) << "the checked look ends with the editing";
      // A press on an empty part of the window ends it too.
      uitest::PostClick(d2, L"edit_a");
      PostPress(d2, POINT{300, 180});
      driver.Queue([&](SDlgBase& d3) { d3.EndModal(IDOK); });
    });
  });
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
  EXPECT_EQ(log_, (std::vector<std::string>{"edit_a starts", "edit_a ends", "button pressed", "edit_a starts",
                                            "edit_a ends"}));
}

TEST_F(EditEx, AcceleratorAndFocusMoves) {
  SDlgBase dlg(L"LAYOUT:edit_test");
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    Watch(d);
    auto* a = d.FindChildByName2<SCtrlEditEx>(L"edit_a");
    auto* b = d.FindChildByName2<SCtrlEditEx>(L"edit_b");
    b->SetFocus();
    EXPECT_TRUE(b->IsEditing());
    EXPECT_TRUE(b->IsChecked());
    a->SetFocus();  // the focus moves on: b ends, a starts
    // An accelerator set while focused works at once, and only while focused.
    EXPECT_EQ(a->SetAttribute(L"accel", L"f2"), S_FALSE);
    SendMessageW(d.m_hWnd, WM_KEYDOWN, VK_F1 + 1, 0);
    EXPECT_FALSE(a->IsEditing());
    log_.push_back("-");
    SendMessageW(d.m_hWnd, WM_KEYDOWN, VK_F1 + 1, 0);
    b->SetFocus();
    SendMessageW(d.m_hWnd, WM_KEYDOWN, VK_CONTROL, 0);
    SendMessageW(d.m_hWnd, WM_KEYDOWN, 'E', 0);
    SendMessageW(d.m_hWnd, WM_KEYUP, 'E', 0);
    SendMessageW(d.m_hWnd, WM_KEYUP, VK_CONTROL, 0);
    EXPECT_FALSE(b->IsEditing()) << "the layout's accelerator";
    EXPECT_EQ(a->SetAttribute(L"accel", L"no such key"), E_INVALIDARG);
    d.EndModal(IDOK);
  });
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
  EXPECT_EQ(log_, (std::vector<std::string>{"edit_b starts", "edit_b ends", "edit_a starts", "edit_a ends", "-",
                                            "edit_b starts", "edit_b ends"}));
}

TEST_F(EditEx, DestroyedWhileEditingLeavesNoFilter) {
  // A filter left behind would be called with a dead edit on the next press.
  SDlgBase dlg(L"LAYOUT:edit_test");
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    auto* a = d.FindChildByName2<SCtrlEditEx>(L"edit_a");
    a->SetFocus();
    a->DestroyWindow();
    uitest::PostClick(d, L"btn_other");
    driver.Queue([&](SDlgBase& d2) { d2.EndModal(IDOK); });
  });
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
}

TEST_F(EditEx, DisabledCueTextIsFaded) {
  SDlgBase dlg(L"LAYOUT:edit_test");
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    SAutoRefPtr<SBitmap> shot(d.Render().Snapshot(), false);
    // The darkest pixel of each cue text: #999999 at full and at 178/255 opacity over white.
    auto darkest = [&](const char* name) {
      const RECT rc = d.FindChildByName(SStringW(pugi::as_wide(name)))->GetWindowRect();
      int low = 255;
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) low = std::min(low, static_cast<int>(shot->PixelAt(x, y) & 0xFF));
      return low;
    };
    EXPECT_EQ(darkest("edit_on"), 0x99);
    EXPECT_NEAR(darkest("edit_off"), 0x99 * 178 / 255 + 255 - 178, 2);
    d.EndModal(IDOK);
  });
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
}

TEST_F(EditEx, ChatEditNotifiesLinks) {
  SAutoRefPtr<SWindow> root = SAutoRefPtr<SWindow>(new SWindow(), false);
  SWindow* w = root->CreateChildrenFromXml(L"<CHATEDIT name='chat'/>");
  auto* chat = sobj_cast<SChatEdit>(w);
  ASSERT_TRUE(chat);
  EXPECT_TRUE(chat->GetEventMask() & ENM_LINK);
  EXPECT_TRUE(chat->GetEventSet()->IsEventExist(10000500));
  EXPECT_EQ(chat->GetEventSet()->EventIdFromName(L"on_chatedit_key_return"), 10000500);
}
