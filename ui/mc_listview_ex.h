// "mclistviewex" (SMCListViewEx): the file list of every module page. A multi-column list of
// virtual rows: an adapter (SMcAdapterBaseEx) owns the rows and the selection, only the rows in
// view have a row panel (SItemPanel) filled from the item template, and panels that scroll out
// are recycled per view type, so a list of any length costs what its visible rows cost. The
// header child (a "ctrlheader") gives the columns: inside a row, the window named by the
// adapter for a column is placed at that column's left edge with its width.
//
//   <mclistviewex headerHeight="36" dividerSize="1" canSwapItem="0" hscrollshow="0">
//     <ctrlheader matchParent="1">...</ctrlheader>
//     <template itemHeight="48" colorHover="#017FFF19" colorSelected="#017FFF19">...</template>
//   </mclistviewex>
//
// Selection (kept by the adapter; selected rows paint as checked):
//   - a plain click selects its row (first nothing, then the row the click lands on);
//   - Shift+click selects from the last row added up to the clicked one;
//   - Ctrl+click adds or removes one row; Ctrl+Shift+click counts as a plain click;
//   - a press outside the selected rows starts a band: dragging selects the rows from the one
//     where it started (the last row when it started below them) to the one under the
//     pointer, and while the pointer is above or below the rows the list scrolls a line every
//     10 ms (timer 110), the band's start moving with the content;
//   - with "canSwapItem" a press on a selected row followed by a move more than 100 ms later
//     drags the selection: a line shows where it would land (above or below the row under the
//     pointer) and the release asks the adapter to move the rows there.
// The current row (keyboard navigation, EventLVSelChanging/EventLVSelChanged) is one row.
//
// Attributes: "headerHeight", "hotTrack" (kept, no effect), "dividerSkin", "dividerSize",
// "wantTab", "canSwapItem" (default 1), "colorSwapLine" (drop line, default opaque black),
// "colorDropBk" (band fill and border, default transparent blue), "dropBkAlpha" (scales the
// band fill's alpha, default 88; 255 keeps the colour's own), "hscrollshow" and "vscrollshow"
// (default 1: the bar may appear), "droplineheight" (default 1), and those of "div".
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/soui/controls/sheader_ctrl.h"
#include "platform/soui/controls/slistview_base.h"
#include "ui/mc_adapter_base_ex.h"

namespace SOUI {

class SMCListViewEx;

// Passes the adapter's notifications to its list.
class SMCListViewDataSetObserverEx : public ILvDataSetObserver {
 public:
  explicit SMCListViewDataSetObserverEx(SMCListViewEx* list) : list_(list) {}
  // Data changed, or one row changed: the list re-reads everything it shows.
  void OnChanged() override;
  void OnItemChanged(int item) override;
  // The selection changed: the rows are filled again at the next paint.
  void OnInvalidated() override;

 private:
  SMCListViewEx* list_;
};

class SMCListViewEx : public SListViewBase {
  SOUI_CLASS_NAME(SMCListViewEx, SPanel, L"mclistviewex", Window)
 public:
  static constexpr UINT_PTR kBandTimerId = 110;
  static constexpr UINT kBandTimerMs = 10;
  // How long a press must last before a move drags rows or reports band hovering.
  static constexpr ULONGLONG kDragDelayMs = 100;

  SMCListViewEx();
  ~SMCListViewEx() override;

  // Binds an adapter (null unbinds); false when the list has no item template.
  BOOL SetAdapter(IMcAdapterEx* adapter);
  IMcAdapterEx* GetAdapter() const { return static_cast<IMcAdapterEx*>(adapter_.get()); }
  SHeaderCtrl* GetHeader() const { return header_; }

  // Makes a row the current one and the adapter's only selected row (negative: none).
  void SetSelection(int row, bool notify) { ChangeSel(row, notify); }

  void UpdateScrollBar() override;
  void UpdateHeaderPos();

  // The visible row panel under a point of the body (host coordinates), or null; pt becomes
  // the point in the panel's coordinates.
  SItemPanel* HitTest(POINT& pt) const override;
  RECT ItemRect(int row) const override;
  // The client rectangle below the header strip.
  RECT GetBodyRect() const override;
  int GetHeaderHeight() const { return headerHeight_.ToPixels(GetScale()); }

  bool IsBandActive() const { return band_.active; }
  POINT GetBandStart() const { return band_.start; }
  POINT GetBandEnd() const { return band_.end; }
  bool IsDragging() const { return drag_.dragging; }
  BOOL CanSwapItem() const { return canSwapItem_ != 0; }
  BOOL IsHScrollShow() const { return hScrollShow_; }

  // ---- IItemContainer
  void SetItemCapture(SItemPanel* item, BOOL capture) override;

  // ---- Window
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SListViewBase::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;
  BOOL HandleScroll(BOOL vertical, UINT code, int pos) override;
  void LayoutChildren() override;
  void ApplyScale(int scale) override;

 protected:
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnPaint(SRenderTarget& rt) override;
  void OnMouseLeave() override;
  void OnKillFocus() override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(UINT type, SIZE size) override;

  // The header follows the scroll ranges.
  void UpdateScrollRanges() override;
  // Notes the header's columns and the hovered row before the rows are rebuilt.
  void OnUpdatingRows() override;
  // Selected rows (the adapter's selection) are checked; the hovered row keeps its hover.
  DWORD RowState(int row) const override;
  void FillPanel(int row, SItemPanel* panel) override;
  void OnRowClick(int row) override;
  // The adapter's selection follows the current row.
  void OnSelMoved(int row) override;
  // The row that stops being current loses the focus first.
  void OnSelLeft(SItemPanel* panel) override;
  void OnRecycle(SItemPanel* panel) override;
  void ReleaseAllPanels() override;

 private:
  struct Band {
    bool active = false;
    POINT start{}, end{};
    bool scrollUp = false, scrollDown = false;
    bool timerRunning = false;
  };
  struct Drag {
    bool candidate = false;  // pressed on a selected row; the press waits for the release
    bool dragging = false;
    bool moved = false;
    bool dropBefore = false;
  };

  // Notes a change of the header's columns (their places and widths); true when they changed.
  bool CheckColumns();
  // Places the column windows of a row at their header items.
  void PlaceColumns(SItemPanel* panel);
  bool OnHeaderClick(EventArgs* evt);
  bool OnHeaderChanged(EventArgs* evt);
  // The mouse message handling; false when the list's own base handling should take it
  // instead (the scroll bars).
  void OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void SetHover(SItemPanel* panel, WPARAM keys, POINT q);
  // The row under a point of the body, -1 for none.
  int RowAt(POINT pt) const;
  // The band's row search: the row under (band start x, y), else the first or last visible row.
  int BandRowAt(int y, bool forScroll) const;
  RECT BandRect() const;
  void EndBand();
  void InvalidateBand();

  SMCListViewDataSetObserverEx observer_{this};
  SHeaderCtrl* header_ = nullptr;  // a child window
  std::unordered_map<SItemPanel*, unsigned> placedColumns_;  // header layout each panel follows
  std::vector<int> columns_;  // left and width of every header item, as last seen
  unsigned columnsGeneration_ = 1;
  int hoveredRow_ = -1;  // the hovered row when a rebuild started
  POINT cursor_{};  // the pointer as the last mouse message had it (host coordinates)

  Band band_;
  Drag drag_;
  ULONGLONG pressTime_ = 0;
  ULONGLONG bandTime_ = 0;

  SLayoutSize headerHeight_{0.f};
  int hotTrack_ = 0;
  int canSwapItem_ = 1;
  COLORREF colorSwapLine_ = RGBA(0, 0, 0, 255);
  COLORREF colorDropBk_ = RGBA(0, 0, 255, 0);
  int dropBkAlpha_ = 88;
  BOOL hScrollShow_ = TRUE;
  BOOL vScrollShow_ = TRUE;
  int dropLineHeight_ = 1;
};

}  // namespace SOUI
