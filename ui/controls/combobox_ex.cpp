/*
 * Extends the combo box with a list-box drop-down, extra layout attributes and an optional tooltip
 * of its own. SetAttribute stores offsets, widths and flags, and BuildDropDownList creates the
 * list from XML. GetDropDownRect sizes and places the drop-down, and FireEvent turns the list's
 * events into the box's own. GetContentRect and OnPaint leave room for the selected item's icon
 * and draw it. With cusToolTip set, CreateDropDownWindow returns SDropDownWndEx_ComboBox, which
 * swaps the toolkit tooltip for its own.
 */
#include "ui/controls/combobox_ex.h"

#include <cairo.h>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sxml.h"
#include "ui/dlg_base.h"

namespace SOUI {

// ---- The drop-down window

SDropDownWndEx_ComboBox::~SDropDownWndEx_ComboBox() {
  // Drops a tooltip still held when the window object goes without WM_DESTROY having removed it.
  if (ownTip_) dlgbase::DropOwnTooltip(*this, ownTip_);
}

BOOL SDropDownWndEx_ComboBox::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result,
                                                  DWORD msgMapId) {
  // Only the main message map (id 0) is touched. The tooltip is dropped before the base sees
  // WM_DESTROY, and it is replaced only after the base WM_CREATE succeeded (result not -1) and a
  // toolkit tooltip exists.
  if (msgMapId == 0 && msg == WM_DESTROY && ownTip_) dlgbase::DropOwnTooltip(*this, ownTip_);
  const BOOL handled = SDropDownWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
  if (msgMapId == 0 && msg == WM_CREATE && result != -1 && customTooltip && GetToolTip())
    dlgbase::ReplaceToolkitTooltip(*this, ownTip_);
  return handled;
}

// ---- The box

SComboBoxEx::SComboBoxEx() {
  SetAttribute(L"dropHeight", L"-1", TRUE);  // no limit
  SetAttribute(L"canWheel", L"0", TRUE);
  // Registering both events lets handlers subscribe to them on the box.
  GetEventSet()->AddEvent(EventCBSelChanging::EventID, EventCBSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::GetClassName());
}

HRESULT SComboBoxEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // A length that fails to parse gives E_INVALIDARG. Face offsets and spacing repaint unless the
  // XML is still loading and return S_OK, while drop-down geometry returns S_FALSE.
  auto length = [&](SLayoutSize& out, bool repaint) {
    if (!out.ParseLength(value)) return E_INVALIDARG;
    if (repaint && !loading) Invalidate();
    return repaint ? S_OK : S_FALSE;
  };
  // The comma operator stores the flag and returns S_FALSE.
  if (name.CompareNoCase(L"dropDwonWrapContent") == 0) return wrapContent_ = ParseBool(value), S_FALSE;
  if (name.CompareNoCase(L"dropDwonOffsetX") == 0) return length(offsetX_, false);
  if (name.CompareNoCase(L"dropDwonOffsetY") == 0) return length(offsetY_, false);
  if (name.CompareNoCase(L"dropDwonMinWidth") == 0) return length(minWidth_, false);
  if (name.CompareNoCase(L"x-offset") == 0) return length(faceX_, true);
  if (name.CompareNoCase(L"y-offset") == 0) return length(faceY_, true);
  if (name.CompareNoCase(L"spacing") == 0) return length(spacing_, true);
  if (name.CompareNoCase(L"cusToolTip") == 0) return customTooltip_ = ParseBool(value), S_FALSE;
  return SComboBase::SetAttribute(name, value, loading);
}

BOOL SComboBoxEx::BuildDropDownList(pugi::xml_node node) {
  const pugi::xml_node style = ListStyleOf(node);
  SStringW cls = XmlAttr(style, "wndclass");
  if (cls.IsEmpty()) cls = SListBoxEx::GetClassName();
  SAutoRefPtr<SWindow> made(SApplication::getSingleton().CreateWindowByName(cls), false);
  // A class outside the list family gives way to the default list.
  if (!sobj_cast<SListBoxEx>(made.get())) made.Attach(new SListBoxEx());
  // Detach keeps made from releasing the list as it goes out of scope; AdoptList receives it with
  // the style node.
  AdoptList(static_cast<SListBoxEx*>(made.Detach()), style);
  list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
  // Texts are kept as written (translated when shown); an item without "icon" shows the first.
  list_->AddItemsFromXml(node.child("items"), 0, FALSE);
  return TRUE;
}

BOOL SComboBoxEx::GetDropDownRect(int height, RECT& rc) {
  // The base picks the side and height. The width then grows to the content when wrap is on, then
  // to the minimum width, then by the list's margins. For example, a box 120 wide with content
  // 180, minimum 150 and margins of 2 each gives 180, then 184.
  const BOOL below = SComboBase::GetDropDownRect(height, rc);
  if (list_) {
    if (wrapContent_) {
      const int want = list_->MeasureContent(-1, -1).cx;
      if (RectWidth(rc) < want) rc.right = rc.left + want;
    }
    const int minWidth = minWidth_.ToPixels(GetScale());
    if (minWidth > 0 && RectWidth(rc) < minWidth) rc.right = rc.left + minWidth;
    // The list's client area lines up with the box.
    const RECT margin = list_->GetMargin();
    rc.left -= margin.left;
    rc.right += margin.right;
  }
  const int dx = offsetX_.ToPixels(GetScale()), dy = offsetY_.ToPixels(GetScale());
  // The vertical offset is mirrored when the list opens above, so a positive value moves it away
  // from the box either way.
  rc = RectOffset(rc, dx, below ? dy : -dy);
  return below;
}

SDropDownWnd* SComboBoxEx::CreateDropDownWindow() {
  if (!customTooltip_) return SComboBase::CreateDropDownWindow();
  auto* wnd = new SDropDownWndEx_ComboBox(this);
  wnd->customTooltip = true;
  return wnd;
}

BOOL SComboBoxEx::FireEvent(EventArgs& evt) {
  // Only the open list's own events are rerouted here; everything else goes to the base.
  if (list_ && evt.idFrom == kDropDownListId && evt.sender == list_.get() && IsDropdown()) {
    if (evt.GetID() == EVT_CMD) {
      CloseUp(IDOK);
      return TRUE;
    }
    if (evt.GetID() == EVT_LB_SELCHANGED) {
      // The user's choice: the change first, then the program's event with both selections.
      auto& changed = static_cast<EventLBSelChanged&>(evt);
      EventCBSelChanging choice(this);
      choice.nOldSel = changed.nOldSel;
      choice.nNewSel = changed.nNewSel;
      OnSelectionChanged();
      return SComboBase::FireEvent(choice);
    }
    return FALSE;  // the list's other events end here
  }
  return SComboBase::FireEvent(evt);
}

RECT SComboBoxEx::GetContentRect() const {
  RECT rc = SComboBase::GetContentRect();
  const int s = GetScale();
  SSkinObjBase* icon = nullptr;
  if (list_ && GetListBox()->GetImageType() == SListBoxEx::kIcon) icon = GetListBox()->ImageSkin();
  // The icon width is scaled by scale/100 before faceX is added, so a 16-pixel skin at scale 150
  // shifts the text 24 pixels plus faceX.
  rc.left += (icon ? icon->GetSkinSize().cx * s / 100 : 0) + faceX_.ToPixels(s);
  rc.top += faceY_.ToPixels(s);
  rc.right -= spacing_.ToPixels(s);
  return rc;
}

void SComboBoxEx::OnPaint(SRenderTarget& rt) {
  const int cur = GetCurrentIndex();
  // The icon is drawn only with a selection, no edit control and a list, and before the base
  // paints. An image of -1 means the item has none.
  if (cur >= 0 && !GetEditCtrl() && list_) {
    SSkinObjBase* icon = GetListBox()->GetImageType() == SListBoxEx::kIcon ? GetListBox()->ImageSkin() : nullptr;
    const int image = list_->GetItemImage(cur);
    if (icon && image != -1) {
      const RECT client = GetClientRect();
      const SIZE sz = icon->GetSkinSize();
      const int w = sz.cx * GetScale() / 100, h = sz.cy * GetScale() / 100;
      // Centred vertically, at the client area's left edge.
      const int top = client.top + (RectHeight(client) - h) / 2;
      icon->Draw(rt, RECT{client.left, top, client.left + w, top + h}, image);
    }
  }
  SComboBase::OnPaint(rt);
  if (IsFocused()) {
    // The focus rectangle: a dotted line inside the box.
    RECT rc = GetClientRect();
    cairo_t* cr = rt.Cr();
    const double dash = 1.0;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, 1.0);
    cairo_set_line_width(cr, 1.0);
    // One-pixel dashes with one-pixel gaps. The half-pixel offsets put the 1-pixel line on pixel
    // centres, and save/restore keeps the dash out of later drawing.
    cairo_set_dash(cr, &dash, 1, 0);
    cairo_rectangle(cr, rc.left + 1.5, rc.top + 1.5, RectWidth(rc) - 3, RectHeight(rc) - 3);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

void SComboBoxEx::ApplyScale(int scale) {
  SComboBase::ApplyScale(scale);
  // The list gets the new scale only once it has a parent; BuildDropDownList sends the scale when
  // the list is created.
  if (list_ && list_->GetParent()) list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

}  // namespace SOUI
