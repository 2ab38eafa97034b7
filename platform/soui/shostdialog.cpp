#include "platform/soui/shostdialog.h"

#include "platform/soui/sapp.h"

namespace SOUI {

SHostDialog::SHostDialog(const SStringW& layoutId) : SHostWnd(layoutId) {}

SMessageLoop* SHostDialog::GetMsgLoop() { return inModal_ ? &loop_ : SHostWnd::GetMsgLoop(); }

INT_PTR SHostDialog::ShowModal(HWND owner) {
  hasCode_ = false;
  code_ = IDCLOSE;
  // The nested loop is the one the tooltip filters join while the window is created.
  inModal_ = true;
  if (!m_hWnd && !Create(owner)) {
    inModal_ = false;
    return -1;
  }
  // Disable the owner only when it is enabled now, so that nested dialogs re-enable it in the
  // right order.
  const bool disabledOwner = owner && ::IsWindow(owner) && ::IsWindowEnabled(owner);
  if (disabledOwner) ::EnableWindow(owner, FALSE);
  SendMessage(WM_INITDIALOG);
  if (m_hWnd && !hasCode_) {
    CenterWindow(owner);
    ShowWindow(SW_SHOWNORMAL);
    ::SetActiveWindow(m_hWnd);
    loop_.Run();
  }
  if (disabledOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (m_hWnd) DestroyWindow();
  inModal_ = false;
  if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
  return code_;
}

void SHostDialog::EndModal(INT_PTR code) {
  if (!hasCode_) {
    hasCode_ = true;
    code_ = code;
  }
  if (loop_.IsRunning()) loop_.Quit(static_cast<int>(code_));
}

BOOL SHostDialog::HandleEvent(EventArgs* evt) {
  if (evt->GetID() != EVT_CMD) return FALSE;
  if (evt->idFrom == IDOK || evt->idFrom == IDCANCEL || evt->idFrom == IDCLOSE) {
    EndModal(evt->idFrom);
    return TRUE;
  }
  return FALSE;
}

BOOL SHostDialog::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId == 0) {
    switch (msg) {
      case WM_DESTROY:
        if (!hasCode_) EndModal(IDCLOSE);
        else if (loop_.IsRunning()) loop_.Quit(static_cast<int>(code_));
        break;  // the host's destruction follows
      case WM_CLOSE:
        EndModal(IDCANCEL);
        result = 0;
        return TRUE;
      case WM_KEYDOWN:
        if ((wp == VK_ESCAPE || wp == VK_RETURN) && !FocusWantsKey(static_cast<UINT>(wp))) {
          SWindow* button = FindChildByID(wp == VK_ESCAPE ? IDCANCEL : IDOK);
          // A hidden or disabled button leaves the key to the accelerators.
          if (button && button->IsVisible(TRUE) && !button->IsDisabled(TRUE)) {
            button->OnAccelerator();
            result = 0;
            return TRUE;
          }
        }
        break;
    }
  }
  return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

}  // namespace SOUI
