/*
 * Keeps the capture, focus, hover and root windows, a list of accelerators and references to drop
 * targets, and routes the host's mouse and key messages into the window tree. DispatchMouse
 * updates the hover (leave to the old window, then hover to the new one) and delivers the message
 * to the capturing window or to the window under the point. DispatchKey offers a key first to a
 * focused window that wants it, then to the accelerators, then to Tab navigation, and finally
 * forwards it to the focus. Focus and hover changes hold a reference to the old window while it is
 * told, and OnWindowDestroyed drops every pointer to a leaving window.
 */
#include "platform/soui/swnd_container_impl.h"

#include <algorithm>

#include "platform/shell/drop_target.h"

namespace SOUI {

namespace {
// Half-open test: a point on the right or bottom edge is outside, so adjacent windows never both
// claim it.
bool PtIn(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

// kAccelCtrl/Shift/Alt held now, from the key messages seen by any container of the thread.
thread_local UINT modifiers_ = 0;

// Visible, enabled, focusable windows of a tree in depth-first order.
void CollectFocusable(SWindow* w, std::vector<SWindow*>& out) {
  // A hidden or disabled window removes its whole subtree from the Tab order, not just itself.
  if (!w->IsVisible(FALSE) || w->IsDisabled(FALSE)) return;
  if (w->IsFocusable()) out.push_back(w);
  for (int i = 0; i < w->GetChildrenCount(); ++i) CollectFocusable(w->GetChild(i), out);
}
}  // namespace

// Shared by every container on the thread, since the key that pressed Ctrl may have gone to
// another host.
UINT GetKeyModifiers() { return modifiers_; }

SwndContainerImpl::~SwndContainerImpl() {
  // Releases the reference each registration took, for targets whose windows were never
  // unregistered.
  for (auto& [wnd, target] : dropTargets_) target->Release();
}

void SwndContainerImpl::SetCapture(SWindow* wnd) {
  const bool had = capture_ != nullptr;
  capture_ = wnd;
  // Notifies only on the change from no capture to some; moving capture between windows is silent.
  if (!had && wnd) OnCaptureChanged(true);
}

void SwndContainerImpl::ReleaseCapture(SWindow* wnd) {
  // Only the capturing window can release, so a stale release from another window does nothing.
  if (!capture_ || capture_ != wnd) return;
  capture_ = nullptr;
  OnCaptureChanged(false);
}

void SwndContainerImpl::SetFocus(SWindow* wnd) {
  if (wnd == focus_) return;
  SAutoRefPtr<SWindow> old(focus_);
  focus_ = wnd;
  if (old) old->SSendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd));
  // The kill-focus handler may move the focus again; WM_SETFOCUS goes out only if the focus is
  // still this window.
  if (wnd && focus_ == wnd) wnd->SSendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(old.get()));
}

void SwndContainerImpl::RegisterAccel(SWindow* wnd, UINT vk, UINT modifiers) {
  UnregisterAccel(wnd);
  accels_.push_back(Accel{wnd, vk, modifiers});
}

void SwndContainerImpl::UnregisterAccel(SWindow* wnd) {
  accels_.erase(std::remove_if(accels_.begin(), accels_.end(), [wnd](const Accel& a) { return a.wnd == wnd; }),
                accels_.end());
}

void SwndContainerImpl::OnWindowDestroyed(SWindow* wnd) {
  if (capture_ == wnd) ReleaseCapture(wnd);
  if (focus_ == wnd) focus_ = nullptr;
  if (hover_ == wnd) hover_ = nullptr;
  if (root_ == wnd) root_ = nullptr;
  UnregisterAccel(wnd);
  UnregisterDragDrop(wnd);
  KillWindowTimer(wnd, 0);  // 0: every timer of the window
}

BOOL SwndContainerImpl::RegisterDragDrop(SWindow* wnd, IDropTarget* target) {
  if (!wnd || !target) return FALSE;
  // AddRef comes before releasing the old slot, so registering the same target twice never drops
  // it to zero.
  target->AddRef();
  IDropTarget*& slot = dropTargets_[wnd];
  if (slot) slot->Release();
  slot = target;
  return TRUE;
}

BOOL SwndContainerImpl::UnregisterDragDrop(SWindow* wnd) {
  auto it = dropTargets_.find(wnd);
  if (it == dropTargets_.end()) return FALSE;
  IDropTarget* target = it->second;
  // Erased before Release so the map never holds a freed target.
  dropTargets_.erase(it);
  target->Release();
  return TRUE;
}

IDropTarget* SwndContainerImpl::DropTargetFromPoint(POINT pt) {
  if (!root_ || dropTargets_.empty()) return nullptr;
  BeforeDispatch();
  // Walks from the deepest hit window up through its parents; the nearest registered ancestor
  // wins.
  for (SWindow* w = root_->SwndFromPoint(pt); w; w = w->GetParent()) {
    auto it = dropTargets_.find(w);
    if (it != dropTargets_.end()) return it->second;
  }
  return nullptr;
}

void SwndContainerImpl::UpdateHover(SWindow* newHover, WPARAM wp, LPARAM lp) {
  if (newHover == hover_) return;
  SAutoRefPtr<SWindow> old(hover_);
  hover_ = newHover;
  if (old) old->SSendMessage(WM_MOUSELEAVE);
  if (newHover && hover_ == newHover) newHover->SSendMessage(WM_MOUSEHOVER, wp, lp);
  OnHoverChanged(hover_, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
}

BOOL SwndContainerImpl::DispatchMouse(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  BeforeDispatch();
  if (!root_) return FALSE;
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  SAutoRefPtr<SWindow> hit(root_->SwndFromPoint(pt));
  if (msg == WM_MOUSEWHEEL) {
    // The wheel's point is in screen coordinates; it goes to the hovered window and up.
    for (SAutoRefPtr<SWindow> w(hover_); w; w = w->GetParent()) {
      // IsDisabled(TRUE) also checks ancestors, so the walk stops under any disabled parent.
      if (w->IsDisabled(TRUE)) break;
      BOOL handled = FALSE;
      result = w->SSendMessage(msg, wp, lp, &handled);
      if (handled) return TRUE;
    }
    return FALSE;
  }
  SAutoRefPtr<SWindow> capture(capture_);
  SWindow* const oldHover = hover_;
  // While captured, the capture window is hovered only while the point is inside its rectangle;
  // otherwise nothing is hovered.
  UpdateHover(capture ? (PtIn(capture->GetWindowRect(), pt) ? capture.get() : nullptr) : hit.get(), wp, lp);
  const bool sameHover = msg == WM_MOUSEMOVE && hover_ && hover_ == oldHover;
  SAutoRefPtr<SWindow> target(capture ? capture : hit);
  if (!target) return FALSE;
  // The message is reported handled without being sent, so the host does not act on it.
  if (target->IsDisabled(TRUE)) return TRUE;  // a disabled window swallows the mouse
  BOOL handled = FALSE;
  result = target->SSendMessage(msg, wp, lp, &handled);
  // Fires only for a move inside the same window, and only if the handler left the hover
  // unchanged.
  if (sameHover && hover_ == oldHover) OnHoverMoved(hover_, pt);
  return TRUE;
}

void SwndContainerImpl::DispatchMouseLeave() {
  // Hover survives leaving the host while a window holds the capture.
  if (!capture_) UpdateHover(nullptr, 0, 0);
}

bool SwndContainerImpl::FocusWantsKey(UINT vk) const {
  if (!focus_) return false;
  const UINT code = focus_->GetDialogCode();
  if (code == SC_WANTALLKEYS) return true;
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    // Example: a code of SC_WANTCHARS|SC_WANTARROWS takes VK_LEFT and 'A' but not VK_TAB or
    // VK_RETURN.
    case VK_DOWN: return code & SC_WANTARROWS;
    case VK_TAB: return code & SC_WANTTAB;
    case VK_RETURN: return code & SC_WANTRETURN;
    case VK_ESCAPE: return false;
    default: return code & SC_WANTCHARS;
  }
}

bool SwndContainerImpl::MoveFocus(bool backward) {
  if (!root_) return false;
  std::vector<SWindow*> order;
  CollectFocusable(root_, order);
  if (order.empty()) return false;
  const auto it = std::find(order.begin(), order.end(), focus_);
  size_t next = 0;
  if (it == order.end()) next = backward ? order.size() - 1 : 0;
  else {
    const size_t at = static_cast<size_t>(it - order.begin());
    // Wraps around: with three windows and the focus at 0, backward gives (0+3-1)%3 = 2.
    next = backward ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  // A single focusable window that already has the focus means no move, so Tab falls through to
  // the focus.
  if (order[next] == focus_) return false;
  SetFocus(order[next]);
  return true;
}

bool SwndContainerImpl::TryAccelerator(UINT vk) {
  // Iterates over a copy because OnAccelerator may register or unregister accelerators.
  for (const Accel& a : std::vector<Accel>(accels_)) {
    // Modifiers must match exactly: Ctrl+Shift+S does not fire an accelerator registered as
    // Ctrl+S.
    if (a.vk != vk || a.modifiers != modifiers_) continue;
    if (!a.wnd->IsVisible(TRUE) || a.wnd->IsDisabled(TRUE)) continue;
    SAutoRefPtr<SWindow> keep(a.wnd);
    a.wnd->OnAccelerator();
    return true;
  }
  return false;
}

BOOL SwndContainerImpl::DispatchKey(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  BeforeDispatch();
  const auto vk = static_cast<UINT>(wp);
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
  if (down || up) {
    UINT bit = vk == VK_CONTROL ? kAccelCtrl : vk == VK_SHIFT ? kAccelShift : vk == VK_MENU ? kAccelAlt : 0;
    if (bit) modifiers_ = down ? (modifiers_ | bit) : (modifiers_ & ~bit);
    // A system key without Alt held (as synthetic input sends it) still means Alt.
    if (msg == WM_SYSKEYDOWN && vk != VK_MENU && !(modifiers_ & kAccelAlt)) {
      modifiers_ |= kAccelAlt;
      const bool took = TryAccelerator(vk);
      modifiers_ &= ~kAccelAlt;
      if (took) return TRUE;
    }
  }
  SAutoRefPtr<SWindow> focus(focus_);
  BOOL handled = FALSE;
  if (down && focus && FocusWantsKey(vk)) {
    result = focus->SSendMessage(WM_KEYDOWN, wp, lp, &handled);
    if (handled) return TRUE;
  }
  if (down && TryAccelerator(vk)) return TRUE;
  // Tab without Ctrl or Alt moves the focus, backward when Shift is held.
  if (msg == WM_KEYDOWN && vk == VK_TAB && !(modifiers_ & (kAccelCtrl | kAccelAlt)) && MoveFocus((modifiers_ & kAccelShift) != 0))
    return TRUE;
  if (!focus) return FALSE;
  // System key messages reach the window as plain key messages.
  const UINT forward = msg == WM_SYSKEYDOWN ? WM_KEYDOWN : msg == WM_SYSKEYUP ? WM_KEYUP : msg;
  result = focus->SSendMessage(forward, wp, lp, &handled);
  return handled;
}

}  // namespace SOUI
