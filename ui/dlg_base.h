// The two bases of every window of the program:
//
//   - SDlgBase: a modal dialog. ShowModal registers it in the modal-dialog stack, dims the owner
//     with a translucent mask window (LAYOUTGLOBAL:dlg_mask) that follows the owner while the
//     dialog runs, and runs the toolkit's nested loop; the stack can recall it (end code 100).
//   - SDlgBaseWnd: a non-modal host window (main window, overlay, toast, tooltips).
//
// Both add a per-layout style pool chosen by the current theme, the program's tooltip object
// in place of the toolkit's, forwarding of WM_COMMAND, WM_TIMER, WM_COPYDATA and messages at or
// above WM_USER to registered part windows (first one that claims it wins), and adjustment to
// display and DPI changes. Derived windows handle their own messages first and chain to
// HandleBaseMessages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/soui/shostdialog.h"
#include "platform/soui/shostwnd.h"
#include "ui/modal_dlg_stack.h"
#include "ui/theme_style.h"

namespace SOUI {

// Asked by a dialog of its mask owner (SendMessage) before it dims it: wParam points to a
// one-byte bool "exact" (the owner's rectangle needs no widening), lParam to the record below.
// No window of the program answers it; the defaults then decide.
inline constexpr UINT UM_MASK_GEOMETRY = 1175;
struct MaskGeometryQuery {
  int radiusX = -1;
  int radiusY = -1;
  bool hasMargins = false;
  int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};
static_assert(sizeof(MaskGeometryQuery) == 28);

// The tooltip object of windows built on the bases. Until the program's tooltip manager is
// installed here, the toolkit's own tooltip stays.
struct DlgTooltipHooks {
  std::function<IToolTip*(HWND host)> create;
  std::function<void(IToolTip*)> destroy;
};
void SetDlgTooltipHooks(DlgTooltipHooks hooks);

// The per-monitor DPI handling of the bases, for a host class T: on WM_INITDIALOG the window
// takes its monitor's scale (the application's screen scale), on WM_DPICHANGED the scale and
// rectangle the message suggests.
template <class T>
class SDpiHandler {
 public:
  // WM_INITDIALOG and WM_DPICHANGED, after the host's own handling.
  void HandleDpiMessage(UINT msg, WPARAM wp, LPARAM lp);

 protected:
  virtual ~SDpiHandler() = default;
  // When the scale differs from the window's: rescale the tree, and move the window to the
  // rectangle's top-left with its size scaled by new / old (at least "minsize").
  virtual void OnDpiChanged(int scale, const RECT& rc);
};

namespace dlgbase {
// After the toolkit created a host and its tooltip: puts the installed tooltip in its place
// (and in the host's message loop), keeping it in ownTip.
void ReplaceToolkitTooltip(SHostWnd& host, IToolTip*& ownTip);
// Before the toolkit's destruction of the host, which would hand its tooltip to the toolkit's
// factory: takes the installed tooltip out again and destroys it.
void DropOwnTooltip(SHostWnd& host, IToolTip*& ownTip);
// Offers a message to part windows in order, each through the toolkit's in-process send, until
// one claims it. Returns whether one did.
BOOL OfferToParts(const std::vector<SWindow*>& parts, UINT msg, WPARAM wp, LPARAM lp);
// WM_DISPLAYCHANGE: a window lower than its "minsize" is capped at the new screen size.
void FitToDisplay(SHostWnd& host, LPARAM lp);
}  // namespace dlgbase

class SDlgBaseWnd;

class SDlgBase : public SHostDialog, public IDlgRecall, public SDpiHandler<SDlgBase> {
 public:
  // The timer that keeps the mask over its owner.
  static constexpr UINT_PTR kMaskTimerId = 2022072717;

  explicit SDlgBase(const SStringW& layoutId);
  ~SDlgBase() override;

  SMessageLoop* GetMsgLoop() override;
  BOOL InitFromLayout(pugi::xml_node layout, int width, int height) override;
  // Runs the dialog modally over the owner (normally CModalDlgStack::GetOwnerWindow) and
  // returns its end code.
  INT_PTR ShowModal(HWND owner = nullptr) override;
  void EndModal(INT_PTR code) override;
  // ShowModal with the owner the stack chooses (the last registered owner window when the
  // stack falls back to the desktop).
  virtual INT_PTR ShowModalOnTop();

  // Grows the dialog to its design size (the content at 100 %) at its scale, plus the root's
  // border, when it is smaller, and centres it on its parent.
  void CenterOnParentDpi(int designWidth, int designHeight);

  int Recall() override;
  HWND GetRecallWindow() override { return m_hWnd; }

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  std::vector<SWindow*>& GetPartWindows() { return parts_; }
  // The dimming window while a masked run is active, else null.
  SDlgBaseWnd* GetMask() const { return mask_.get(); }
  HWND GetMaskOwner() const { return maskOwner_; }
  // The mask's rectangle over the mask owner, and the corner radii the owner asks for.
  RECT ComputeMaskRect(POINT* radii = nullptr) const;

 protected:
  // The base's message body that every derived dialog chains to.
  BOOL HandleBaseMessages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId);

 private:
  friend class SDpiHandler<SDlgBase>;
  void ShowMask(HWND owner);
  void RefitMask();

  std::vector<SWindow*> parts_;
  CLayoutThemeStyles themeStyles_;
  std::shared_ptr<SDlgBaseWnd> mask_;
  HWND maskOwner_ = nullptr;
  bool inModalLoop_ = false;
  IToolTip* ownTip_ = nullptr;
};

class SDlgBaseWnd : public SHostWnd, public SDpiHandler<SDlgBaseWnd> {
 public:
  explicit SDlgBaseWnd(const SStringW& layoutId);
  ~SDlgBaseWnd() override;

  BOOL InitFromLayout(pugi::xml_node layout, int width, int height) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  std::vector<SWindow*>& GetPartWindows() { return parts_; }
  // Removes the first occurrence of the window from the part windows, keeping the order.
  void RemovePartWindow(SWindow* wnd);

 protected:
  BOOL HandleBaseMessages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId);

 private:
  friend class SDpiHandler<SDlgBaseWnd>;
  std::vector<SWindow*> parts_;
  CLayoutThemeStyles themeStyles_;
  IToolTip* ownTip_ = nullptr;
};

}  // namespace SOUI
