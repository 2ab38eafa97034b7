/*
 * Builds the general message box from its layout when the dialog initialises. It binds the named
 * child windows and fills in the title, the icon, one window per non-empty line and both buttons.
 * It then lets the base initialise, widens the box to its minimum width, centres it and records
 * the final size in the host attributes. Texts and flags must be set before ShowModal, because
 * nothing rebuilds the content later. A button click ends the box with IDOK, IDCANCEL or IDCLOSE;
 * the first two only when their callback allows it.
 */
#include "ui/dlg_tip_china.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/window.h"
#include "ui/wnd_helpers.h"

namespace SOUI {

void SetButtonText(SWindow* button, const SStringW& text) {
  if (!button) return;
  button->SetWindowText(text);
  button->SetToolTipText(text);
  // An empty text hides the button, and the relayout request makes the layout take the visibility
  // change into account.
  button->SetVisible(!text.IsEmpty(), TRUE);
  button->RequestRelayout();
}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2,
                           const SStringW& iconSkin, const SStringW& okText, const SStringW& noText)
    : SDlgBase(L"LAYOUT:XML_TIP"), title_(title), iconSkin_(iconSkin), okText_(okText), noText_(noText) {
  // Both lines are stored even when empty; CreateLineWindow later skips the empty ones.
  lines_.push_back(line1);
  lines_.push_back(line2);
}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& noText)
    : SDlgBase(L"LAYOUT:XML_TIP"), title_(title), okText_(okText), noText_(noText) {}

SDlgTipChina::SDlgTipChina() : SDlgBase(L"LAYOUT:XML_TIP") {}

SDlgTipChina::~SDlgTipChina() {
  okCallback = nullptr;
  noCallback = nullptr;
}

SDlgTipChina& SDlgTipChina::AddLine(const SStringW& text) {
  lines_.push_back(text);
  return *this;
}
SDlgTipChina& SDlgTipChina::SetTitle(const SStringW& text) {
  title_ = text;
  return *this;
}
SDlgTipChina& SDlgTipChina::SetOkText(const SStringW& text) {
  okText_ = text;
  return *this;
}
SDlgTipChina& SDlgTipChina::SetNoText(const SStringW& text) {
  noText_ = text;
  return *this;
}

BOOL SDlgTipChina::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  // The handled flag is saved and restored, so this dispatch does not change the flag an outer
  // handler sees.
  const BOOL saved = IsMsgHandled();
  BOOL handled = FALSE;
  if (msg == WM_INITDIALOG && msgMapId == 0) {
    OnInitDialog(hwnd, wp, lp, result);
    handled = TRUE;
  } else {
    handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  }
  SetMsgHandled(saved);
  return handled;
}

void SDlgTipChina::OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result) {
  titleName_ = FindChildByName(L"title_name");
  btnOk_ = FindChildByName(L"btn_ok");
  btnNo_ = FindChildByName(L"btn_no");
  btnClose_ = FindChildByName(L"btn_close");
  imgTip_ = FindChildByName(L"img_tip");
  wndBkgnd_ = FindChildByName(L"wnd_bkgnd");
  wndTip_ = FindChildByName(L"wnd_tip");
  // Content is built before the base handles WM_INITDIALOG and sized after it, so FitContent
  // measures the filled layout.
  BuildContent();
  HandleBaseMessages(hwnd, WM_INITDIALOG, wp, lp, result, 0);
  FitContent();
  BringToFront();
  initialised_ = true;
  ApplyWindowSize();
  result = TRUE;
}

void SDlgTipChina::BuildContent() {
  if (titleName_) titleName_->SetWindowText(title_);
  SetWindowText(title_);
  if (imgTip_) {
    imgTip_->SetAttribute(L"skin", iconSkin_);
    // With no icon skin the image's extend is set to zero on all four sides.
    if (iconSkin_.IsEmpty()) imgTip_->SetAttribute(L"extend", L"0,0,0,0");
  }
  if (!wndTip_) return;
  if (centered) wndTip_->SetAttribute(L"gravity", L"center");
  int widest = 0;
  for (const SStringW& line : lines_) {
    SWindow* wnd = CreateLineWindow(line);
    if (!wnd) continue;
    const RECT pad = wnd->GetPadding();
    // widest is the widest line's measured text plus that line window's left and right padding.
    widest = std::max<int>(widest, MeasureWindowText(wnd, line).cx + pad.left + pad.right);
  }
  // Example: a line measuring 950 against the default 800 fixes the tip area at "800,-1" with view
  // size "-2,-1", so the text is held to 800 instead of stretching the box.
  if (widest > maxContentWidth) {
    SStringW size;
    size.Format(L"%d,-1", maxContentWidth);
    wndTip_->SetAttribute(L"size", size);
    wndTip_->SetAttribute(L"viewSize", L"-2,-1");
  }
  // When no line window was made, a line of 28 spaces is added so the text area still holds one
  // line.
  if (wndTip_->GetChildrenCount() == 0) CreateLineWindow(SStringW(L' ', 28));
  SetButtonText(btnOk_, okText_);
  SetButtonText(btnNo_, noText_);
}

SWindow* SDlgTipChina::CreateLineWindow(const SStringW& text) {
  if (text.IsEmpty() || !wndTip_) return nullptr;
  // centered picks the align attribute and selectable picks an edit instead of a plain window;
  // both use class cls_tip_txt.
  const SStringW align = centered ? L"align=\"center\"" : L"align=\"left\"";
  SStringW markup;
  markup.Format(selectable ? L"<edit class=\"cls_tip_txt\" %s/>" : L"<window class=\"cls_tip_txt\" %s/>", align.c_str());
  SWindow* wnd = wndTip_->CreateChildrenFromXml(markup);
  if (!wnd) return nullptr;
  wnd->SetWindowText(text);
  wnd->SetToolTipText(text);
  return wnd;
}

void SDlgTipChina::FitContent() {
  SWindow* root = GetRoot();
  if (!root) return;
  root->RequestRelayout();
  UpdateLayout();
  const RECT pad = root->GetPadding();
  // The minimum is minWidth scaled and rounded, plus the root's left and right padding. At scale
  // 150 the default 320 gives 480 plus padding.
  const int least = static_cast<int>(std::floor(minWidth * GetScale() / 100.0 + 0.5)) + pad.left + pad.right;
  const RECT wr = GetWindowRect();
  if (wr.right - wr.left < least) {
    // Content and tip area are switched to width -2 before the window grows, so they follow the
    // new width.
    if (SWindow* content = FindChildByName(L"wnd_content")) content->SetAttribute(L"width", L"-2");
    if (wndTip_) wndTip_->SetAttribute(L"width", L"-2");
    // Only the width changes; position and height stay as they are.
    MoveWindow(wr.left, wr.top, least, wr.bottom - wr.top, TRUE);
  }
}

void SDlgTipChina::BringToFront() {
  CenterWindow(::GetParent(m_hWnd));
  if (topmost) {
    BringWindowToFront(m_hWnd);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void SDlgTipChina::ApplyWindowSize() {
  const RECT wr = GetWindowRect();
  SStringW v;
  v.Format(L"%d", static_cast<int>(wr.right - wr.left));
  // The window's final pixel size is written into the host's width and height attributes, and the
  // background is then stretched to fill it.
  GetHostAttr().SetAttribute(L"width", v);
  v.Format(L"%d", static_cast<int>(wr.bottom - wr.top));
  GetHostAttr().SetAttribute(L"height", v);
  if (wndBkgnd_) wndBkgnd_->SetAttribute(L"size", L"-2,-2");
}

BOOL SDlgTipChina::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_close") {
      EndModal(IDCLOSE);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_no") {
      // Without a callback the box ends at once; a callback returning false keeps it open, and the
      // click is consumed either way.
      if (!noCallback || noCallback()) EndModal(IDCANCEL);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_ok") {
      if (!okCallback || okCallback()) EndModal(IDOK);
      return TRUE;
    }
  }
  // Other events and other commands go to the base.
  return SDlgBase::HandleEvent(evt);
}

}  // namespace SOUI
