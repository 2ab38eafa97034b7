// The column headers of the module pages' file lists.
//
// "ctrlheader" (SCtrlHeaderCtrl): with "matchParent" 1 its columns always fill its width. Each
// item keeps the "width" of the layout as its base width (in layout units, so it follows the
// scale) and a "weight"; whatever width is left over (or missing) goes to the weighted
// columns in proportion to their weights, the first weighted column taking the remainder.
// With "weightEx" that first column never shrinks below its base width. The user cannot drag
// the dividers of such a header.
//   <ctrlheader matchParent="1" dividerSkin="..." itemSkin="..." sortHeader="0" itemSwapEnable="0">
//     <items><item width="260" weight="1">　 文件名称</item><item width="88"> 原文件大小</item>...</items>
//   </ctrlheader>
//
// "header2" (SHeaderCtrlEx): with "matchParent" 1 its columns share its width in proportion to
// their layout widths.
//
// Both draw "dividerSkin" in a 1-pixel column at the left edge of every item after the first
// (and at the right edge of the last one with "dividerRight"), and keep the ordinary pointer
// over the dividers.
#pragma once

#include <vector>

#include "platform/soui/controls/sheader_ctrl.h"

namespace SOUI {

class SCtrlHeaderCtrl : public SHeaderCtrl {
  SOUI_CLASS_NAME(SCtrlHeaderCtrl, SHeaderCtrl, L"ctrlheader", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SHeaderCtrl::SetAttribute;
  // Fails without an "items" child.
  BOOL CreateChildren(pugi::xml_node node) override;
  BOOL UpdateCursor(POINT pt) override { return SWindow::UpdateCursor(pt); }
  void ApplyScale(int scale) override;

  // Sets an item's text (shown translated); false for an index that is no item.
  bool SetItemText(int index, const SStringW& text);
  // A new base width for an item, in layout units, shown at once (the weighted share is added
  // again at the next size or scale change). False for an item without a base width, a
  // negative width, or one larger than all base widths together.
  bool SetItemWidth(int index, int width);
  using SHeaderCtrl::SetItemWidth;
  // Spreads the width left over by the base widths over the weighted columns.
  void UpdateWeightedWidths();

  int GetMatchParent() const { return matchParent_; }
  const std::vector<int>& GetBaseWidths() const { return baseWidths_; }
  const std::vector<int>& GetWeights() const { return weights_; }

 protected:
  void DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item) override;
  void OnSize(UINT type, SIZE size) override;

 private:
  std::vector<int> baseWidths_;
  std::vector<int> weights_;
  int matchParent_ = 0;
  SAutoRefPtr<SSkinObjBase> dividerSkin_;
  bool dividerRight_ = false;
  bool weightEx_ = false;
};

class SHeaderCtrlEx : public SHeaderCtrl {
  SOUI_CLASS_NAME(SHeaderCtrlEx, SHeaderCtrl, L"header2", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SHeaderCtrl::SetAttribute;
  BOOL CreateChildren(pugi::xml_node node) override;
  BOOL UpdateCursor(POINT pt) override { return SWindow::UpdateCursor(pt); }

  // Shares the header's width among the items in proportion to their layout widths.
  void UpdateProportionalWidths();
  const std::vector<int>& GetLayoutWidths() const { return widths_; }

 protected:
  void DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item) override;
  void OnSize(UINT type, SIZE size) override;

 private:
  std::vector<int> widths_;
  int matchParent_ = 0;
  SAutoRefPtr<SSkinObjBase> dividerSkin_;
  bool dividerRight_ = false;
};

}  // namespace SOUI
