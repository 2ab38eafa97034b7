// Small services many windows share: waiting for a window, bringing a window to the front,
// measuring and shortening texts for a control, switching off the context menu of edit
// controls.
#pragma once

#include "platform/soui/swindow.h"

struct IDropTarget;

// FindWindowW(className, title) every 100 ms until it finds the window or timeoutMs have
// passed (by GetTickCount, unsigned difference); null on time-out.
HWND WaitForWindow(LPCWSTR className, LPCWSTR title, DWORD timeoutMs);
// Shows the window (restoring it when minimised) and makes it the foreground window.
int BringWindowToFront(HWND hwnd);
// BringWindowToFront, then the top of the z-order.
int ActivateWindow(HWND hwnd);

// The size of the text as the window draws it (its font and text format, alignment left
// aside) in a 10000 x 10000 area; (0, 0) for an empty text or a null window.
SIZE MeasureWindowText(SOUI::SWindow* wnd, const SOUI::SStringW& text);
// Fits a text into the window's content width with "..." in the middle: as many characters at
// each end as fit into half of the width left next to the dots. The text itself when it is
// narrower than the room; empty when not even "..." fits.
SOUI::SStringW EllipsizeTextToWidth(const SOUI::SStringW& text, SOUI::SWindow* wnd);

// Registers the drop target for the window and every window below it (children first, the
// window last), so that drops on any control of the tree reach it.
void RegisterDropTargetTree(SOUI::SWindow* wnd, IDropTarget* target);

// The first step of every combo box's selection-change handler: true when the event's new
// index names an item; otherwise the box goes back to its first item and the handler ignores
// the event (false).
bool SubscribeComboSelChange(SOUI::EventArgs* evt);

namespace SOUI {
class SComboBoxEx;
}
// Selects the first item of the box whose item data equals value: 1; 0 when no item has it
// (the selection stays) or there is no box.
int SelectComboItemByData(SOUI::SComboBoxEx* box, LPARAM value);

// Every "edit" in the tree (the window included) gets no context menu.
void DisableEditContextMenus(SOUI::SWindow* wnd);
// The context-menu handler that cancels the menu.
bool CancelEditContextMenu(SOUI::EventArgs* evt);
