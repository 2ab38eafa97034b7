/*
 * Shows short notices and drives the busy overlay. A toast resets its countdown, rebuilds its
 * content and appears without taking the focus. Each 10 ms tick of the fade timer subtracts a
 * step, lowers the layer alpha over the last fifth and hides the window at zero. The busy-overlay
 * functions keep a count owned by the caller, so nested begin/end pairs show the overlay once and
 * hide it only when the last pair ends.
 */
#include "ui/dlg_toast.h"

#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace SOUI {

// ---- SDlgToastBase

void SDlgToastBase::Show() {
  // Resetting remaining_ restarts a toast already on screen, and SetTimer with the same id
  // replaces the running timer.
  remaining_ = total_;
  step_ = 10.f;
  ::SetTimer(m_hWnd, kFadeTimerId, 10, nullptr);
  CreateItem();
  // Back to full alpha, because the previous toast may have been cut off mid-fade.
  SetLayerAlpha(255);
  ShowWindow(SW_SHOWNOACTIVATE);
  SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

BOOL SDlgToastBase::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msg == WM_TIMER && wp == kFadeTimerId && msgMapId == 0) {
    remaining_ -= step_;
    if (remaining_ <= 0.f) {
      ShowWindow(SW_HIDE);
      ::KillTimer(hwnd, kFadeTimerId);
      // Reset to total, so the alpha check below does nothing and the next Show starts fresh.
      remaining_ = total_;
    }
    const float fadeStart = total_ * 0.2f;
    // fadeStart is 200 at the default total of 1000: with 100 left the alpha is (1 - 100/200) *
    // 255 = 127, and with 10 left it is 12.
    if (remaining_ <= fadeStart) SetLayerAlpha(static_cast<BYTE>((1.f - (fadeStart - remaining_) / fadeStart) * 255.f));
  }
  // Timer messages are passed on to the base as well.
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

// ---- SDlgToastOwn

void SDlgToastOwn::ShowToast(const SStringW& text, const SStringW& iconSkin) {
  SetText(text);
  iconSkin_ = iconSkin;
  // Every toast's text is also written to the debug output.
  OutputDebugStringW((L"Toast: " + text.ToStd() + L"\n").c_str());
  Show();
}

void SDlgToastOwn::SetText(const SStringW& text) {
  lines_.clear();
  if (!text.IsEmpty()) lines_.push_back(text);
}

void SDlgToastOwn::CreateItem() {
  if (imgTip_) imgTip_->SetAttribute(L"skin", iconSkin_);
  // The previous toast's line windows are destroyed before the new ones are made.
  for (SWindow* w : lineWnds_) w->DestroyWindow();
  lineWnds_.clear();
  if (wndTip_) {
    for (const SStringW& line : lines_) {
      SWindow* w = wndTip_->CreateChildrenFromXml(L"<text class=\"toast_owm_txt\"/>");
      if (!w) continue;
      w->SetWindowText(line);
      lineWnds_.push_back(w);
    }
  }
  if (SWindow* root = GetRoot()) {
    root->RequestRelayout();
    UpdateLayout();
  }
  // Recentred on the stack's owner window on every call.
  CenterWindow(CModalDlgStack::Instance()->GetOwnerWindow());
}

BOOL SDlgToastOwn::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msg == WM_INITDIALOG && msgMapId == 0) {
    wndTip_ = FindChildByName(L"toast_wnd_tip");
    imgTip_ = FindChildByName(L"toast_img_tip");
    CreateItem();
    initialised_ = true;
    result = 1;
    return TRUE;
  }
  return SDlgToastBase::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

// ---- SDlgMoDal

BOOL SDlgMoDal::HandleEvent(EventArgs*) { return FALSE; }

BOOL SDlgMoDal::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

bool CreateBusyOverlay(SDlgMoDal& overlay, HWND owner) {
  if (!overlay.Create(owner, WS_POPUP | WS_SYSMENU)) return false;
  RECT rc{};
  ::GetWindowRect(owner, &rc);
  // Example: an owner at (100, 50, 1100, 750) gives an overlay at (107, 57) that is 986 x 686.
  PlaceBusyOverlay(overlay, rc);
  overlay.ShowWindow(SW_HIDE);
  return true;
}

void PlaceBusyOverlay(SDlgMoDal& overlay, const RECT& ownerRect) {
  overlay.MoveWindow(ownerRect.left + 7, ownerRect.top + 7, ownerRect.right - ownerRect.left - 14,
                     ownerRect.bottom - ownerRect.top - 14, TRUE);
}

void BusyOverlayBegin(SDlgMoDal& overlay, int& count) {
  // Only the step from 0 to 1 shows it; further begins only count.
  if (++count == 1) overlay.ShowWindow(SW_SHOWNORMAL);
}

void BusyOverlayEnd(SDlgMoDal& overlay, int& count) {
  // An extra end leaves the count at 0 and hides the overlay again.
  if (count > 0) --count;
  if (count == 0) overlay.ShowWindow(SW_HIDE);
}

}  // namespace SOUI
