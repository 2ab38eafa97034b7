/*
 * Helpers shared by windows: Win32 calls that wait for and raise top-level windows, and toolkit
 * calls that measure and shorten texts, walk a window tree and check combo box selections. The
 * tree walkers recurse into each child with children, handle leaf children directly and the window
 * itself last, so every window in the tree is reached.
 */
#include "ui/wnd_helpers.h"

#include "platform/soui/controls/scombo_base.h"
#include "ui/controls/combobox_ex.h"
#include "platform/soui/sapp.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "platform/win32/window.h"

using namespace SOUI;

HWND WaitForWindow(LPCWSTR className, LPCWSTR title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND found = FindWindowW(className, title)) return found;
    // Unsigned subtraction keeps the time-out right when the tick count wraps around after about
    // 49.7 days.
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(100);
  }
}

int BringWindowToFront(HWND hwnd) {
  ShowWindow(hwnd, SW_SHOW);
  if (IsIconic(hwnd)) {
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  // SetForegroundWindow from a thread that does not own the foreground window is often refused;
  // sharing input with that thread for the call lets it through, and the sharing ends right after.
  const HWND foreground = GetForegroundWindow();
  const DWORD me = GetCurrentThreadId();
  const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  if (other == me) return SetForegroundWindow(hwnd);
  const BOOL attached = other ? AttachThreadInput(me, other, TRUE) : FALSE;
  const BOOL result = SetForegroundWindow(hwnd);
  if (attached) AttachThreadInput(me, other, FALSE);
  return result;
}

int ActivateWindow(HWND hwnd) {
  const int result = BringWindowToFront(hwnd);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return result;
}

SIZE MeasureWindowText(SWindow* wnd, const SStringW& text) {
  if (!wnd || text.IsEmpty()) return SIZE{0, 0};
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return SIZE{0, 0};
  auto rt = app->GetRenderFactory().CreateRenderTarget(1, 1);
  RECT rc{0, 0, 10000, 10000};
  // Alignment bits are cleared so DT_CALCRECT measures from the top-left of rc, while other format
  // flags such as word wrap still apply.
  const UINT format = (wnd->GetTextAlign() & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT;
  wnd->DrawText(*rt, text, rc, format);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SStringW EllipsizeTextToWidth(const SStringW& text, SWindow* wnd) {
  const RECT client = wnd->GetClientRect(), pad = wnd->GetPadding();
  const int avail = (client.right - client.left) - pad.left - pad.right;
  if (wnd->MeasureText(text).cx < avail) return text;
  const SStringW dots = L"...";
  const int dotsWidth = wnd->MeasureText(dots).cx;
  if (avail < dotsWidth) return SStringW();
  // Example: avail 100 and dots 12 give half 44 for each end.
  const int half = (avail - dotsWidth) / 2;
  const int n = text.GetLength();
  int head = 0;
  // head stops at the first character that pushes the running width past half, leaving it out:
  // with widths of 10 each and half 44, four characters are kept.
  for (int used = 0; head < n; ++head) {
    used += wnd->MeasureText(text.Mid(head, 1)).cx;
    if (used > half) break;
  }
  int tail = 0;
  // The tail loop stops before n - head, so it never reuses characters the head kept.
  for (int used = 0; tail < n - head; ++tail) {
    used += wnd->MeasureText(text.Mid(n - 1 - tail, 1)).cx;
    if (used > half) break;
  }
  return text.Left(head) + dots + text.Right(tail);
}

void RegisterDropTargetTree(SWindow* wnd, IDropTarget* target) {
  if (!wnd) return;
  for (int i = 0; i < wnd->GetChildrenCount(); ++i) {
    SWindow* child = wnd->GetChild(i);
    if (child->GetChildrenCount() > 0) RegisterDropTargetTree(child, target);
    else if (ISwndContainer* c = child->GetContainer()) c->RegisterDragDrop(child, target);
  }
  if (ISwndContainer* c = wnd->GetContainer()) c->RegisterDragDrop(wnd, target);
}

bool CancelEditContextMenu(EventArgs* evt) {
  if (auto* menu = sobj_cast<EventCtxMenu>(evt)) menu->bCancel = TRUE;
  return true;
}

void DisableEditContextMenus(SWindow* wnd) {
  if (!wnd) return;
  for (int i = 0; i < wnd->GetChildrenCount(); ++i) {
    SWindow* child = wnd->GetChild(i);
    if (child->GetChildrenCount() > 0) DisableEditContextMenus(child);
    else if (child->MatchesTag(L"edit")) child->SubscribeEvent(EventCtxMenu::EventID, Subscriber(&CancelEditContextMenu));
  }
  if (wnd->MatchesTag(L"edit")) wnd->SubscribeEvent(EventCtxMenu::EventID, Subscriber(&CancelEditContextMenu));
}

int SelectComboItemByData(SComboBoxEx* box, LPARAM value) {
  SListBox* list = box ? box->GetListBox() : nullptr;
  if (!list) return 0;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->GetItemData(i) == value) {
      box->SelectIndex(i);
      return 1;
    }
  }
  return 0;
}

bool SubscribeComboSelChange(EventArgs* evt) {
  auto* change = sobj_cast<EventCBSelChange>(evt);
  auto* combo = change ? dynamic_cast<SComboBase*>(change->sender) : nullptr;
  if (!combo) return false;
  // A negative index, as for a cleared selection, or one past the last item falls through to
  // resetting the box to item 0.
  if (change->nCurSel >= 0 && change->nCurSel < combo->GetItemCount()) return true;
  combo->SelectIndex(0);
  return false;
}
