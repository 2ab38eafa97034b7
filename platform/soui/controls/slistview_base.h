// What the toolkit's virtual lists share: the list view ("listview", SListView) and the
// program's multi-column list build on it. Rows are virtual: an adapter (ILvAdapter) owns them,
// only the rows in view have a row panel (SItemPanel, kept in SListRows) filled from the list's
// item template, and a row locator places the rows. The base keeps the current row and its
// events, the template and its locator, the hovered and the captured row panel, and the parts of
// the input, focus, tips and painting that do not depend on how a list lays out its rows.
//
// A list supplies its row rectangles (ItemRect) and the area its rows scroll in (GetBodyRect),
// fills a row's panel (FillPanel) and sets its scroll ranges (UpdateScrollBar); it may refine
// which state bits a row's panel takes, what a click on a row does and how a change of the
// current row touches the rows (the hooks below).
//
// Attributes shared by every list: "dividerSize" (the gap between rows) and "dividerSkin"
// (drawn in the gap under each row); the template's "itemHeight" above 0 gives every row that
// height (SListViewItemLocatorFix), otherwise each row is measured once shown, unmeasured rows
// counting "defHeight" (default 30dp) (SListViewItemLocatorFlex).
#pragma once

#include <pugixml.hpp>

#include "platform/soui/controls/sadapter.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/slist_rows.h"
#include "platform/soui/controls/slistview_locator.h"
#include "platform/soui/controls/spanel.h"

namespace SOUI {

class EventLVSelChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventLVSelChanging, EVT_LV_SELCHANGING, L"on_listview_select_changing")
 public:
  int iOldSel = -1;
  int iNewSel = -1;
  BOOL bCancel = FALSE;
};

class EventLVSelChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventLVSelChanged, EVT_LV_SELCHANGED, L"on_listview_select_changed")
 public:
  int iOldSel = -1;
  int iNewSel = -1;
};

class SListViewBase : public SPanel, public IItemContainer {
 public:
  SListViewBase();

  ILvAdapter* GetAdapter() const { return adapter_; }
  IListViewItemLocator* GetItemLocator() const { return locator_; }
  // Installs a row locator (the adapter, if any, is handed to it and the list refreshes).
  void SetItemLocator(IListViewItemLocator* locator);
  pugi::xml_node GetTemplate() const { return template_.first_child(); }

  // The current row (-1: none).
  int GetSel() const { return sel_; }
  void EnsureVisible(int item);
  // The visible row panel under a point (host coordinates), or null; pt becomes the point in
  // the panel's coordinates.
  virtual SItemPanel* HitTest(POINT& pt) const;
  // The panel of a visible row, or null.
  SItemPanel* GetItemPanel(int item) const { return rows_.GetPanel(item); }
  int GetFirstVisibleItem() const { return rows_.GetFirst(); }
  int GetVisibleItemCount() const { return rows_.GetCount(); }
  // Panels waiting in the recycle lists.
  int GetRecycledItemCount() const { return rows_.GetRecycledCount(); }
  // A row's rectangle in host coordinates.
  virtual RECT ItemRect(int item) const = 0;
  // The part of the client rectangle the rows scroll in.
  virtual RECT GetBodyRect() const { return GetClientRect(); }

  // Re-reads the data: row count, scroll ranges and every visible row.
  void OnDataSetChanged();
  // Fills the visible rows again at the next paint.
  void OnDataSetInvalidated();
  // Places the panels of the rows in view (reusing and recycling panels).
  void UpdateVisibleItems();
  // Sets the scroll ranges from the locator's total height and the body.
  virtual void UpdateScrollBar() = 0;

  // ---- IItemContainer
  BOOL GetItemRect(SItemPanel* item, RECT& rc) override;
  void RelayoutItemPanel(SItemPanel* item) override;

  // ---- Window
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SPanel::SetAttribute;
  // The rows' windows run their timers in the list's container: leaving it stops them.
  void SetContainer(ISwndContainer* container) override;
  BOOL CreateChildren(pugi::xml_node node) override;
  int GetScrollLineSize(BOOL vertical) override;
  UINT GetDialogCode() const override;
  BOOL QueryTooltip(POINT pt, SStringW& text, RECT& rc) override;
  BOOL UpdateCursor(POINT pt) override;

 protected:
  // Binds an adapter (null unbinds) that reports to observer; false when the list has no item
  // template (no locator).
  BOOL BindAdapter(ILvAdapter* adapter, ILvDataSetObserver* observer);
  // Makes a row current (negative: none). With notify, raises EventLVSelChanging, which may
  // cancel, and then EventLVSelChanged.
  void ChangeSel(int item, BOOL notify);

  // ---- What a list refines
  // The scroll ranges after a change of the data.
  virtual void UpdateScrollRanges() { UpdateScrollBar(); }
  // A rebuild of the visible rows starts.
  virtual void OnUpdatingRows() {}
  // The state bits (WndState_*) a row's panel takes in a rebuild: checked for the current row,
  // hovered for the hovered panel's row.
  virtual DWORD RowState(int item) const;
  // Fills one visible panel for its row and measures it (flexible rows).
  virtual void FillPanel(int item, SItemPanel* panel) = 0;
  // A press on a row's panel.
  virtual void OnRowClick(int item) = 0;
  // The current row became item (also when a cancelled change puts the old one back).
  virtual void OnSelMoved(int item) {}
  // The panel of the row that stops being current, before it loses its checked state.
  virtual void OnSelLeft(SItemPanel* panel) {}
  // A panel leaves the view: it is no longer the hovered row.
  virtual void OnRecycle(SItemPanel* panel);
  virtual void ReleaseAllPanels();

  // The visible rows, each row's panel drawn in its rectangle (clipped to it with clipEachRow)
  // and the divider under it.
  void PaintRows(SRenderTarget& rt, bool clipEachRow);
  // Fills a row's panel at the given width and the row's height; answers that height.
  int LoadRow(int item, SItemPanel* panel, int width);
  // A row of flexible height takes the height its filled panel wants inside container; then
  // the panel lays out its windows.
  void FitRow(int item, SItemPanel* panel, int width, int height, const RECT& container);
  // The row locator and every panel follow a new scale.
  void ScaleRows(int scale);
  SItemPanel* CurrentPanel() const { return GetItemPanel(sel_); }
  // A point as the LPARAM of a mouse message.
  static LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnChar(UINT ch, UINT repeat, UINT flags) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnDestroy() override;

  SAutoRefPtr<ILvAdapter> adapter_;
  SAutoRefPtr<IListViewItemLocator> locator_;
  pugi::xml_document template_;
  SListRows rows_;
  int sel_ = -1;
  SItemPanel* hoverPanel_ = nullptr;
  SItemPanel* capturePanel_ = nullptr;
  bool rebuild_ = false;
  bool updating_ = false;
  // The state bits a rebuild sets or clears on each panel.
  DWORD rowStateMask_ = WndState_Check | WndState_Hover;

  SAutoRefPtr<SSkinObjBase> dividerSkin_;
  SLayoutSize dividerSize_{0.f};
  int wantTab_ = 0;

 private:
  SItemPanel* NewPanel();
  bool OnItemClick(EventArgs* evt);
};

}  // namespace SOUI
