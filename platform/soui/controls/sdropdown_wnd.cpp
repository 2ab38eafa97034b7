/*
 * Runs a pop-up host beside an owner control. Create picks the native owner and the message loop,
 * creates a top-most window that never activates, applies the style to the root, lets the owner
 * fill it, then joins the loop as a message filter and claims the pointer. PreTranslateMessage
 * ends the pop-up on presses on other windows of the loop and sends it their keys;
 * HandleWindowMessage ends it on Esc, Enter or a press outside its client area. EndDropDown and
 * WM_DESTROY leave the filter, WM_DESTROY tells the owner to take its content back, and ending_
 * keeps the ending from running twice.
 */
#include "platform/soui/controls/sdropdown_wnd.h"

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {
bool IsButtonDown(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: return true;
    default: return false;
  }
}
// WM_IME_CHAR lies outside WM_KEYFIRST..WM_KEYLAST, so it is added.
bool IsKeyMessage(UINT msg) { return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || msg == WM_IME_CHAR; }
}  // namespace

SDropDownWnd::SDropDownWnd(ISDropDownOwner* owner) : SHostWnd(SStringW()), owner_(owner) {}

SDropDownWnd::~SDropDownWnd() {
  EndDropDown(IDCANCEL);
  // Leaves the loop also when EndDropDown returned early because the native window was already
  // gone.
  if (loop_) loop_->RemoveMessageFilter(this);
}

SMessageLoop* SDropDownWnd::GetMsgLoop() { return loop_ ? loop_ : SHostWnd::GetMsgLoop(); }

BOOL SDropDownWnd::Create(const RECT& rc, pugi::xml_node style, HWND ownerHwnd, SMessageLoop* loop) {
  // One native window per object at a time: a second Create fails while the first is open.
  if (m_hWnd) return FALSE;
  if (!owner_) return FALSE;
  SWindow* ownerWnd = owner_->GetDropDownOwner();
  if (!ownerHwnd && ownerWnd) ownerHwnd = ownerWnd->GetHostHwnd();
  loop_ = loop;
  // The loop is the one given, else the owner's host's loop, else the application's.
  if (auto* host = !loop_ && ownerWnd ? dynamic_cast<SHostWnd*>(ownerWnd->GetContainer()) : nullptr)
    loop_ = host->GetMsgLoop();
  if (!loop_) loop_ = SApplication::getSingleton().GetMsgLoop();
  // Reset so an object reused after an earlier drop-down starts afresh with a cancel code.
  ending_ = false;
  exitCode_ = IDCANCEL;
  if (!SHostWnd::Create(ownerHwnd, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                        rc.left, rc.top, RectWidth(rc), RectHeight(rc)))
    return FALSE;
  if (SWindow* root = GetRoot()) {
    for (pugi::xml_attribute a : style.attributes()) root->SetAttribute(XmlToW(a.name()), XmlToW(a.value()), TRUE);
    root->RequestRelayout();
    root->Invalidate();
  }
  owner_->OnDropDownCreated(this);
  if (!m_hWnd) return FALSE;  // the owner ended it at once
  loop_->AddMessageFilter(this);
  ShowWindow(SW_SHOWNOACTIVATE);
  // Claims the pointer; the override keeps it claimed until the ending starts.
  OnCaptureChanged(true);
  return TRUE;
}

void SDropDownWnd::EndDropDown(UINT code) {
  // ending_ stops re-entry: DestroyWindow sends WM_DESTROY, which sets it too.
  if (ending_ || !m_hWnd) return;
  ending_ = true;
  exitCode_ = code;
  if (loop_) loop_->RemoveMessageFilter(this);
  // Calls the base directly, past the override that would keep the capture.
  SHostWnd::OnCaptureChanged(false);
  DestroyWindow();
}

// Until the ending starts, every change is turned into captured=true.
void SDropDownWnd::OnCaptureChanged(bool captured) { SHostWnd::OnCaptureChanged(ending_ ? captured : true); }

BOOL SDropDownWnd::PreTranslateMessage(MSG* msg) {
  // The pop-up's own messages pass; only other windows of the loop are filtered.
  if (!m_hWnd || ending_ || msg->hwnd == m_hWnd) return FALSE;
  if (IsButtonDown(msg->message)) {
    // A press on any other window of the loop ends the drop-down; the press goes no further.
    EndDropDown(IDCANCEL);
    return TRUE;
  }
  if (IsKeyMessage(msg->message)) {
    ::SendMessageW(m_hWnd, msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  return FALSE;
}

BOOL SDropDownWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId == 0) {
    switch (msg) {
      case WM_DESTROY:
        ending_ = true;
        if (loop_) loop_->RemoveMessageFilter(this);
        // The owner takes its content out while the root still exists.
        if (owner_) owner_->OnDropDownDestroyed(this);
        break;  // the host's destruction follows
      case WM_KEYDOWN:
        if (wp == VK_ESCAPE || wp == VK_RETURN) {
          EndDropDown(wp == VK_RETURN ? IDOK : IDCANCEL);
          result = 0;
          return TRUE;
        }
        break;
      default:
        if (IsButtonDown(msg)) {
          // The pop-up holds the pointer: a press outside its area arrives here and ends it.
          const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          // Client coordinates: a press at (-5,10) lies outside, so it ends the pop-up and goes no
          // further.
          if (!RectHas(GetClientRect(), pt)) {
            EndDropDown(IDCANCEL);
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
