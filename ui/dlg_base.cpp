/*
 * Implements what both window bases share, with HandleBaseMessages running BaseSteps for each
 * message. BaseSteps swaps the tooltip around creation and destruction, fits the window on display
 * changes and offers command, timer, copy-data and user messages to the part windows in order. It
 * then runs the toolkit's body and DPI rescaling. The modal base adds a mask over the owner,
 * realigned on a half-second timer.
 */
#include "ui/dlg_base.h"

#include <algorithm>
#include <cmath>

#include "platform/soui/sapp.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace SOUI {

namespace {

// One hook pair per process, read at each host's creation and destruction, so hooks set later
// apply to hosts created afterwards.
DlgTooltipHooks& TooltipHooks() {
  static DlgTooltipHooks hooks;
  return hooks;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

namespace dlgbase {

void ReplaceToolkitTooltip(SHostWnd& host, IToolTip*& ownTip) {
  const DlgTooltipHooks& hooks = TooltipHooks();
  IToolTip* toolkitTip = host.GetToolTip();
  // Without a create hook the toolkit's tooltip stays; if create returns null the host is left
  // with none.
  if (!hooks.create || !toolkitTip) return;
  SMessageLoop* loop = host.GetMsgLoop();
  if (loop) loop->RemoveMessageFilter(toolkitTip);
  if (IToolTipFactory* factory = SApplication::getSingleton().GetToolTipFactory()) factory->DestroyToolTip(toolkitTip);
  ownTip = hooks.create(host.m_hWnd);
  host.SetToolTip(ownTip);
  if (ownTip && loop) loop->AddMessageFilter(ownTip);
}

void DropOwnTooltip(SHostWnd& host, IToolTip*& ownTip) {
  if (!ownTip) return;
  if (SMessageLoop* loop = host.GetMsgLoop()) loop->RemoveMessageFilter(ownTip);
  if (host.GetToolTip() == ownTip) host.SetToolTip(nullptr);
  if (TooltipHooks().destroy) TooltipHooks().destroy(ownTip);
  ownTip = nullptr;
}

}  // namespace dlgbase

void SetDlgTooltipHooks(DlgTooltipHooks hooks) { TooltipHooks() = std::move(hooks); }

// ---- DPI

template <class T>
void SDpiHandler<T>::HandleDpiMessage(UINT msg, WPARAM wp, LPARAM lp) {
  T* self = static_cast<T*>(this);
  if (msg == WM_INITDIALOG) {
    // The monitor's scale is the screen scale the application runs with.
    const int scale = SApplication::getSingleton().GetDefaultScale();
    const RECT wr = self->GetWindowRect();
    // Scales the size by scale / 100 about the centre: 400 x 300 at (100,100) with scale 150
    // becomes 600 x 450 at (0,25); OnDpiChanged takes only its top-left.
    const int w = (wr.right - wr.left) * scale / 100, h = (wr.bottom - wr.top) * scale / 100;
    const int cx = (wr.left + wr.right) / 2, cy = (wr.top + wr.bottom) / 2;
    OnDpiChanged(scale, RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h});
  } else if (msg == WM_DPICHANGED && lp) {
    // The high word of wParam is the new vertical DPI: 144 gives 150, 96 gives 100.
    OnDpiChanged(HIWORD(wp) * 100 / 96, *reinterpret_cast<const RECT*>(lp));
  }
}

template <class T>
void SDpiHandler<T>::OnDpiChanged(int scale, const RECT& rc) {
  T* self = static_cast<T*>(this);
  const int old = self->GetScale();
  if (scale <= 0 || scale == old || !self->m_hWnd) return;
  self->SetScale(scale);
  const RECT wr = self->GetWindowRect();
  const SHostWndAttr& attr = self->GetHostAttr();
  // 400 wide going from 100 to 150 gives 600, raised to minWidth at 150 when that is larger.
  const int w = std::max((wr.right - wr.left) * scale / old, attr.minWidth.ToPixels(scale));
  const int h = std::max((wr.bottom - wr.top) * scale / old, attr.minHeight.ToPixels(scale));
  self->SetWindowPos(nullptr, rc.left, rc.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

template class SDpiHandler<SDlgBase>;
template class SDpiHandler<SDlgBaseWnd>;

// ---- Shared message bodies

namespace dlgbase {

BOOL OfferToParts(const std::vector<SWindow*>& parts, UINT msg, WPARAM wp, LPARAM lp) {
  // Iterates a copy, so a part that changes the list during its send does not disturb the loop.
  for (SWindow* part : std::vector<SWindow*>(parts)) {
    BOOL handled = FALSE;
    part->SSendMessage(msg, wp, lp, &handled);
    if (handled) return TRUE;
  }
  return FALSE;
}

void FitToDisplay(SHostWnd& host, LPARAM lp) {
  const int scale = host.GetScale();
  const SHostWndAttr& attr = host.GetHostAttr();
  const int minW = attr.minWidth.ToPixels(scale), minH = attr.minHeight.ToPixels(scale);
  if (minW <= 0 || minH <= 0) return;
  const RECT wr = host.GetWindowRect();
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (h >= minH) return;
  const int screenW = LOWORD(static_cast<DWORD_PTR>(lp)), screenH = HIWORD(static_cast<DWORD_PTR>(lp));
  const int newH = std::min(minH, screenH);
  // lParam holds the screen width in its low word and height in its high word; minsize 800 x 600,
  // window 700 x 500 and screen 1024 x 576 give 800 x 576.
  const int newW = w < minW ? std::min(minW, screenW) : w;
  host.MoveWindow(wr.left, wr.top, newW, newH, TRUE);
}

// The steps both bases share: the program's tooltip, display changes, forwarding to the part
// windows, then the host's own body (the toolkit's) and the DPI handling.
template <class Host, class Body>
BOOL BaseSteps(Host& host, std::vector<SWindow*>& parts, IToolTip*& ownTip, UINT msg, WPARAM wp, LPARAM lp,
               LRESULT& result, Body body) {
  switch (msg) {
    case WM_CREATE:
      // The toolkit's creation runs first so its tooltip exists to be replaced; a result of -1
      // means creation failed and nothing is swapped.
      body();
      if (result != -1) ReplaceToolkitTooltip(host, ownTip);
      return TRUE;
    case WM_DESTROY:
      DropOwnTooltip(host, ownTip);
      body();
      return TRUE;
    case WM_DISPLAYCHANGE:
      FitToDisplay(host, lp);
      result = 0;
      return TRUE;
    case WM_COPYDATA:
    case WM_COMMAND:
    case WM_TIMER:
      // A claimed message stops here with result 0 and never reaches the body; unclaimed ones fall
      // through to it.
      if (OfferToParts(parts, msg, wp, lp)) return result = 0, TRUE;
      break;
    default:
      if (msg >= WM_USER && OfferToParts(parts, msg, wp, lp)) return result = 0, TRUE;
      break;
  }
  const BOOL handled = body();
  // DPI handling follows the body, so it scales the rectangle the toolkit's own handling left.
  if (msg == WM_INITDIALOG || msg == WM_DPICHANGED) host.HandleDpiMessage(msg, wp, lp);
  return handled;
}

}  // namespace dlgbase

// ---- SDlgBase

SDlgBase::SDlgBase(const SStringW& layoutId) : SHostDialog(layoutId) {}

SDlgBase::~SDlgBase() {
  // A dialog object never outlives its entry in the stack.
  CModalDlgStack::Instance()->Pop(this);
}

SMessageLoop* SDlgBase::GetMsgLoop() {
  return inModalLoop_ ? SHostDialog::GetMsgLoop() : SApplication::getSingleton().GetMsgLoop();
}

BOOL SDlgBase::InitFromLayout(pugi::xml_node layout, int width, int height) {
  themeStyles_.Refresh(layout);
  return SHostDialog::InitFromLayout(layout, width, height);
}

INT_PTR SDlgBase::ShowModal(HWND owner) {
  CModalDlgStack::Instance()->Push(this);
  const HWND focus = ::GetFocus();
  HWND parent = owner;
  // Only a real, visible owner other than the desktop is dimmed; the dialog is then parented to
  // the mask, or to the owner when the mask could not be made.
  if (owner && owner != ::GetDesktopWindow() && ::IsWindowVisible(owner)) {
    ShowMask(owner);
    if (mask_) parent = mask_->m_hWnd;
  }
  inModalLoop_ = true;
  const INT_PTR code = SHostDialog::ShowModal(parent);
  inModalLoop_ = false;
  // A run that could not start never reached EndModal.
  CModalDlgStack::Instance()->Pop(this);
  // The owner is re-enabled only after a masked run, since ShowMask disabled it; focus returns
  // only if it was on the owner.
  if (mask_) {
    if (mask_->m_hWnd) {
      mask_->ShowWindow(SW_HIDE);
      mask_->DestroyWindow();
    }
    mask_.reset();
    if (::IsWindow(owner)) {
      ::SetForegroundWindow(owner);
      // Another dialog still open keeps the registered owner windows disabled.
      if (!CModalDlgStack::Instance()->KeepsDisabled(owner)) ::EnableWindow(owner, TRUE);
      if (focus == owner) ::SetFocus(owner);
    }
  }
  maskOwner_ = nullptr;
  return code;
}

void SDlgBase::ShowMask(HWND owner) {
  // Set first: ComputeMaskRect reads the owner from it.
  maskOwner_ = owner;
  POINT radii{-1, -1};
  const RECT rc = ComputeMaskRect(&radii);
  mask_ = std::make_shared<SDlgBaseWnd>(L"LAYOUTGLOBAL:dlg_mask");
  if (!mask_->Create(owner, WS_POPUP, 0, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top)) {
    mask_.reset();
    return;
  }
  // Radii of -1 mean the owner asked for no corners, and the layout's shape stays.
  if (radii.x != -1 || radii.y != -1) {
    if (SWindow* bg = mask_->FindChildByName(L"bg_mask")) {
      SStringW round;
      round.Format(L"%d,%d", radii.x, radii.y);
      bg->SetAttribute(L"round", round);
    }
  }
  mask_->ShowWindow(SW_SHOWNOACTIVATE);
  ::EnableWindow(owner, FALSE);
  // Owner and mask are both disabled while the dialog runs; after a failed create the owner stays
  // enabled.
  mask_->EnableWindow(FALSE);
}

RECT SDlgBase::ComputeMaskRect(POINT* radii) const {
  const LONG_PTR exStyle = ::GetWindowLongPtrW(maskOwner_, GWL_EXSTYLE);
  bool exact = false;
  MaskGeometryQuery query;
  ::SendMessageW(maskOwner_, UM_MASK_GEOMETRY, reinterpret_cast<WPARAM>(&exact), reinterpret_cast<LPARAM>(&query));
  // An owner that does not answer leaves the defaults: radii -1, no margins, exact false.
  if (radii) *radii = POINT{query.radiusX, query.radiusY};
  RECT rc{};
  ::GetWindowRect(maskOwner_, &rc);
  // Margins from the owner come first; a layered or exact owner otherwise keeps its rectangle,
  // while a plain one at (100,100,500,400) gives (93,93,507,407).
  if (query.hasMargins) {
    rc.left -= query.marginLeft;
    rc.top -= query.marginTop;
    rc.right += query.marginRight;
    rc.bottom += query.marginBottom;
  } else if (!(exStyle & WS_EX_LAYERED) && !exact) {
    // An ordinary window's rectangle leaves out the mask's own 7-pixel border.
    rc.left -= 7, rc.top -= 7, rc.right += 7, rc.bottom += 7;
  }
  return rc;
}

void SDlgBase::RefitMask() {
  if (!mask_ || !mask_->m_hWnd) return;
  const RECT rc = ComputeMaskRect();
  // The mask moves only when the computed rectangle differs from its current one.
  if (!SameRect(rc, mask_->GetWindowRect()))
    mask_->SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER);
}

void SDlgBase::EndModal(INT_PTR code) {
  // Stops the refit timer, then pops the entry; ShowModal pops again after the run.
  if (mask_ && m_hWnd) ::KillTimer(m_hWnd, kMaskTimerId);
  CModalDlgStack::Instance()->Pop(this);
  SHostDialog::EndModal(code);
}

INT_PTR SDlgBase::ShowModalOnTop() {
  CModalDlgStack* stack = CModalDlgStack::Instance();
  HWND owner = stack->GetOwnerWindow();
  if (owner == ::GetDesktopWindow() && !stack->GetOwnerWindows().empty()) owner = stack->GetOwnerWindows().back();
  return ShowModal(owner);
}

int SDlgBase::Recall() {
  EndModal(100);
  return 100;
}

BOOL SDlgBase::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  // The caller's handled flag is restored afterwards, so the base's inner handling cannot change
  // it.
  const BOOL saved = IsMsgHandled();
  const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  SetMsgHandled(saved);
  return handled;
}

BOOL SDlgBase::HandleBaseMessages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId != 0) return FALSE;
  // Every dialog starts half-second ticks; they are consumed here only while a mask exists,
  // otherwise they go on to the parts and the body.
  if (msg == WM_INITDIALOG) ::SetTimer(hwnd, kMaskTimerId, 500, nullptr);
  if (msg == WM_TIMER && wp == kMaskTimerId && mask_) {
    RefitMask();
    return result = 0, TRUE;
  }
  return dlgbase::BaseSteps(*this, parts_, ownTip_, msg, wp, lp, result, [&] {
    return SHostDialog::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
  });
}

// ---- SDlgBaseWnd

SDlgBaseWnd::SDlgBaseWnd(const SStringW& layoutId) : SHostWnd(layoutId) {}

SDlgBaseWnd::~SDlgBaseWnd() = default;

BOOL SDlgBaseWnd::InitFromLayout(pugi::xml_node layout, int width, int height) {
  themeStyles_.Refresh(layout);
  return SHostWnd::InitFromLayout(layout, width, height);
}

void SDlgBaseWnd::RemovePartWindow(SWindow* wnd) {
  const auto it = std::find(parts_.begin(), parts_.end(), wnd);
  if (it != parts_.end()) parts_.erase(it);
}

BOOL SDlgBaseWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  const BOOL saved = IsMsgHandled();
  const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  SetMsgHandled(saved);
  return handled;
}

BOOL SDlgBaseWnd::HandleBaseMessages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId != 0) return FALSE;
  return dlgbase::BaseSteps(*this, parts_, ownTip_, msg, wp, lp, result, [&] {
    return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
  });
}

void SDlgBase::CenterOnParentDpi(int designWidth, int designHeight) {
  SWindow* root = GetRoot();
  if (!root) return;
  UpdateLayout();
  // Rounds half up: 301 at scale 125 is 376.25, giving 376.
  auto scaled = [scale = GetScale()](int value) { return static_cast<int>(std::floor(value * scale / 100.0 + 0.5)); };
  const RECT border = root->GetPadding();
  const int neededWidth = scaled(designWidth) + border.right + border.left;
  const int neededHeight = scaled(designHeight) + border.bottom + border.top;
  const RECT rc = GetWindowRect();
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // The window only grows; it is centred either way.
  if (width < neededWidth || height < neededHeight) {
    MoveWindow(rc.left, rc.top, std::max(width, neededWidth), std::max(height, neededHeight), TRUE);
  }
  CenterWindow(::GetParent(m_hWnd));
}

}  // namespace SOUI
