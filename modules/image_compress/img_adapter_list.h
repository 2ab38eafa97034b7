// The image compression page's file list "lv_image" over the module's item list: every visible
// row is filled anew from a copy of its item (name, sizes, resolution, state, progress, the
// row buttons), and the three row buttons go to a listener, the page. The adapter owns no
// row; the item list and the listener belong to the page and its back end. UI thread only.
#pragma once

#include <string>

#include "modules/image_compress/img_item_list.h"
#include "ui/mc_adapter_base_ex.h"

namespace SOUI {
class IToolTip;
class SMgrTooltip;
}  // namespace SOUI

class IImgListItemClickListener {
 public:
  virtual void OnItemOpenDir(int row) = 0;
  // True when the row was removed.
  virtual bool OnItemRemove(int row) = 0;
  // The row's action button pressed while it shows mode (1 start, 0 cancel, -1 re-run): the
  // mode the row shows from now on.
  virtual int OnItemAction(int row, std::wstring path, int mode) = 0;

 protected:
  ~IImgListItemClickListener() = default;
};

class CiAdapterList : public SOUI::SMcAdapterBaseEx {
 public:
  // None owned; each may stay null (no list: no rows; no listener: the buttons do nothing).
  void SetItemList(CiImgItemList* items) { items_ = items; }
  void SetListener(IImgListItemClickListener* listener) { listener_ = listener; }
  // The bubble that shows a row's full path over its name, and the main window's tooltip
  // manager it is registered with.
  void SetTooltips(SOUI::IToolTip* tooltip, SOUI::SMgrTooltip* manager) {
    tooltip_ = tooltip;
    tipManager_ = manager;
  }

  int getCount() override;
  void getView(int position, SOUI::SItemPanel* item, pugi::xml_node xmlTemplate) override;
  // "col0" ... "col5".
  SOUI::SStringW GetColumnName(int column) const override;
  // Rows are never dragged.
  bool OnMoveItems(int, SOUI::SelectionList&) override { return false; }

  // The row buttons; the row is the user data of the pressed button. Whether the event was
  // handled.
  bool OnBtnAction(SOUI::EventArgs* evt);
  bool OnBtnOpenDir(SOUI::EventArgs* evt);
  bool OnBtnRemove(SOUI::EventArgs* evt);

 private:
  CiImgItemList* items_ = nullptr;
  IImgListItemClickListener* listener_ = nullptr;
  SOUI::IToolTip* tooltip_ = nullptr;
  SOUI::SMgrTooltip* tipManager_ = nullptr;
};
