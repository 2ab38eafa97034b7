/*
 * Implements a list row's panel, which is both the root window and the container of its own window
 * tree. DoFrameEvent turns the list's hover, leave and focus messages into panel state, routes
 * keys and mouse messages to the children, and raises the panel's click events around mouse
 * dispatch. Draw paints the tree in panel coordinates at the row's place. Requests from the
 * children (repaints, timers, cursors, events and capture) are translated and handed on to the
 * frame, its container or the IItemContainer.
 */
#include "platform/soui/controls/sitem_panel.h"

#include <cairo.h>

#include <cmath>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"

namespace SOUI {

SItemPanel* SItemPanel::Create(SWindow* frame, pugi::xml_node xml, IItemContainer* container) {
  auto* panel = new SItemPanel(frame, container);
  if (xml) panel->InitFromXml(xml);
  return panel;
}

// The panel is its own root and container, so its children's container calls land in the overrides
// below; the six panel events are registered so they can be fired and subscribed.
SItemPanel::SItemPanel(SWindow* frame, IItemContainer* container) : frame_(frame), itemContainer_(container) {
  SetRootWindow(this);
  SWindow::SetContainer(this);
  SEventSet* events = GetEventSet();
  events->AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::GetClassName());
  events->AddEvent(EventItemPanelRclick::EventID, EventItemPanelRclick::GetClassName());
  events->AddEvent(EventItemPanelDbclick::EventID, EventItemPanelDbclick::GetClassName());
  events->AddEvent(EventItemPanelClickUp::EventID, EventItemPanelClickUp::GetClassName());
  events->AddEvent(EventItemPanelHover::EventID, EventItemPanelHover::GetClassName());
  events->AddEvent(EventItemPanelLeave::EventID, EventItemPanelLeave::GetClassName());
}

HRESULT SItemPanel::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  COLORREF* target = nullptr;
  if (name.CompareNoCase(L"colorNormal") == 0) target = &colorNormal_;
  else if (name.CompareNoCase(L"colorHover") == 0) target = &colorHover_;
  else if (name.CompareNoCase(L"colorSelected") == 0 || name.CompareNoCase(L"colorSelect") == 0) target = &colorSelected_;
  if (!target) return SWindow::SetAttribute(name, value, loading);
  COLORREF c = 0;
  if (!SApplication::getSingleton().ParseColorValue(value, c)) return E_INVALIDARG;
  *target = c;
  if (!loading) Invalidate();
  return S_OK;
}

RECT SItemPanel::GetItemRect() const {
  RECT rc{};
  // Returns an empty rectangle when there is no container or the row is not shown.
  if (!itemContainer_ || !itemContainer_->GetItemRect(const_cast<SItemPanel*>(this), rc)) return RECT{};
  return rc;
}

BOOL SItemPanel::DoFrameEvent(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Holds a reference for the whole call, so a handler that releases the panel during dispatch
  // cannot destroy it before this method returns.
  SAutoRefPtr<SWindow> keep(this);
  LRESULT res = 0;
  BOOL handled = FALSE;
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_MOUSEHOVER: {
      ModifyState(WndState_Hover, 0, TRUE);
      EventItemPanelHover evt(this);
      FireEvent(evt);
      handled = TRUE;
      break;
    }
    case WM_MOUSELEAVE: {
      // Children lose their hover before the panel itself drops WndState_Hover.
      DispatchMouseLeave();
      ModifyState(0, WndState_Hover, TRUE);
      EventItemPanelLeave evt(this);
      FireEvent(evt);
      handled = TRUE;
      break;
    }
    case WM_SETFOCUS:
      // Restores the child that had the focus when the frame last lost it.
      if (lastFocus_) SwndContainerImpl::SetFocus(lastFocus_);
      handled = TRUE;
      break;
    case WM_KILLFOCUS:
      lastFocus_ = GetFocus();
      SwndContainerImpl::SetFocus(nullptr);
      handled = TRUE;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: handled = DispatchKey(msg, wp, lp, res); break;
    default:
      // Messages that are neither keys nor mouse messages are sent to the panel window itself.
      if (msg < WM_MOUSEFIRST || msg > WM_MOUSELAST) {
        res = SSendMessage(msg, wp, lp, &handled);
        break;
      }
      // A disabled panel swallows mouse messages without raising any event.
      if (IsDisabled(TRUE)) {
        handled = TRUE;
        break;
      }
      if (msg == WM_LBUTTONDOWN) {
        EventItemPanelClick evt(this);
        evt.pt = pt;
        FireEvent(evt);
      } else if (msg == WM_RBUTTONDOWN) {
        EventItemPanelRclick evt(this);
        evt.pt = pt;
        FireEvent(evt);
      } else if (msg == WM_LBUTTONDBLCLK) {
        EventItemPanelDbclick evt(this);
        evt.pt = pt;
        FireEvent(evt);
      }
      handled = DispatchMouse(msg, wp, lp, res);
      // The click-up event comes after the children have handled the release.
      if (msg == WM_LBUTTONUP) {
        EventItemPanelClickUp evt(this);
        evt.pt = pt;
        FireEvent(evt);
      }
      break;
  }
  if (result) *result = res;
  return handled;
}

void SItemPanel::Draw(SRenderTarget& rt, const RECT& rc) {
  // Lays out first, because relayout requests only repaint and leave the layout to the next paint.
  SWindow::UpdateLayout();
  cairo_t* cr = rt.Cr();
  cairo_save(cr);
  cairo_translate(cr, rc.left, rc.top);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // After the translation the clip extents are in panel coordinates; e.g. rc.left 100 and a clip
  // from x 120 to 180.5 give a dirty span of 20 to 81, rounded outward to whole pixels.
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const RECT dirty{static_cast<LONG>(std::floor(x1)), static_cast<LONG>(std::floor(y1)), static_cast<LONG>(std::ceil(x2)),
                   static_cast<LONG>(std::ceil(y2))};
  PaintTree(rt, dirty);
  cairo_restore(cr);
}

void SItemPanel::OnEraseBkgnd(SRenderTarget& rt) {
  SWindow::OnEraseBkgnd(rt);
  COLORREF c = colorNormal_;
  // Selected beats hover, and hover beats normal; a colour left at CR_INVALID falls through to the
  // next one.
  if (IsChecked() && colorSelected_ != CR_INVALID) c = colorSelected_;
  else if ((GetState() & WndState_Hover) && colorHover_ != CR_INVALID) c = colorHover_;
  if (c != CR_INVALID) rt.FillRect(GetClientRect(), c);
}

// ---- Container

HWND SItemPanel::GetHostHwnd() const { return frame_ ? frame_->GetHostHwnd() : nullptr; }

// Without a frame the scale defaults to 100.
int SItemPanel::GetScale() const { return frame_ ? frame_->GetScale() : 100; }

SStringW SItemPanel::GetTranslatorContext() const {
  ISwndContainer* c = frame_ ? frame_->GetContainer() : nullptr;
  return c ? c->GetTranslatorContext() : SStringW();
}

void SItemPanel::OnInvalidate(const RECT& rc) {
  if (!frame_ || !itemContainer_) return;
  RECT item{};
  if (!itemContainer_->GetItemRect(this, item)) return;
  // Moves rc from panel to host coordinates and clips it to the row and the frame; e.g. rc
  // {5,5,20,20} in row {100,40,300,70} becomes {105,45,120,60}.
  const RECT r = RectAnd(RectAnd(RectOffset(rc, item.left, item.top), item), frame_->GetClientRect());
  if (!RectEmpty(r)) frame_->InvalidateRect(r);
}

void SItemPanel::OnRelayoutRequested() {
  // The panel lays itself out before it is painted next.
  OnInvalidate(GetWindowRect());
}

BOOL SItemPanel::OnFireEvent(EventArgs& evt) {
  if (!frame_) return FALSE;
  // The original event is passed by address, so it lives only while the frame handles the wrapper.
  EventOfPanel wrapped(this);
  wrapped.pPanel = this;
  wrapped.pOrgEvt = &evt;
  return frame_->FireEvent(wrapped);
}

bool SItemPanel::SetWindowTimer(SWindow* wnd, UINT_PTR id, UINT elapseMs) {
  ISwndContainer* c = frame_ ? frame_->GetContainer() : nullptr;
  // Fails when there is no frame or the frame has no container.
  return c && c->SetWindowTimer(wnd, id, elapseMs);
}

void SItemPanel::KillWindowTimer(SWindow* wnd, UINT_PTR id) {
  if (ISwndContainer* c = frame_ ? frame_->GetContainer() : nullptr) c->KillWindowTimer(wnd, id);
}

void SItemPanel::SetCursorName(const SStringW& cursor) {
  if (ISwndContainer* c = frame_ ? frame_->GetContainer() : nullptr) c->SetCursorName(cursor);
}

void SItemPanel::SetFocus(SWindow* wnd) {
  // Keys reach a row through its list: the list takes the host's focus first.
  if (wnd && frame_ && !frame_->IsFocused() && frame_->IsFocusable()) frame_->SetFocus();
  SwndContainerImpl::SetFocus(wnd);
}

void SItemPanel::OnWindowDestroyed(SWindow* wnd) {
  // Forgets the saved focus so a destroyed window is never restored on WM_SETFOCUS.
  if (wnd == lastFocus_) lastFocus_ = nullptr;
  SwndContainerImpl::OnWindowDestroyed(wnd);
}

void SItemPanel::OnCaptureChanged(bool captured) {
  // The list is told, so it can send mouse messages to this panel while a child holds the capture.
  if (itemContainer_) itemContainer_->SetItemCapture(this, captured);
}

}  // namespace SOUI
