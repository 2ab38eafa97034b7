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

#include "platform/soui/controls/slistview_base.h"

namespace SOUI {

class SListView : public SListViewBase {
  SOUI_CLASS_NAME(SListView, SPanel, L"listview", Window)
 public:
  SListView();
  ~SListView() override;

  // Binds an adapter (null unbinds); false when the list has no item template (no locator).
  BOOL SetAdapter(ILvAdapter* adapter);

  // Makes a row current (-1: none). With notify, raises the selection events.
  void SetSel(int item, BOOL notify = FALSE) { ChangeSel(item, notify); }

  void OnItemDataChanged(int item);
  void UpdateScrollBar() override;
  // The rectangle of a row in host coordinates (left at the client's left, full client width).
  RECT ItemRect(int item) const override;

  // ---- IItemContainer
  void SetItemCapture(SItemPanel* item, BOOL capture) override;

  // ---- Window
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SListViewBase::SetAttribute;
  BOOL HandleScroll(BOOL vertical, UINT code, int pos) override;
  void LayoutChildren() override;
  void ApplyScale(int scale) override;

 protected:
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnPaint(SRenderTarget& rt) override;
  void OnMouseLeave() override;
  void FillPanel(int item, SItemPanel* panel) override;
  void OnRowClick(int item) override;
  // A panel leaves the view: it is no longer the hovered or captured row.
  void OnRecycle(SItemPanel* panel) override;
  void ReleaseAllPanels() override;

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

  // Routes a mouse message to the rows; false lets the list handle it itself.
  BOOL OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp);

  Observer observer_{this};
};

}  // namespace SOUI
