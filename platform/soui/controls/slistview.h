// "listview": the toolkit's plain list view. Rows are virtual: an adapter (ILvAdapter) owns
// them, and only the rows in view have a row panel (SItemPanel), filled by the adapter from the
// list's item template. A panel that scrolls out goes into the recycle list of its view type
// and is filled again for the next row of that type that scrolls in, so a list of any length
// costs what its visible rows cost.
//
// Layout:
//   <listview dividerSize="1" dividerSkin="..." wantTab="0">
//     <template itemHeight="30" colorHover="#..." colorSelected="#...">...row windows...</template>
//   </listview>
// A template with "itemHeight" above 0 gives every row that height (SListViewItemLocatorFix);
// otherwise each row is measured once shown, unmeasured rows counting "defHeight" (default
// 30dp) (SListViewItemLocatorFlex). Rows are "dividerSize" apart; "dividerSkin" is drawn in the
// gap under each row.
//
// The list has one current (selected) row: a click on a row, or Up, Down, PageUp, PageDown,
// Home and End, make a row current (EventLVSelChanging, which may cancel, then
// EventLVSelChanged) and scroll it into view. Esc and Enter are left to the host. Other keys
// and IME text go to the current row's panel, and with "wantTab" every key is offered to it
// first. The wheel is offered to the hovered row first, then scrolls.
#pragma once

#include <list>
#include <vector>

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

class SListView : public SPanel, public IItemContainer {
  SOUI_CLASS_NAME(SListView, SPanel, L"listview", Window)
 public:
  SListView();
  ~SListView() override;

  // Binds an adapter (null unbinds); false when the list has no item template (no locator).
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_; }
  IListViewItemLocator* GetItemLocator() const { return locator_; }
  // Installs a row locator (the adapter, if any, is handed to it and the list refreshes).
  void SetItemLocator(IListViewItemLocator* locator);
  pugi::xml_node GetTemplate() const { return template_.first_child(); }

  int GetSel() const { return sel_; }
  // Makes a row current (-1: none). With notify, raises the selection events.
  void SetSel(int item, BOOL notify = FALSE);
  void EnsureVisible(int item);
  // The visible row panel under a point (host coordinates), or null; pt becomes the point in
  // the panel's coordinates.
  SItemPanel* HitTest(POINT& pt) const;
  // The panel of a visible row, or null.
  SItemPanel* GetItemPanel(int item) const { return rows_.GetPanel(item); }
  int GetFirstVisibleItem() const { return rows_.GetFirst(); }
  int GetVisibleItemCount() const { return rows_.GetCount(); }
  // Panels waiting in the recycle lists.
  int GetRecycledItemCount() const { return rows_.GetRecycledCount(); }

  // Re-reads the data: row count, scroll range and every visible row.
  void OnDataSetChanged();
  // Fills the visible rows again at the next paint.
  void OnDataSetInvalidated();
  void OnItemDataChanged(int item);
  // Places the panels of the rows in view (reusing and recycling panels).
  void UpdateVisibleItems();
  // Sets the vertical scroll range from the locator's total height and the client height.
  void UpdateScrollBar();

  // ---- IItemContainer
  void SetItemCapture(SItemPanel* item, BOOL capture) override;
  BOOL GetItemRect(SItemPanel* item, RECT& rc) override;
  void RelayoutItemPanel(SItemPanel* item) override;

  // ---- Window
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SPanel::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;
  BOOL HandleScroll(BOOL vertical, UINT code, int pos) override;
  int GetScrollLineSize(BOOL vertical) override;
  UINT GetDialogCode() const override;
  BOOL QueryTooltip(POINT pt, SStringW& text, RECT& rc) override;
  BOOL UpdateCursor(POINT pt) override;
  void LayoutChildren() override;
  void ApplyScale(int scale) override;

 protected:
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnPaint(SRenderTarget& rt) override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnChar(UINT ch, UINT repeat, UINT flags) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override;
  void OnMouseLeave() override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnDestroy() override;

 private:
  class Observer : public ILvDataSetObserver {
   public:
    explicit Observer(SListView* owner) : owner_(owner) {}
    void OnChanged() override { owner_->OnDataSetChanged(); }
    void OnInvalidated() override { owner_->OnDataSetInvalidated(); }
    void OnItemChanged(int item) override { owner_->OnItemDataChanged(item); }

   private:
    SListView* owner_;
  };

  // The rectangle of a row in host coordinates (left at the client's left, full client width).
  RECT ItemRect(int item) const;
  SItemPanel* NewPanel();
  // A panel leaves the view: it is no longer the hovered or captured row.
  void OnRecycle(SItemPanel* panel);
  void ReleaseAllPanels();
  // Routes a mouse message to the rows; false lets the list handle it itself.
  BOOL OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp);
  bool OnItemClick(EventArgs* evt);
  // Fills one visible panel for its row and measures it (flexible rows).
  void FillPanel(int item, SItemPanel* panel, const RECT& client);
  SItemPanel* CurrentPanel() const { return GetItemPanel(sel_); }

  SAutoRefPtr<ILvAdapter> adapter_;
  SAutoRefPtr<IListViewItemLocator> locator_;
  Observer observer_{this};
  pugi::xml_document template_;
  SListRows rows_;
  int sel_ = -1;
  SItemPanel* hoverPanel_ = nullptr;
  SItemPanel* capturePanel_ = nullptr;
  bool rebuild_ = false;
  bool updating_ = false;

  SAutoRefPtr<SSkinObjBase> dividerSkin_;
  SLayoutSize dividerSize_{0.f};
  BOOL wantTab_ = FALSE;
};

}  // namespace SOUI
