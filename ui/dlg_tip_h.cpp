/*
 * Lays out the module tip box from its type. WM_CREATE scales the stored size of the type into the
 * create request, and WM_INITDIALOG selects the tab page of that type and fills it from the five
 * texts. Button clicks or a system close then end the modal loop. Only type 16 has a stored size
 * and its own title handling; every other type keeps the layout's size.
 */
#include "ui/dlg_tip_h.h"

#include <cmath>
#include <ctime>

#include "platform/soui/controls/stab_ctrl.h"
#include "platform/win32/window.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

SDlgTipH::SDlgTipH(int type, const SStringW& text1, const SStringW& text2, const SStringW& text3,
                   const SStringW& text4, const SStringW& text5)
    : SDlgBase(L"LAYOUT:XML_TIPBOXH"), type_(type), text1_(text1), text2_(text2), text3_(text3), text4_(text4),
      text5_(text5) {}

// A zero size means no override, and the WM_CREATE branch then leaves the requested size alone.
SIZE SDlgTipH::TypeSize(int type) { return type == 16 ? SIZE{292, 242} : SIZE{0, 0}; }

BOOL SDlgTipH::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  const BOOL saved = IsMsgHandled();
  BOOL handled = FALSE;
  if (msgMapId == 0 && msg == WM_CLOSE) {
    EndModal(IDCLOSE);
    result = 0;
    handled = TRUE;
  } else if (msgMapId == 0 && msg == WM_INITDIALOG) {
    LayoutByType();
    result = 1;
    handled = TRUE;
  } else {
    if (msg == WM_CREATE && lp) {
      // The window takes the size of its type at its scale.
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      const SIZE sz = TypeSize(type_);
      if (sz.cx > 0 && sz.cy > 0) {
        // Rounded to the nearest pixel: at scale 125, 292 x 242 becomes 365 x 303.
        cs->cx = static_cast<int>(std::floor(sz.cx * GetScale() / 100.0 + 0.5));
        cs->cy = static_cast<int>(std::floor(sz.cy * GetScale() / 100.0 + 0.5));
      }
    }
    handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  }
  SetMsgHandled(saved);
  return handled;
}

void SDlgTipH::LayoutByType() {
  auto* tab = FindChildByName2<STabCtrl>(L"tab_page");
  if (tab) {
    // The type is used directly as the page index of tab_page, so the layout's page order must
    // match the types.
    tab->SetCurSel(type_);
    page_ = tab->GetItem(type_);
  }
  if (type_ == 16) {
    // Type 16 hides the logo and also puts text3 into the window's title.
    if (SWindow* logo = FindChildByName(L"imgLogo")) logo->SetVisible(FALSE, TRUE);
    if (SWindow* title = FindChildByName(L"title_name")) {
      title->SetAttribute(L"pos", L"[20,|0");
      title->SetWindowText(text3_);
    }
  }
  if (page_) {
    // A button text is replaced only when it differs from the layout's default word named in the
    // header, so passing that word keeps the layout text.
    if (SWindow* ok = page_->FindChildByName(L"btn_ok"); ok && text4_ != L"确认") ok->SetWindowText(text4_);
    if (SWindow* cancel = page_->FindChildByName(L"btn_cancel"); cancel && text5_ != L"取消")
      cancel->SetWindowText(text5_);
    if (SWindow* endTime = page_->FindChildByName(L"end_time")) {
      // end_time shows the local time at the moment of layout, as year/month/day
      // hours:minutes:seconds.
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      wchar_t buf[32] = {};
      std::wcsftime(buf, 32, L"%Y/%m/%d %H:%M:%S", &local);
      endTime->SetWindowText(buf);
    }
    if (SWindow* title = page_->FindChildByName(L"text_title")) title->SetWindowText(text3_);
    if (SWindow* line = page_->FindChildByName(L"text_tipText1"); line && !text1_.IsEmpty()) {
      const SIZE sz = MeasureWindowText(line, text1_);
      // A first line wider than 300 pixels sets the window to the text width plus 40 and a height
      // of 182; a 420-pixel line gives 460 x 182.
      if (sz.cx > 300) {
        const RECT wr = GetWindowRect();
        MoveWindow(wr.left, wr.top, sz.cx + 40, 182, TRUE);
      }
      line->SetWindowText(text1_);
    }
    if (SWindow* line = page_->FindChildByName(L"text_tipText2"); line && !text2_.IsEmpty()) line->SetWindowText(text2_);
  }
  BringWindowToFront(m_hWnd);
  // The box is raised to the top of the z-order but is not made topmost.
  SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  initialised_ = true;
}

BOOL SDlgTipH::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_close") {
      EndModal(IDCLOSE);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_ok") {
      EndModal(IDOK);
      return TRUE;
    }
  }
  // btn_cancel and all other events go to the base.
  return SDlgBase::HandleEvent(evt);
}

}  // namespace SOUI
