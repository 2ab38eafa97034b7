/*
 * Implements an edit that ends editing on a press outside it or on its accelerator, and a chat
 * edit with link notifications. While it has the focus, the edit is a message filter on its host's
 * loop and holds its accelerator with the container. OnFocusChanged is where the focus flag, the
 * checked state, the filter and the accelerator all change together, and where the state event is
 * raised. The filter is also removed in OnDestroy and in the destructor.
 */
#include "ui/controls/edit_ex.h"

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/window.h"

namespace SOUI {

namespace {
// The loop of the edit's host: a modal dialog's own while it runs, else the application's.
SMessageLoop* HostLoop(const SWindow* wnd) {
  if (auto* host = dynamic_cast<SHostWnd*>(GetWindowProc(wnd->GetHostHwnd()))) return host->GetMsgLoop();
  SApplication* app = SApplication::getSingletonPtr();
  // With no loop at all, the result is null and the focused edit adds no filter.
  return app ? app->GetMsgLoop() : nullptr;
}
}  // namespace

SCtrlEditEx::SCtrlEditEx() {
  GetEventSet()->AddEvent(SEvtEditStateChanged::EventID, SEvtEditStateChanged::GetClassName());
}

SCtrlEditEx::~SCtrlEditEx() { StopFiltering(); }

HRESULT SCtrlEditEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"accel") != 0) return SEdit::SetAttribute(name, value, loading);
  UINT vk = 0, mods = 0;
  // An empty value clears the key. A value that does not parse fails and keeps the old key.
  if (!value.IsEmpty() && !ParseAccelKey(value, vk, mods)) return E_INVALIDARG;
  ISwndContainer* c = GetContainer();
  // The old key is given back before the new one is stored, so the container never holds two keys
  // for one edit.
  if (accelVk_ && c) c->UnregisterAccel(this);
  accelVk_ = vk, accelMods_ = mods;
  // Only a focused edit listens to its key.
  if (accelVk_ && focused_ && c) c->RegisterAccel(this, accelVk_, accelMods_);
  return S_FALSE;
}

void SCtrlEditEx::OnSetFocus() {
  SEdit::OnSetFocus();
  OnFocusChanged(true);
}

void SCtrlEditEx::OnKillFocus() {
  SEdit::OnKillFocus();
  OnFocusChanged(false);
}

void SCtrlEditEx::OnFocusChanged(bool focused) {
  focused_ = focused;
  // Gaining the focus sets WndState_Check and losing it clears it, with a redraw.
  ModifyState(focused ? WndState_Check : 0, focused ? 0 : WndState_Check, TRUE);
  if (focused) {
    // The filter is removed first, so a repeated focus gain never adds it twice. The loop is then
    // looked up again at each gain.
    StopFiltering();
    filterLoop_ = HostLoop(this);
    if (filterLoop_) filterLoop_->AddMessageFilter(this);
  } else {
    StopFiltering();
  }
  SEvtEditStateChanged evt(this);
  evt.bFocused = focused;
  FireEvent(evt);
  if (ISwndContainer* c = GetContainer(); c && accelVk_) {
    if (focused) c->RegisterAccel(this, accelVk_, accelMods_);
    else c->UnregisterAccel(this);
  }
}

void SCtrlEditEx::StopFiltering() {
  if (filterLoop_) filterLoop_->RemoveMessageFilter(this);
  filterLoop_ = nullptr;
}

void SCtrlEditEx::OnAccelerator() {
  // Does something only while editing; an edit without the focus ignores the key.
  if (focused_) KillFocus();
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_LBUTTONDOWN || !focused_) return FALSE;
  // The press comes in the client coordinates of its own window. It is turned into screen
  // coordinates to compare it with the edit's screen rectangle.
  POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ClientToScreen(msg->hwnd, &pt);
  if (!RectHas(GetScreenRect(this), pt)) KillFocus();
  return FALSE;
}

void SCtrlEditEx::OnPaint(SRenderTarget& rt) {
  // The edit paints itself unless it is disabled, empty and unfocused and has a cue text.
  if (!IsDisabled(TRUE) || !IsTextEmpty() || IsFocused() || GetCueText(TRUE).IsEmpty()) return SEdit::OnPaint(rt);
  // Disabled: the cue text at 70 % of its colour's opacity.
  const COLORREF cue = GetCueColor();
  // The colour bits are kept and the alpha byte is scaled by 7/10 with integer division: 255 gives
  // 178.
  const COLORREF faded = (cue & 0x00FFFFFF) | (static_cast<COLORREF>(GetAValue(cue) * 7 / 10) << 24);
  RECT rc = GetContentRect();
  // Word breaking is masked out of the edit's alignment, so the cue stays on one line and ends in
  // an ellipsis when it is too long.
  rt.DrawText(GetCueText(), rc, (GetTextAlign() & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS, GetFont(), faded);
}

void SCtrlEditEx::OnDestroy() {
  // The filter is removed before the base teardown, so the loop keeps no pointer to this window.
  StopFiltering();
  SEdit::OnDestroy();
}

SChatEdit::SChatEdit() {
  GetEventSet()->AddEvent(kKeyReturnEventId, L"on_chatedit_key_return");
  // ENM_LINK is added to the existing mask without clearing the other bits.
  SetEventMask(GetEventMask() | ENM_LINK);
}

}  // namespace SOUI
