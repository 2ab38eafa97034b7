// List adapters: the model side of the list views. An adapter owns its rows; a list view only
// observes it. The adapter tells its observers when its data changed (the row count or any
// row: the list re-reads everything it shows), when only the look is stale (the list repaints
// and fills its visible rows again) and when one row changed.
//
// A list view asks the adapter for the row count, and for each visible row hands it a row panel
// (SItemPanel, recycled between rows of the same view type) and the list's item template to
// fill (getView). Multi-column adapters also name the window of each column in a row.
#pragma once

#include <algorithm>
#include <vector>

#include <pugixml.hpp>

#include "platform/soui/sobject.h"

namespace SOUI {

class SItemPanel;

class ILvDataSetObserver {
 public:
  virtual ~ILvDataSetObserver() = default;
  // The data changed: counts, rows, anything.
  virtual void OnChanged() = 0;
  // The data is the same but the look of the rows is stale.
  virtual void OnInvalidated() = 0;
  // One row changed.
  virtual void OnItemChanged(int item) = 0;
};

// Reference counted (one reference at creation, like every toolkit object).
class ILvAdapter : public SObject {
 public:
  virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual int getCount() = 0;
  // Fills the row panel of a row; a panel without children is first built from the template
  // (pItem->InitFromXml(xmlTemplate)).
  virtual void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) = 0;
  // The view type of a row in a state (WndState_* bits of its panel: check for the selected
  // row, hover for the hovered one). Rows of one type share recycled panels.
  virtual int getItemViewType(int position, DWORD dwState) = 0;
  virtual int getViewTypeCount() = 0;
  // The size a filled row panel wants inside the list's client rectangle (rows of flexible
  // height are measured by it).
  virtual SIZE getViewDesiredSize(int position, SItemPanel* pItem, const RECT& rcContainer) = 0;
  virtual bool isEmpty() = 0;
  virtual ULONG_PTR getItemData(int position) = 0;
  virtual SStringW getItemDesc(int position) = 0;
  // Called once with the list's item template when the adapter is set.
  virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
};

class IMcAdapter : public ILvAdapter {
 public:
  // The name of the window that shows a column inside a row panel.
  virtual SStringW GetColumnName(int iCol) const = 0;
  virtual bool IsColumnVisible(int iCol) const = 0;
  // Sorts by a column; stFlags holds each column's sort flag (the clicked one may be changed).
  // True when the rows were sorted, so the header takes the flags and the list refreshes.
  virtual bool OnSort(int iCol, UINT* stFlags, int nCols) = 0;
};

// The adapter base: the observer list, the notifications and the defaults of the operations a
// concrete adapter does not need. (The name is the toolkit's own, spelling included.)
template <class BaseInterface>
class LvAdatperImpl : public BaseInterface {
 public:
  void registerDataSetObserver(ILvDataSetObserver* observer) override {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }
  void unregisterDataSetObserver(ILvDataSetObserver* observer) override {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }

  // Every observer re-reads the data.
  void notifyDataSetChanged() {
    for (ILvDataSetObserver* o : std::vector<ILvDataSetObserver*>(observers_)) o->OnChanged();
  }
  // Every observer repaints its rows.
  void notifyDataSetInvalidated() {
    for (ILvDataSetObserver* o : std::vector<ILvDataSetObserver*>(observers_)) o->OnInvalidated();
  }
  // One row changed.
  void notifyItemDataChanged(int item) {
    for (ILvDataSetObserver* o : std::vector<ILvDataSetObserver*>(observers_)) o->OnItemChanged(item);
  }

  int getItemViewType(int position, DWORD dwState) override { return getItemViewType(position); }
  virtual int getItemViewType(int position) { return 0; }
  int getViewTypeCount() override { return 1; }
  SIZE getViewDesiredSize(int position, SItemPanel* pItem, const RECT& rcContainer) override;
  bool isEmpty() override { return this->getCount() < 1; }
  ULONG_PTR getItemData(int position) override { return 0; }
  SStringW getItemDesc(int position) override { return SStringW(); }
  void InitByTemplate(pugi::xml_node xmlTemplate) override {}

 protected:
  const std::vector<ILvDataSetObserver*>& GetObservers() const { return observers_; }

 private:
  std::vector<ILvDataSetObserver*> observers_;  // not owned
};

template <class BaseInterface>
class McAdapterImpl : public LvAdatperImpl<BaseInterface> {
 public:
  bool IsColumnVisible(int iCol) const override { return true; }
  bool OnSort(int iCol, UINT* stFlags, int nCols) override { return false; }
};

// The bases concrete adapters derive from.
class SAdapterBase : public LvAdatperImpl<ILvAdapter> {};
class SMcAdapterBase : public McAdapterImpl<IMcAdapter> {};

}  // namespace SOUI

#include "platform/soui/controls/sitem_panel.h"

namespace SOUI {

template <class BaseInterface>
SIZE LvAdatperImpl<BaseInterface>::getViewDesiredSize(int position, SItemPanel* pItem, const RECT& rcContainer) {
  return pItem->GetDesiredSize(rcContainer.right - rcContainer.left, -1);
}

}  // namespace SOUI
