/*
 * Implements the part-hosting controls: a caption whose drag mode decides whether mouse input
 * drags the host, moves the control itself or is swallowed, and a part window that builds its
 * children from the layout named by "src" and passes selected messages to an attached handler. For
 * those messages the part clears its handled flag and calls the handler. It then reports the
 * message handled only when the handler set the flag again.
 */
#include "ui/ctrl_part.h"

#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"
#include "platform/win32/window.h"

namespace SOUI {

void ISCtrlPartHandler::OnPartTimer(UINT_PTR) {
  if (part) part->SetMsgHandled(FALSE);
}

SWindow* ISCtrlPartHandler::FindChildByName(SStringW name) const {
  return part ? part->FindChildByName(name) : nullptr;
}

// ---- SCaptionEx

HRESULT SCaptionEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  return SWindow::SetAttribute(name, value, loading);
}

BOOL SCaptionEx::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  const bool mouse = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP;
  // Non-mouse messages, and every mouse message in mode 1, take the toolkit caption's path.
  if (!mouse || dragMode_ == 1) return SCaption::HandleMessage(msg, wp, lp, result);
  if (dragMode_ == 0) {
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
      case WM_LBUTTONDOWN:
        last_ = pt;
        dragging_ = TRUE;
        break;
      case WM_MOUSEMOVE:
        if (dragging_) {
          RECT rc = GetWindowRect();
          // Moves by the pointer's travel since the last event: a press at (10,10) and a move to
          // (15,12) shift the rectangle 5 right and 2 down, and that point becomes the new
          // reference.
          const int dx = pt.x - last_.x, dy = pt.y - last_.y;
          rc.left += dx, rc.right += dx, rc.top += dy, rc.bottom += dy;
          Move(rc);
          last_ = pt;
        }
        break;
      case WM_LBUTTONUP: dragging_ = FALSE; break;
      default: break;
    }
  }
  // Reached in mode 0 and in any mode other than 0 and 1, so these mouse messages never reach the
  // toolkit caption.
  result = 0;
  return TRUE;
}

// ---- SCtrlPart

HRESULT SCtrlPart::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") != 0) return SCaptionEx::SetAttribute(name, value, loading);
  if (!value.IsEmpty()) LoadSource(value);
  SCaptionEx::SetAttribute(name, value, loading);  // the window has no "src" of its own
  return S_OK;
}

void SCtrlPart::LoadSource(const SStringW& value) {
  // Only the last child is destroyed before loading; source_ is recorded even when the load fails
  // or the root is not <include>, and then no children are added.
  if (GetChildrenCount() > 0) DestroyChild(GetChild(GetChildrenCount() - 1));
  source_ = value;
  SStringW type, name;
  if (!SplitResId(value, type, name)) type = L"LAYOUT", name = value;
  SApplication* app = SApplication::getSingletonPtr();
  pugi::xml_document doc;
  if (!app || !app->LoadXmlDocument(doc, type + L":" + name)) return;
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) == "include") CreateChildren(root);
}

BOOL SCtrlPart::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  bool forwarded = true;
  switch (msg) {
    case WM_COPYDATA:
      SetMsgHandled(FALSE);
      if (handler_) handler_->OnPartCopyData(reinterpret_cast<HWND>(wp), reinterpret_cast<COPYDATASTRUCT*>(lp));
      result = 0;
      break;
    case WM_COMMAND:
      SetMsgHandled(FALSE);
      if (handler_) handler_->OnPartCommand(HIWORD(wp), LOWORD(wp), reinterpret_cast<HWND>(lp));
      result = 0;
      break;
    case WM_TIMER:
      SetMsgHandled(FALSE);
      if (handler_) handler_->OnPartTimer(wp);
      result = 0;
      break;
    case WM_INITDIALOG:
      SetMsgHandled(FALSE);
      if (handler_) handler_->OnPartInit();
      result = 0;
      break;
    default:
      forwarded = msg >= WM_USER;
      if (forwarded) {
        SetMsgHandled(FALSE);
        // Only messages at or above WM_USER take the handler's return value; the four named ones
        // always answer 0.
        if (handler_) result = handler_->OnPartMessage(msg, wp, lp);
      }
      break;
  }
  if (!forwarded) return SCaptionEx::HandleMessage(msg, wp, lp, result);
  if (IsMsgHandled()) return TRUE;
  // Not claimed: the caption's own handling still sees it, but the host goes on to the next part.
  LRESULT ignored = result;
  // The base writes into a copy, so the result set above is the one the caller sees.
  SCaptionEx::HandleMessage(msg, wp, lp, ignored);
  return FALSE;
}

}  // namespace SOUI
