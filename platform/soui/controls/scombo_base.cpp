/*
 * Implements the combo box face and its drop-down. SetAttribute parses the attributes, and
 * CreateChildren keeps the dropdownStyle element, adds an edit for an editable box and calls the
 * derived BuildDropDownList, which passes the list to AdoptList. DropDown sizes and places an
 * SDropDownWnd whose creation calls back OnDropDownCreated to move the list into its root, and
 * OnDropDownDestroyed takes it back. While the drop-down is open, FireEvent catches the list's
 * events and key and char messages go on to the drop-down window. Every selection change passes
 * through OnSelectionChanged, which updates the face and the edit and raises EventCBSelChange.
 */
#include "platform/soui/controls/scombo_base.h"

#include <cairo.h>

#include <algorithm>

#include "platform/soui/controls/sedit.h"
#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "platform/soui/swnd_container_impl.h"
#include "platform/soui/sxml.h"

namespace SOUI {

SComboBase::SComboBase() {
  SetAttribute(L"focusable", L"1", TRUE);
  GetEventSet()->AddEvent(EventCBSelChange::EventID, EventCBSelChange::GetClassName());
  GetEventSet()->AddEvent(EventCBDropdown::EventID, EventCBDropdown::GetClassName());
}

SComboBase::~SComboBase() {
  // A drop-down still open closes the usual way and gives the list back while this object still
  // answers for it (the base's own handling: nothing of a derived box is needed). Then the
  // list's events no longer reach the box.
  CloseUp(IDCANCEL);
  // Clearing the owner stops the list, which is reference-counted, from sending events to this
  // object once it is gone.
  if (list_) list_->SetOwner(nullptr);
  // The drop-down's destructor ends it again; with its owner detached, that ending no longer calls
  // back into a box being destroyed.
  if (dropDown_) dropDown_->DetachOwner();
  dropDown_.reset();
}

HRESULT SComboBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  if (name.CompareNoCase(L"dropDown") == 0) {
    if (!loading) return E_FAIL;  // the box's kind is fixed once it is built
    dropDownList_ = ParseBool(value);
    return S_FALSE;
  }
  if (name.CompareNoCase(L"dropHeight") == 0) return dropHeight_.Parse(value) ? S_FALSE : E_INVALIDARG;
  if (name.CompareNoCase(L"curSel") == 0) {
    if (!ParseInt(value, n)) return E_INVALIDARG;
    // While loading, the list is not built yet, so the index is kept and applied at the end of
    // CreateChildren.
    if (loading) initialSel_ = n;
    else SelectIndex(n);
    return S_OK;
  }
  if (name.CompareNoCase(L"btnSkin") == 0) {
    if (!SApplication::getSingleton().GetSkinAttr(value, btnSkin_)) return E_INVALIDARG;
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  }
  if (name.CompareNoCase(L"animateTime") == 0) return ParseInt(value, animateTime_) ? S_FALSE : E_INVALIDARG;
  if (name.CompareNoCase(L"autoFitDropBtn") == 0) {
    autoFitDropBtn_ = ParseBool(value);
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  }
  if (name.CompareNoCase(L"canWheel") == 0) return canWheel_ = ParseBool(value), S_FALSE;
  return SWindow::SetAttribute(name, value, loading);
}

BOOL SComboBase::CreateChildren(pugi::xml_node node) {
  for (pugi::xml_node c : node.children()) {
    // Each matching child replaces the stored copy, so the last dropdownStyle wins; the copy lives
    // in the box's own document, not the loaded one.
    if (SStringW(XmlToW(c.name())).CompareNoCase(L"dropdownStyle") != 0) continue;
    dropDownStyle_.reset();
    dropDownStyle_.append_copy(c);
  }
  // An editable box lays an edit over its whole client area and becomes its owner, so the edit's
  // events reach the box.
  if (!dropDownList_) {
    SWindow* edit = SApplication::getSingleton().CreateWindowByName(L"edit");
    edit_ = sobj_cast<SEdit>(edit);
    if (edit_) {
      InsertChild(edit_);
      edit_->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
      edit_->SetOwner(this);
    } else if (edit) {
      edit->Release();
    }
  }
  if (!BuildDropDownList(node)) return FALSE;
  if (initialSel_ != -1) SelectIndex(initialSel_);
  return TRUE;
}

pugi::xml_node SComboBase::ListStyleOf(pugi::xml_node node) {
  pugi::xml_node style;
  for (pugi::xml_node c : node.children())
    if (SStringW(XmlToW(c.name())).CompareNoCase(L"liststyle") == 0) style = c;
  return style;
}

void SComboBase::AdoptList(SListBox* list, pugi::xml_node style) {
  list_.Attach(list);
  // Until the drop-down shows it, the list has no parent and uses the box's container;
  // OnDropDownDestroyed sets this back each time.
  list_->SetContainer(GetContainer());
  list_->InitFromXml(style);
  list_->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  list_->SetAttribute(L"hotTrack", L"1", TRUE);
  list_->SetOwner(this);
  list_->SetID(kDropDownListId);
  list_->SetVisible(FALSE);
}

int SComboBase::FitDropDownHeight(int extra) const {
  const int limit = GetDropHeightLimit();
  if (!list_ || list_->GetCount() == 0) return limit;
  const RECT margin = list_->GetMargin();
  // E.g. 10 items of 20 px, margins 2 and 2, extra 4: 208, cut to 200 with the default limit.
  const int height = list_->GetItemHeight() * list_->GetCount() + margin.top + margin.bottom + extra;
  return limit > 0 ? std::min(height, limit) : height;
}

// ---- Geometry and painting

RECT SComboBase::GetDropButtonRect() const {
  const RECT client = GetClientRect();
  int width = RectHeight(client);
  // With autoFitDropBtn, or with no skin, the button is square (as wide as the client is high);
  // otherwise the skin's width is scaled by percent, 16 px at scale 150 giving 24.
  if (!autoFitDropBtn_ && btnSkin_) width = btnSkin_->GetSkinSize().cx * GetScale() / 100;
  // The max keeps the button's left edge inside the client when the box is narrower than the
  // button.
  return RECT{std::max(client.left, client.right - width), client.top, client.right, client.bottom};
}

RECT SComboBase::GetContentRect() const {
  RECT rc = SWindow::GetContentRect();
  // The text stops at the button, and the clamp keeps the width from going negative.
  rc.right = std::max(rc.left, std::min(rc.right, GetDropButtonRect().left));
  return rc;
}

void SComboBase::OnPaint(SRenderTarget& rt) {
  // An editable box's edit shows the text itself; the face draws text only when an item is
  // selected.
  if (!edit_ && GetCurrentIndex() >= 0) {
    RECT text = GetContentRect();
    DrawText(rt, GetWindowText(), text, (GetTextAlign() & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER);
  }
  const RECT btn = GetDropButtonRect();
  // Button states: 0 normal, 1 hover, 2 open, 3 disabled; disabled wins over open, open over
  // hover.
  const int state = IsDisabled(TRUE) ? 3 : IsDropdown() ? 2 : (GetState() & WndState_Hover) ? 1 : 0;
  if (btnSkin_) {
    btnSkin_->Draw(rt, btn, state);
    return;
  }
  // A chevron pointing down (up while the list is open).
  const COLORREF c = state == 3 ? RGBA(0xB0, 0xB0, 0xB0, 0xFF) : RGBA(0x60, 0x60, 0x60, 0xFF);
  cairo_t* cr = rt.Cr();
  const double cx = (btn.left + btn.right) / 2.0, cy = (btn.top + btn.bottom) / 2.0;
  // The chevron's half-width is an eighth of the button height and at least 2 px: a 24 px button
  // gives 3.
  const double s = std::max(2.0, RectHeight(btn) / 8.0);
  // dir flips the y offsets, so the same path points up while the list is open.
  const double dir = state == 2 ? -1 : 1;
  cairo_save(cr);
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, 1.0);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, cx - s, cy - dir * s / 2);
  cairo_line_to(cr, cx, cy + dir * s / 2);
  cairo_line_to(cr, cx + s, cy - dir * s / 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// ---- Opening and closing

SDropDownWnd* SComboBase::CreateDropDownWindow() { return new SDropDownWnd(this); }

BOOL SComboBase::GetDropDownRect(int height, RECT& rc) {
  const RECT box = GetScreenRect(this);
  const RECT work = GetWorkAreaOf(box);
  rc = RECT{box.left, box.bottom, box.right, box.bottom + height};
  // Below is tried first: box bottom 700, height 200, work-area bottom 880 gives 900, past 880, so
  // the drop-down goes above, from top-200 to top.
  if (rc.bottom <= work.bottom) return TRUE;
  rc = RECT{box.left, box.top - height, box.right, box.top};
  return FALSE;
}

void SComboBase::DropDown() {
  // Nothing opens while already open, before the list is built, or with no container.
  if (IsDropdown() || !GetDropDownList() || !GetContainer()) return;
  const int height = GetDropDownHeight();
  RECT rc{};
  GetDropDownRect(height, rc);
  // A previous, already closed drop-down window is deleted here as the new one replaces it.
  dropDown_.reset(CreateDropDownWindow());
  // Create calls back OnDropDownCreated to fill the window; if it fails the box stays closed and
  // raises no event.
  if (!dropDown_ || !dropDown_->Create(rc, dropDownStyle_.first_child())) return;
  // Repaints the face so the button shows its open state.
  Invalidate();
  EventCBDropdown evt(this);
  evt.pDropDown = dropDown_.get();
  FireEvent(evt);
}

void SComboBase::CloseUp(UINT code) {
  // Does nothing when closed, so the destructor, OnKillFocus and OnDestroy can all call it
  // unconditionally.
  if (IsDropdown()) dropDown_->EndDropDown(code);
}

void SComboBase::OnDropDownCreated(SDropDownWnd* dropDown) {
  if (!list_) return;
  if (SWindow* root = dropDown->GetRoot()) {
    list_->AddRef();  // the root holds a reference while it shows the list
    root->InsertChild(list_);
    list_->SetVisible(TRUE);
    root->UpdateLayout();
    // The list takes the focus inside the drop-down, so the keys forwarded there reach it.
    dropDown->SetFocus(list_);
    Invalidate();
  }
  list_->EnsureVisible(list_->GetCurSel());
}

void SComboBase::OnDropDownDestroyed(SDropDownWnd* dropDown) {
  if (SWindow* list = GetDropDownList()) {
    // The reference added in OnDropDownCreated is released only when the parent really held the
    // list as a child.
    if (SWindow* parent = list->GetParent(); parent && parent->RemoveChild(list)) list->Release();
    list->SetVisible(FALSE);
    // Hidden and back on the box's container, ready for the next DropDown.
    list->SetContainer(GetContainer());
  }
  Invalidate();
}

// ---- Selection

BOOL SComboBase::SelectIndex(int index) {
  // An index the list refuses leaves the face as it was and raises nothing.
  if (!list_ || !list_->SetCurSel(index)) return FALSE;
  OnSelectionChanged();
  return TRUE;
}

void SComboBase::OnSelectionChanged() {
  const int cur = GetCurrentIndex();
  // The edit's events are muted while its text is set so the change does not come back to the box
  // as an edit event; if they are already muted, the edit is left alone.
  if (edit_ && !edit_->GetEventSet()->IsMuted()) {
    edit_->GetEventSet()->SetMute(true);
    edit_->SetWindowText(GetItemText(cur));
    edit_->GetEventSet()->SetMute(false);
  }
  // The face's window text gets the item's raw text.
  SWindow::SetWindowText(GetItemText(cur, TRUE));
  Invalidate();
  EventCBSelChange evt(this);
  evt.nCurSel = cur;
  FireEvent(evt);
}

BOOL SComboBase::FireEvent(EventArgs& evt) {
  SWindow* list = GetDropDownList();
  // Only the list's events while it is open are caught; when closed they take the normal route.
  if (list && evt.sender == list && IsDropdown()) {
    if (evt.GetID() == EVT_CMD) {
      CloseUp(IDOK);
      return TRUE;
    }
    if (evt.GetID() == EVT_LB_SELCHANGED) {
      OnSelectionChanged();
      return TRUE;
    }
    return FALSE;  // the list's other events end here
  }
  return SWindow::FireEvent(evt);
}

// ---- Input

UINT SComboBase::GetDialogCode() const { return IsDropdown() ? SC_WANTALLKEYS : SC_WANTARROWS; }

void SComboBase::OnLButtonDown(UINT flags, POINT pt) {
  // After the base handling the capture is dropped at once, so the drop-down's pop-up is what
  // holds the pointer from here.
  SWindow::OnLButtonDown(flags, pt);
  ReleaseCapture();
  // The pushed state is cleared straight away, so the face never stays drawn as pressed.
  ModifyState(0, WndState_PushDown, TRUE);
  if (IsDropdown()) CloseUp(IDCANCEL);
  else DropDown();
}

// Empty, so the release does nothing more after the press opened or closed the drop-down.
void SComboBase::OnLButtonUp(UINT flags, POINT pt) {}

BOOL SComboBase::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (IsDropdown()) {
    // While open, Enter closes with IDOK and Esc with IDCANCEL; every other key goes to the
    // drop-down window, whose focused list handles it.
    if (vk == VK_ESCAPE || vk == VK_RETURN) CloseUp(vk == VK_RETURN ? IDOK : IDCANCEL);
    else ::SendMessageW(dropDown_->m_hWnd, WM_KEYDOWN, vk, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
    return TRUE;
  }
  const bool alt = (GetKeyModifiers() & kAccelAlt) != 0;
  // VK_F1 + 3 is F4.
  if (vk == VK_F1 + 3 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    DropDown();
    return TRUE;
  }
  if (vk == VK_UP || vk == VK_DOWN) {
    // Steps without wrapping: Up at index 0 gives -1 and changes nothing; Down with no selection
    // (-1) gives 0.
    const int next = GetCurrentIndex() + (vk == VK_UP ? -1 : 1);
    if (next >= 0 && next < GetItemCount()) SelectIndex(next);
    return TRUE;
  }
  return FALSE;
}

BOOL SComboBase::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Char and key-up messages follow the key-downs to the drop-down, so the list sees whole
  // keystrokes.
  if ((msg == WM_CHAR || msg == WM_IME_CHAR || msg == WM_KEYUP) && IsDropdown()) {
    result = ::SendMessageW(dropDown_->m_hWnd, msg, wp, lp);
    return TRUE;
  }
  return SWindow::HandleMessage(msg, wp, lp, result);
}

BOOL SComboBase::OnMouseWheel(UINT flags, short delta, POINT pt) {
  if (!canWheel_ || IsDropdown()) return FALSE;
  // Partial deltas add up: two steps of 60 make one notch of 120. A positive delta (wheel forward)
  // moves to a lower index, e.g. -240 moves two items down.
  wheelRest_ += delta;
  const int notches = wheelRest_ / WHEEL_DELTA;
  wheelRest_ %= WHEEL_DELTA;
  if (notches == 0) return TRUE;
  // Clamped to the item range: three notches forward from index 1 stop at 0.
  const int next = std::clamp(GetCurrentIndex() - notches, 0, std::max(0, GetItemCount() - 1));
  // With no items nothing is selected, and staying on the same index raises no event.
  if (GetItemCount() > 0 && next != GetCurrentIndex()) SelectIndex(next);
  return TRUE;
}

void SComboBase::OnKillFocus() {
  SWindow::OnKillFocus();
  // Losing the focus closes the drop-down as a cancel.
  CloseUp(IDCANCEL);
}

void SComboBase::OnDestroy() {
  // The drop-down closes before the base destroys the box; the list is destroyed separately
  // because it is not a child of the box.
  CloseUp(IDCANCEL);
  SWindow::OnDestroy();
  if (list_) list_->DestroyWindow();
}

void SComboBase::ApplyScale(int scale) {
  SWindow::ApplyScale(scale);
  SWindow* list = GetDropDownList();
  // Only a list with no parent, as when the drop-down is closed, is scaled here.
  if (list && !list->GetParent()) list->ApplyScale(scale);
}

}  // namespace SOUI
