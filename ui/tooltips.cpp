/*
 * Implements tip windows that appear once the pointer rests inside a tool rectangle, and a router
 * that picks a tip for each control. Relayed moves inside the tool restart the show timer; that
 * timer shows the window and starts the hide timer. Any press, release or move outside hides the
 * tip and forgets its text. SMgrTooltip forwards every call to its registered tips.
 */
#include "ui/tooltips.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/mc_listview_ex.h"

namespace SOUI {

namespace {

// While a tip window is being created, the dialog bases give it no tooltip of its own.
thread_local int g_creatingTip = 0;

constexpr DWORD kTipStyle = 0x82000003u;  // WS_POPUP | WS_CLIPCHILDREN and the low bits 3
constexpr DWORD kTipExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

}  // namespace

// ---- STooltipBase

STooltipBase::STooltipBase(const SStringW& layoutId, UINT showDelayMs, int maxTextWidth)
    : SDlgBaseWnd(layoutId), showDelay_(showDelayMs), maxTextWidth_(maxTextWidth) {}

STooltipBase::~STooltipBase() {
  if (m_hWnd) DestroyWindow();
}

bool STooltipBase::CreateTipWindow() {
  // The counter makes Install's hook give the tip window no manager; otherwise each SMgrTooltip's
  // default tip would build another SMgrTooltip without end.
  ++g_creatingTip;
  const HWND hwnd = Create(nullptr, kTipStyle, kTipExStyle, 0, 0, 0, 0);
  --g_creatingTip;
  if (!hwnd) return false;
  // Sent by hand so that the WM_INITDIALOG branch of HandleWindowMessage looks up the text
  // element.
  SendMessage(WM_INITDIALOG);
  ShowWindow(SW_HIDE);
  return true;
}

BOOL STooltipBase::FilterMessage(MSG* msg) {
  if (m_hWnd) RelayMouseEvent(msg);
  return FALSE;
}

void STooltipBase::RelayMouseEvent(const MSG* msg) {
  if (!m_hWnd || msg->message < WM_MOUSEMOVE || msg->message > WM_MBUTTONUP) return;
  const POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  if (msg->message == WM_LBUTTONDBLCLK || msg->message == WM_RBUTTONDBLCLK) return;
  // With no tool rectangle, or one of zero height, every move counts as inside.
  const bool noTool = RectEmpty(tool_) || tool_.bottom == tool_.top;
  if (msg->message == WM_MOUSEMOVE && (noTool || RectHas(tool_, pt))) {
    if (IsShown() || text_.IsEmpty()) return;
    ::KillTimer(m_hWnd, kShowTimer);
    ::SetTimer(m_hWnd, kShowTimer, showDelay_, nullptr);
    const POINT at = AnchorFor(msg->hwnd, pt);
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Presses, releases and moves outside the tool end here, and the hide timer stops together with
  // the text.
  ShowWindow(SW_HIDE);
  tool_ = RECT{};
  text_.Empty();
  ::KillTimer(m_hWnd, kHideTimer);
}

void STooltipBase::SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int) {
  id_ = id;
  tool_ = rc;
  text_ = text;
  // A tip already on screen is refreshed at once; a hidden one waits for the show timer.
  if (IsShown()) Show();
}

void STooltipBase::Forget() {
  if (m_hWnd) ShowWindow(SW_HIDE);
  tool_ = RECT{};
  text_.Empty();
}

void STooltipBase::HideTip() {
  id_ = TIPID{};
  Forget();
}

void STooltipBase::Show() {
  if (text_.IsEmpty() || !textWnd_ || !m_hWnd) return;
  // The text element takes the text's size, wrapped at the tip's largest width; the window
  // follows its content.
  textWnd_->SetWindowText(text_);
  const int scale = std::max(1, GetScale());
  // Sizes are kept at scale 100: a width of 600 at scale 150 wraps at 900 pixels, and a text of
  // 450 by 60 pixels is stored as 300 by 40.
  const SIZE want = textWnd_->GetDesiredSize(maxTextWidth_ * scale / 100, -1);
  SLayoutParam& lp = textWnd_->GetLayoutParam();
  lp.width = SLayoutSize(static_cast<float>(want.cx) * 100.f / static_cast<float>(scale));
  lp.height = SLayoutSize(static_cast<float>(want.cy) * 100.f / static_cast<float>(scale));
  textWnd_->RequestRelayout();
  UpdateLayout();
  const RECT now = GetWindowRect();
  const RECT rc = PlaceForShow(SIZE{RectWidth(now), RectHeight(now)});
  SetWindowPos(HWND_TOPMOST, rc.left, rc.top, RectWidth(rc), RectHeight(rc), SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  ShowWindow(SW_SHOWNOACTIVATE);
}

BOOL STooltipBase::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId == 0 && msg == WM_TIMER && (wp == kShowTimer || wp == kHideTimer)) {
    // The show timer fires only once: it is killed, the tip is shown, and the 5-second hide timer
    // is started.
    if (wp == kShowTimer) {
      ::KillTimer(hwnd, kShowTimer);
      Show();
      ::SetTimer(hwnd, kHideTimer, kAutoHideMs, nullptr);
    } else {
      Forget();
      ::KillTimer(hwnd, kHideTimer);
    }
    result = 0;
    return TRUE;
  }
  if (msgMapId == 0 && msg == WM_INITDIALOG) {
    const BOOL handled = SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
    // The text element is looked up only after the base has handled the message.
    textWnd_ = FindTextElement();
    return handled;
  }
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

// ---- STooltipCmn

STooltipCmn::STooltipCmn() : STooltipBase(L"LAYOUTGLOBAL:dlg_tooltip", 300, 600) {}

BOOL STooltipCmn::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  const BOOL handled = STooltipBase::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
  // A result of -1 means creation failed, and the window text is then left alone.
  if (msgMapId == 0 && msg == WM_CREATE && result != -1) SetWindowText(L"template_stooltipcmn");
  return handled;
}

// Only an SEdit named txt_tip is found; anything else leaves the tip unable to show.
SWindow* STooltipCmn::FindTextElement() { return FindChildByName2<SEdit>(L"txt_tip"); }

POINT STooltipCmn::AnchorFor(HWND msgWnd, POINT pt) {
  ClientToScreen(msgWnd, &pt);
  return POINT{pt.x, pt.y + 24};
}

RECT STooltipCmn::PlaceForShow(SIZE size) {
  const RECT at = GetWindowRect();
  RECT rc{at.left, at.top, at.left + size.cx, at.top + size.cy};
  // Pulled back inside at the right and the bottom only.
  const RECT work = GetWorkAreaOf(rc);
  // Example: with a work area ending at 1920, a tip spanning 1800 to 2000 moves left by 80.
  if (rc.right > work.right) rc = RectOffset(rc, work.right - rc.right, 0);
  if (rc.bottom > work.bottom) rc = RectOffset(rc, 0, work.bottom - rc.bottom);
  return rc;
}

// ---- STooltip

STooltip::STooltip() : STooltipBase(L"LAYOUT:dlg_tooltip", 0, 400) {}

void STooltip::SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) {
  std::wstring lines = text.ToStd();
  // Each backslash-n pair becomes one newline, and the search resumes just past that newline.
  for (size_t at = lines.find(L"\\n"); at != std::wstring::npos; at = lines.find(L"\\n", at + 1)) lines.replace(at, 2, L"\n");
  auto* control = reinterpret_cast<SWindow*>(id.owner);
  // The id's owner is taken as the control, and its host window supplies the coordinates of the
  // tool rectangle.
  toolHost_ = control ? control->GetHostHwnd() : nullptr;
  STooltipBase::SetTipInfo(id, rc, SStringW(lines), scale);
}

SWindow* STooltip::FindTextElement() { return FindChildByName(L"txt_tip"); }

POINT STooltip::AnchorFor(HWND, POINT) {
  // The pointer is ignored, and the window goes straight to its final place.
  const RECT rc = PlaceForShow(SIZE{RectWidth(GetWindowRect()), RectHeight(GetWindowRect())});
  return POINT{rc.left, rc.top};
}

RECT STooltip::PlaceForShow(SIZE size) {
  POINT corner{tool_.left, tool_.top};
  ClientToScreen(toolHost_, &corner);
  const RECT tool = RectOffset(tool_, corner.x - tool_.left, corner.y - tool_.top);
  const int centre = (tool.left + tool.right) / 2;
  const int left = centre - size.cx / 2;
  const int bottom = tool.top - 2;
  // Example: a tool spanning (100,300) to (180,330) and a tip of 120 by 40 give (80,258) to
  // (200,298).
  return RECT{left, bottom - size.cy, left + size.cx, bottom};
}

// ---- SMgrTooltip

SMgrTooltip::SMgrTooltip() : default_(std::make_unique<STooltipCmn>()) {
  // The default tip gets its window at once and takes key 0, so broadcasts reach it as well.
  default_->CreateTipWindow();
  tips_[0] = default_.get();
}

SMgrTooltip::~SMgrTooltip() {
  tips_.clear();
  default_.reset();
}

void SMgrTooltip::SetWindowTip(SWindow* control, IToolTip* tooltip) {
  tips_[reinterpret_cast<ULONG_PTR>(control)] = tooltip;
}

IToolTip* SMgrTooltip::TooltipFor(const TIPID& id, const RECT& rc) const {
  auto it = tips_.find(id.owner);
  if (it != tips_.end() && id.owner != 0) return it->second;
  // A tip inside a file list's row belongs to the row's control under it.
  if (auto* list = sobj_cast<SMCListViewEx>(reinterpret_cast<SWindow*>(id.owner))) {
    // The centre of the tool rectangle is hit-tested, and HitTest turns pt into row-panel
    // coordinates for SwndFromPoint.
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    if (SItemPanel* panel = list->HitTest(pt)) {
      // The walk climbs from the deepest window under the point to the row panel, and the first
      // registered window wins.
      for (SWindow* w = panel->SwndFromPoint(pt); w; w = w->GetParent()) {
        it = tips_.find(reinterpret_cast<ULONG_PTR>(w));
        if (it != tips_.end()) return it->second;
        if (w == panel) break;
      }
    }
  }
  return default_.get();
}

void SMgrTooltip::SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) {
  TooltipFor(id, rc)->UpdateTip(id, rc, text, scale);
}

void SMgrTooltip::HideTip() {
  // The loop walks a copy of the map, so registration changes made during a call do not disturb
  // it.
  for (const auto& [key, tip] : std::map<ULONG_PTR, IToolTip*>(tips_)) tip->ClearTip();
}

void SMgrTooltip::RelayMouseEvent(const MSG* msg) {
  for (const auto& [key, tip] : std::map<ULONG_PTR, IToolTip*>(tips_)) tip->RelayEvent(msg);
}

BOOL SMgrTooltip::FilterMessage(MSG* msg) {
  BOOL taken = FALSE;
  // The call comes before the ||, so every tip sees the message even after another has taken it.
  for (const auto& [key, tip] : std::map<ULONG_PTR, IToolTip*>(tips_)) taken = tip->PreTranslateMessage(msg) || taken;
  return taken;
}

void SMgrTooltip::Install() {
  // Windows created while a tip window is being built get no manager; every other window gets its
  // own, deleted by the second hook.
  SetDlgTooltipHooks({[](HWND) -> IToolTip* { return g_creatingTip > 0 ? nullptr : new SMgrTooltip(); },
                      [](IToolTip* tip) { delete tip; }});
}

}  // namespace SOUI
