// The program's tooltips. Every window built on the dialog bases (and every combo box's
// drop-down) replaces the toolkit's tooltip object with an SMgrTooltip, which hands each tip to
// the tooltip registered for its control (SetWindowTip), or else to its default STooltipCmn.
//
//   - STooltipCmn: a small grey-framed window with the text ("LAYOUTGLOBAL:dlg_tooltip"),
//     shown 300 ms after the pointer came to rest over the control, 24 pixels below the
//     pointer and pulled back inside the work area at the right and bottom.
//   - STooltip: the module pages' dark bubble with a pointer at its bottom ("LAYOUT:dlg_tooltip"),
//     shown at once, centred 2 pixels above the control; "\n" (a backslash and an n) in its
//     text breaks the line.
// Both hide after 5 seconds, on any button press (not on double-clicks) and when the pointer
// leaves the control. Timers 1 (show) and 2 (hide) run on the tip's own window.
#pragma once

#include <map>
#include <memory>

#include "platform/soui/controls/sedit.h"
#include "platform/soui/stooltip.h"
#include "ui/dlg_base.h"

namespace SOUI {

// The toolkit's tooltip interface under the names the program's tooltips use.
class IProgramToolTip : public IToolTip {
 public:
  // Sees every message of the loop first; true consumes it.
  virtual BOOL FilterMessage(MSG* msg) = 0;
  // The pointer rests over a control with a tip (its rectangle in its host's client pixels).
  virtual void SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) = 0;
  virtual void HideTip() = 0;
  // A mouse message of the host.
  virtual void RelayMouseEvent(const MSG* msg) = 0;

  void UpdateTip(const TIPID& id, const RECT& rc, const SStringW& text, int scale) final {
    SetTipInfo(id, rc, text, scale);
  }
  void ClearTip() final { HideTip(); }
  void RelayEvent(const MSG* msg) final { RelayMouseEvent(msg); }
  BOOL PreTranslateMessage(MSG* msg) final { return FilterMessage(msg); }
};

// The tip window's behaviour shared by both kinds; a derived tip places the window.
class STooltipBase : public SDlgBaseWnd, public IProgramToolTip {
 public:
  static constexpr UINT_PTR kShowTimer = 1;
  static constexpr UINT_PTR kHideTimer = 2;
  static constexpr UINT kAutoHideMs = 5000;

  STooltipBase(const SStringW& layoutId, UINT showDelayMs, int maxTextWidth);
  ~STooltipBase() override;

  // Creates the hidden tip window (a pop-up that never takes the activation, on top).
  bool CreateTipWindow();

  // Never consumes a message.
  BOOL FilterMessage(MSG* msg) override;
  void SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) override;
  void HideTip() override;
  void RelayMouseEvent(const MSG* msg) override;

  const SStringW& GetTipText() const { return text_; }
  const RECT& GetToolRect() const { return tool_; }
  bool IsShown() const { return m_hWnd && IsWindowVisible(); }
  UINT GetShowDelay() const { return showDelay_; }

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

 protected:
  // Where the window goes (its top-left corner on the screen) when the pointer moves over the
  // tool; pt is in the client coordinates of the message's window.
  virtual POINT AnchorFor(HWND msgWnd, POINT pt) = 0;
  // The window's final rectangle on the screen, at the given size.
  virtual RECT PlaceForShow(SIZE size) = 0;
  // The text element, once the layout is loaded (null: the tip never shows).
  virtual SWindow* FindTextElement() = 0;

  void Show();
  void Forget();

  TIPID id_;
  RECT tool_{};
  SStringW text_;
  SWindow* textWnd_ = nullptr;

 private:
  UINT showDelay_;
  int maxTextWidth_;
};

class STooltipCmn : public STooltipBase {
 public:
  STooltipCmn();
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

 protected:
  POINT AnchorFor(HWND msgWnd, POINT pt) override;
  RECT PlaceForShow(SIZE size) override;
  SWindow* FindTextElement() override;
};

class STooltip : public STooltipBase {
 public:
  STooltip();
  void SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) override;

 protected:
  POINT AnchorFor(HWND msgWnd, POINT pt) override;
  RECT PlaceForShow(SIZE size) override;
  SWindow* FindTextElement() override;

 private:
  HWND toolHost_ = nullptr;
};

class SMgrTooltip : public IProgramToolTip {
 public:
  SMgrTooltip();
  ~SMgrTooltip() override;
  SMgrTooltip(const SMgrTooltip&) = delete;
  SMgrTooltip& operator=(const SMgrTooltip&) = delete;

  // From now on the control's tips go to this tooltip (not owned; an existing entry is
  // replaced).
  void SetWindowTip(SWindow* control, IToolTip* tooltip);

  // True when a registered tooltip consumes the message (none does).
  BOOL FilterMessage(MSG* msg) override;
  // To the tooltip registered for the control, or to the default tip.
  void SetTipInfo(const TIPID& id, const RECT& rc, const SStringW& text, int scale) override;
  // To every registered tooltip.
  void HideTip() override;
  void RelayMouseEvent(const MSG* msg) override;

  STooltipCmn* GetDefaultTip() const { return default_.get(); }
  // The tooltip a tip of this id and area goes to.
  IToolTip* TooltipFor(const TIPID& id, const RECT& rc) const;

  // Makes the dialog bases use an SMgrTooltip in every window they build.
  static void Install();

 private:
  std::unique_ptr<STooltipCmn> default_;
  std::map<ULONG_PTR, IToolTip*> tips_;  // by the control's window; 0 is the default tip
};

}  // namespace SOUI
