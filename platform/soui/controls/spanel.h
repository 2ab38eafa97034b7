// "div": a window with a vertical and a horizontal scroll bar in its non-client area. A bar has
// a range (nMin..nMax), a page and a position from nMin to nMax - page + 1; the panel's owner
// decides which bars show (ShowScrollBar), and the client rectangle is the window's less the
// visible bars. Scrolling by the bars (arrows and rail repeat while pressed, the thumb drags
// with SB_THUMBTRACK and ends with SB_THUMBPOSITION) and by the wheel goes through HandleScroll,
// which derived controls extend to move their content.
//
// Attributes: "sbSkin" (a "scrollbar" skin; the toolkit's own look without one), "sbWidth"
// (default 10), "sbArrowSize" (default: the skin's arrow height, 0 without a skin),
// "scrollSpeed" (pixels per line and wheel notch, default 20), "sbEnable" (0 turns scrolling
// off).
#pragma once

#include "platform/soui/sskin_scrollbar.h"
#include "platform/soui/swindow.h"

namespace SOUI {

// Which bars: SetScrollInfo and friends take a bool "vertical"; visibility takes these bits.
inline constexpr int SSB_NULL = 0;
inline constexpr int SSB_HORZ = 1;
inline constexpr int SSB_VERT = 2;
inline constexpr int SSB_BOTH = 3;

// Raised whenever a bar's position changes.
class EventScroll : public EventArgs {
  SOUI_EVENT_CLASS(EventScroll, EVT_SCROLL, L"on_scroll")
 public:
  int nSbCode = 0;
  int nPos = 0;
  BOOL bVertical = FALSE;
};

class SPanel : public SWindow {
  SOUI_CLASS_NAME(SPanel, SWindow, L"div", Window)
 public:
  SPanel();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;

  using SWindow::GetClientRect;
  RECT GetClientRect() const override;

  // ---- Bars
  // Shows or hides bars (SSB_* bits); returns whether anything changed.
  BOOL ShowScrollBar(int bars, BOOL show);
  BOOL HasScrollBar(BOOL vertical) const { return (visible_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0; }
  int GetScrollBarVisibility() const { return visible_; }
  // A disabled bar draws greyed and does not scroll.
  BOOL EnableScrollBar(int bars, BOOL enable);
  BOOL IsScrollBarEnable(BOOL vertical) const { return (enabled_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0; }
  // Sets the parts named by fMask; the position is kept inside the range.
  void SetScrollInfo(const SCROLLINFO& si, BOOL vertical);
  BOOL GetScrollInfo(SCROLLINFO* si, BOOL vertical) const;
  BOOL SetScrollRange(BOOL vertical, int min, int max, BOOL redraw = TRUE);
  BOOL GetScrollRange(BOOL vertical, int* min, int* max) const;
  // Sets the position (clamped); true when it changed.
  BOOL SetScrollPos(BOOL vertical, int pos, BOOL redraw = TRUE);
  int GetScrollPos(BOOL vertical) const { return info_[vertical ? 1 : 0].nPos; }
  int GetScrollPage(BOOL vertical) const { return static_cast<int>(info_[vertical ? 1 : 0].nPage); }
  // The largest position the range and page allow.
  int GetScrollMaxPos(BOOL vertical) const;

  // Moves a bar by a SB_* code (pos is used by SB_THUMBTRACK and SB_THUMBPOSITION). Returns
  // whether the position changed; raises EventScroll when it did.
  virtual BOOL HandleScroll(BOOL vertical, UINT code, int pos);
  // Pixels one line (an arrow click, a wheel notch) scrolls.
  virtual int GetScrollLineSize(BOOL vertical) { return scrollSpeed_; }

  // Width of the bars and of their arrows in pixels at the panel's scale.
  int GetSbWidth() const;
  int GetSbArrowSize() const;
  // A bar's rectangle (host coordinates; empty when hidden), and its parts.
  RECT GetScrollBarRect(BOOL vertical) const;
  RECT GetPartRect(BOOL vertical, int part) const;

  void ApplyScale(int scale) override;

 protected:
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnNcPaint(SRenderTarget& rt) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

  // The client area changed because a bar appeared or went away (not called while a derived
  // control lays itself out and changes the bars itself, see SetBarChangesSilent).
  virtual void OnClientAreaChanged();
  // While set, ShowScrollBar changes the client area without calling OnClientAreaChanged.
  void SetBarChangesSilent(bool silent) { silentBars_ = silent; }
  // Whether a mouse message at this point belongs to the bars (on a bar, or a bar is pressed).
  bool IsBarMouse(POINT pt) const { return press_.bar >= 0 || HitTestBar(pt).bar >= 0; }

 private:
  struct Hit {
    int bar = -1;   // 0 horizontal, 1 vertical, -1 none
    int part = -1;  // SSkinScrollbar::Part
  };
  Hit HitTestBar(POINT pt) const;
  // Handles mouse messages on the bars (and the thumb drag); true when taken.
  bool HandleBarMouse(UINT msg, UINT flags, POINT pt);
  void DrawBar(SRenderTarget& rt, BOOL vertical) const;
  int PartState(int bar, int part) const;
  void RepeatPress();
  void InvalidateBar(int bar);

  SCROLLINFO info_[2]{};  // [0] horizontal, [1] vertical
  int visible_ = SSB_NULL;
  int enabled_ = SSB_BOTH;
  SAutoRefPtr<SSkinObjBase> sbSkin_;
  SLayoutSize sbWidth_{10.f};
  SLayoutSize sbArrowSize_{-1.f};  // -1: from the skin
  int scrollSpeed_ = 20;
  bool silentBars_ = false;

  Hit hover_;
  Hit press_;
  int dragStartCoord_ = 0;  // pointer coordinate along the bar when the thumb was pressed
  int dragStartPos_ = 0;
  POINT lastPress_{};
  int wheelRest_ = 0;  // wheel delta below one notch, kept for the next message
};

}  // namespace SOUI
