/*
 * Builds a pop-up menu from XML. SMenuEx keeps a copy of the menu node. TrackPopupMenu opens an
 * SDropDownWnd and runs a modal loop. On creation, OnDropDownCreated builds an SMenuExRoot whose
 * children are SMenuExItem and SMenuExSep windows sized from the root's heights, then sizes the
 * window and keeps it in the work area. Items share one selected item through the root; a click
 * calls Choose, which records the ID and ends the window with IDOK. OnDropDownDestroyed then quits
 * the loop, so TrackPopupMenu returns. Only one menu tracks at a time.
 */
#include "platform/soui/controls/smenu_ex.h"

#include <cairo.h>

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {
// EndMenu and GetTrackingWnd reach the running menu through this pointer, and TrackPopupMenu
// refuses to start while it is set.
SMenuEx* g_tracking = nullptr;  // the menu whose loop runs now (one at a time)
}  // namespace

// ---- Items

HRESULT SMenuExItem::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // The icon is an index into the root's icon skin; a negative value draws no icon.
  if (name.CompareNoCase(L"icon") == 0) return ParseInt(value, icon_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"check") == 0) return check_ = ParseBool(value), S_OK;
  if (name.CompareNoCase(L"disable") == 0) return EnableWindow(!ParseBool(value), !loading), S_OK;
  return SWindow::SetAttribute(name, value, loading);
}

// Null unless the item's parent is an SMenuExRoot; the item then measures its own text and paints
// nothing.
SMenuExRoot* SMenuExItem::Root() const { return sobj_cast<SMenuExRoot>(GetParent()); }

SIZE SMenuExItem::MeasureContent(int widthHint, int heightHint) {
  SMenuExRoot* root = Root();
  const int textX = root ? root->GetTextX() : 0;
  const SIZE text = root ? root->MeasureText(GetWindowText()) : MeasureText(GetWindowText());
  // Room on the right as on the left of the text, at most the text offset.
  return SIZE{textX + text.cx + std::min(textX, 24 * GetScale() / 100), root ? root->GetItemHeight() : text.cy};
}

void SMenuExItem::OnEraseBkgnd(SRenderTarget& rt) {
  SMenuExRoot* root = Root();
  const bool selected = root && root->GetSelected() == this && !IsDisabled(TRUE);
  const RECT rc = GetClientRect();
  // With an item skin, state 3 is drawn when disabled, 1 when selected and 0 otherwise. Without
  // one, only the selected item gets colorItemSel.
  if (root && root->GetItemSkin()) root->GetItemSkin()->Draw(rt, rc, IsDisabled(TRUE) ? 3 : selected ? 1 : 0);
  else if (selected && root) rt.FillRect(rc, root->GetColorItemSel());
}

void SMenuExItem::OnPaint(SRenderTarget& rt) {
  SMenuExRoot* root = Root();
  if (!root) return;
  const RECT rc = GetClientRect();
  const int s = GetScale();
  const int iconX = rc.left + root->GetIconX();
  // The icon is scaled by s/100 and centred vertically. A check mark takes its place only when no
  // icon is drawn.
  if (SSkinObjBase* icons = root->GetIconSkin(); icons && icon_ >= 0) {
    const SIZE sz = icons->GetSkinSize();
    const int w = sz.cx * s / 100, h = sz.cy * s / 100, top = rc.top + (RectHeight(rc) - h) / 2;
    icons->Draw(rt, RECT{iconX, top, iconX + w, top + h}, icon_);
  } else if (check_) {
    // A check mark where the icon would be.
    cairo_t* cr = rt.Cr();
    // The check mark is drawn in sixths of the row height, with a stroke width of at least 1.5.
    const double u = RectHeight(rc) / 6.0, cy = (rc.top + rc.bottom) / 2.0;
    const COLORREF c = root->GetTextColor();
    cairo_save(cr);
    cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, 1.0);
    cairo_set_line_width(cr, std::max(1.5, s / 60.0));
    cairo_move_to(cr, iconX, cy);
    cairo_line_to(cr, iconX + u * 0.8, cy + u * 0.8);
    cairo_line_to(cr, iconX + u * 2.2, cy - u);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  RECT text{rc.left + root->GetTextX(), rc.top, rc.right, rc.bottom};
  const bool selected = root->GetSelected() == this && !IsDisabled(TRUE);
  COLORREF color = root->GetTextColor();
  if (IsDisabled(TRUE)) color = root->GetColorTextDisable();
  else if (selected && root->GetColorTextSel() != CR_INVALID) color = root->GetColorTextSel();
  rt.DrawText(GetWindowText(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, root->GetFont(), color);
}

void SMenuExItem::OnMouseHover(UINT flags, POINT pt) {
  SWindow::OnMouseHover(flags, pt);
  // Hovering selects the item; leaving clears the selection only if it is still this item.
  if (SMenuExRoot* root = Root()) root->SetSelected(this);
}

void SMenuExItem::OnMouseLeave() {
  SWindow::OnMouseLeave();
  if (SMenuExRoot* root = Root(); root && root->GetSelected() == this) root->SetSelected(nullptr);
}

void SMenuExItem::OnLButtonUp(UINT flags, POINT pt) {
  // The item is chosen only when the button is released over it and it is enabled. The test uses
  // the point before the base handler runs.
  const bool inside = RectHas(GetWindowRect(), pt);
  SWindow::OnLButtonUp(flags, pt);
  if (inside && !IsDisabled(TRUE))
    if (SMenuExRoot* root = Root()) root->Choose(this);
}

void SMenuExSep::OnPaint(SRenderTarget& rt) {
  const RECT rc = GetClientRect();
  const int y = (rc.top + rc.bottom) / 2;
  // A 1px line across the middle, inset by 4 on each side, in the background colour or else light
  // grey.
  const COLORREF c = GetBkgndColor() != CR_INVALID ? GetBkgndColor() : RGBA(0xE3, 0xE3, 0xE3, 0xFF);
  rt.FillRect(RECT{rc.left + 4, y, rc.right - 4, y + 1}, c);
}

// ---- Root

SMenuExRoot::SMenuExRoot(SMenuEx* menu) : menu_(menu) {
  // The toolkit's look, which the menu's own attributes override.
  SetAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
  // These defaults are set at construction, so the attributes from the menu's XML, applied later,
  // override them.
  SetAttribute(L"colorBorder", L"#CCCCCC", TRUE);
  SetAttribute(L"margin", L"1", TRUE);
  SetAttribute(L"padding", L"0,4,0,4", TRUE);
  SetAttribute(L"layout", L"vbox", TRUE);
  SetAttribute(L"focusable", L"1", TRUE);
}

HRESULT SMenuExRoot::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  SApplication& app = SApplication::getSingleton();
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) { return app.GetSkinAttr(value, out) ? S_OK : E_INVALIDARG; };
  if (name.CompareNoCase(L"itemHeight") == 0) return itemHeight_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"iconX") == 0) return iconX_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"textX") == 0) return textX_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"sepHeight") == 0) return sepHeight_.ParseLength(value) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"iconSkin") == 0) return skin(iconSkin_);
  if (name.CompareNoCase(L"itemSkin") == 0) return skin(itemSkin_);
  if (name.CompareNoCase(L"colorItemSel") == 0) return app.ParseColorValue(value, colorItemSel_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"colorTextSel") == 0) return app.ParseColorValue(value, colorTextSel_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"colorTextDisable") == 0)
    return app.ParseColorValue(value, colorTextDisable_) ? S_OK : E_INVALIDARG;
  return SWindow::SetAttribute(name, value, loading);
}

BOOL SMenuExRoot::CreateChildren(pugi::xml_node node) {
  SStringW height;
  // Items get a size built from the root's itemHeight, separators one built from sepHeight. It is
  // set before InitFromXml, so an item's own size attribute wins. Other tags are skipped.
  height.Format(L"-2,%s", itemHeight_.ToString().c_str());
  SStringW sep;
  sep.Format(L"-2,%s", sepHeight_.ToString().c_str());
  for (pugi::xml_node c : node.children()) {
    const SStringW tag = XmlToW(c.name());
    SWindow* w = nullptr;
    if (tag.CompareNoCase(L"menuItem") == 0) {
      w = new SMenuExItem();
      InsertChild(w);
      w->SetAttribute(L"size", height, TRUE);
    } else if (tag.CompareNoCase(L"sep") == 0) {
      w = new SMenuExSep();
      InsertChild(w);
      w->SetAttribute(L"size", sep, TRUE);
    } else {
      continue;
    }
    w->InitFromXml(c);
  }
  return TRUE;
}

void SMenuExRoot::SetSelected(SMenuExItem* item) {
  if (item == selected_) return;
  // Both the old and the new item repaint, so only one shows as selected.
  if (selected_) selected_->Invalidate();
  selected_ = item;
  if (selected_) selected_->Invalidate();
}

void SMenuExRoot::Choose(SMenuExItem* item) {
  if (item && !item->IsDisabled(TRUE) && menu_) menu_->OnChoose(item->GetID());
}

BOOL SMenuExRoot::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  std::vector<SMenuExItem*> items;
  // Visible, enabled items are walked with wrap-around. Example: with 3 items and none selected,
  // Down picks the first item and Up the last. Space chooses the selected item.
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = sobj_cast<SMenuExItem>(GetChild(i)); item && item->IsVisible(FALSE) && !item->IsDisabled(FALSE))
      items.push_back(item);
  if (items.empty()) return FALSE;
  const auto at = std::find(items.begin(), items.end(), selected_);
  const int n = static_cast<int>(items.size());
  const int cur = at == items.end() ? -1 : static_cast<int>(at - items.begin());
  switch (vk) {
    case VK_DOWN: SetSelected(items[static_cast<size_t>((cur + 1) % n)]); return TRUE;
    case VK_UP: SetSelected(items[static_cast<size_t>(cur < 0 ? n - 1 : (cur + n - 1) % n)]); return TRUE;
    case VK_HOME: SetSelected(items.front()); return TRUE;
    case VK_END: SetSelected(items.back()); return TRUE;
    case VK_SPACE:
      if (selected_) Choose(selected_);
      return TRUE;
    default: return FALSE;
  }
}

// ---- Menu

SMenuEx::SMenuEx() = default;

SMenuEx::~SMenuEx() {
  // A destroyed menu no longer counts as the tracking one.
  if (g_tracking == this) g_tracking = nullptr;
}

BOOL SMenuEx::LoadMenu(const SStringW& resId) {
  pugi::xml_document doc;
  if (!SApplication::getSingleton().LoadXmlDocument(doc, resId)) return FALSE;
  return LoadMenu(doc.document_element());
}

BOOL SMenuEx::LoadMenu(pugi::xml_node menuRoot) {
  if (!menuRoot) return FALSE;
  xml_.reset();
  // The menu keeps its own copy, so it can open many times after the source document is freed.
  xml_.append_copy(menuRoot);
  return TRUE;
}

BOOL SMenuEx::LoadMenuFromXml(const SStringW& xml) {
  pugi::xml_document doc;
  const std::string utf8 = WToXml(xml);
  return XmlLoad(doc, utf8.data(), utf8.size()) && LoadMenu(doc.document_element());
}

UINT SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale) {
  // Answers 0 at once while another menu tracks or when no menu is loaded. The window lives on
  // this stack frame, so wnd_ is valid only during the call.
  if (g_tracking || !xml_.document_element()) return 0;
  flags_ = flags;
  anchor_ = POINT{x, y};
  // A scale of 0 or below falls back to 100.
  scale_ = scale > 0 ? scale : 100;
  chosen_ = 0;
  SDropDownWnd wnd(this);
  wnd_ = &wnd;
  g_tracking = this;
  if (wnd.Create(RECT{x, y, x + 1, y + 1}, pugi::xml_node(), owner, &loop_) && wnd.IsOpen()) loop_.Run();
  wnd.EndDropDown(IDCANCEL);  // a WM_QUIT ended the loop with the menu still open
  g_tracking = nullptr;
  wnd_ = nullptr;
  const UINT id = static_cast<UINT>(chosen_);
  // With TPM_RETURNCMD the chosen ID (0 for none) is returned. Otherwise a chosen ID is posted to
  // the owner as WM_COMMAND, and the answer is 1 or 0.
  if (flags & TPM_RETURNCMD) return id;
  if (id && owner && ::IsWindow(owner)) ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  return id != 0;
}

void SMenuEx::EndMenu() {
  // Static: it cancels whichever menu is tracking, if any.
  if (g_tracking && g_tracking->wnd_) g_tracking->wnd_->EndDropDown(IDCANCEL);
}

SHostWnd* SMenuEx::GetTrackingWnd() { return g_tracking && g_tracking->wnd_ && g_tracking->wnd_->IsOpen() ? g_tracking->wnd_ : nullptr; }

void SMenuEx::OnChoose(int id) {
  chosen_ = id;
  if (wnd_) wnd_->EndDropDown(IDOK);
}

void SMenuEx::OnDropDownCreated(SDropDownWnd* wnd) {
  wnd->SetScale(scale_);
  auto* root = new SMenuExRoot(this);
  SWindow* host = wnd->GetRoot();
  host->InsertChild(root);
  root->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  root->InitFromXml(xml_.document_element());
  // Size the window to the menu and keep it inside the work area.
  const SIZE size = root->GetDesiredSize(-1, -1);
  // Example: with anchor x 500, width 200 and TPM_RIGHTALIGN, left is 300. If the menu would pass
  // the work area's right edge, for example anchor 900 with width 200 and right edge 1000, it
  // opens to the left of the anchor at 700. It is then clamped to the work area's left and top.
  int left = (flags_ & TPM_RIGHTALIGN) ? anchor_.x - size.cx : (flags_ & TPM_CENTERALIGN) ? anchor_.x - size.cx / 2 : anchor_.x;
  int top = (flags_ & TPM_BOTTOMALIGN) ? anchor_.y - size.cy : (flags_ & TPM_VCENTERALIGN) ? anchor_.y - size.cy / 2 : anchor_.y;
  const RECT work = GetWorkAreaOf(RECT{left, top, left + size.cx, top + size.cy});
  if (left + size.cx > work.right) left = std::max<int>(work.left, anchor_.x - size.cx);
  if (top + size.cy > work.bottom) top = std::max<int>(work.top, anchor_.y - size.cy);
  left = std::max<int>(left, work.left);
  top = std::max<int>(top, work.top);
  wnd->SetWindowPos(nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // Focus goes to the root, so keys reach SMenuExRoot::OnKeyDown.
  wnd->SetFocus(root);
}

void SMenuEx::OnDropDownDestroyed(SDropDownWnd* wnd) {
  // Enter ends the pop-up with IDOK: the highlighted item is the choice.
  if (!chosen_ && wnd->GetExitCode() == IDOK)
    if (auto* root = sobj_cast<SMenuExRoot>(wnd->GetRoot() ? wnd->GetRoot()->GetChild(0) : nullptr))
      if (SMenuExItem* item = root->GetSelected(); item && !item->IsDisabled(TRUE)) chosen_ = item->GetID();
  // Quitting the loop returns control to TrackPopupMenu.
  if (loop_.IsRunning()) loop_.Quit();
}

}  // namespace SOUI
