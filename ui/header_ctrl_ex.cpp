/*
 * Two header controls read their items from layout XML and can spread their columns over the
 * control's width when matchParent is 1. SCtrlHeaderCtrl keeps each column's base width and weight
 * and shares out the free layout units by weight. SHeaderCtrlEx keeps the layout widths and splits
 * the pixel width in their proportions. Both recompute on resize, share the divider attributes and
 * draw 1-pixel dividers before the base draws each item into the space left. The widths are
 * recorded only while children are created, so matchParent must be set by then.
 */
#include "ui/header_ctrl_ex.h"

#include <numeric>

#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {

// Cuts spaces, tabs and line breaks from both ends; the ideographic and no-break spaces that
// indent the module pages' column titles stay.
SStringW TrimBlanks(const SStringW& text) {
  const std::wstring& s = text.ToStd();
  const auto first = s.find_first_not_of(L" \t\r\n");
  // Text made only of blanks gives an empty string.
  if (first == std::wstring::npos) return SStringW();
  // Example: L"\t Name \r\n" becomes L"Name".
  return SStringW(s.substr(first, s.find_last_not_of(L" \t\r\n") - first + 1));
}

struct HeaderItemXml {
  SStringW text;
  int width;
  int weight;
  UINT sortFlag;
  LPARAM userData;
};

// Reads the items of a header element; false without an "items" child.
bool ReadItems(pugi::xml_node node, std::vector<HeaderItemXml>& out) {
  const pugi::xml_node items = node.child("items");
  if (!items) return false;
  SApplication& app = SApplication::getSingleton();
  for (pugi::xml_node item : items.children("item")) {
    HeaderItemXml x;
    // The trimmed text goes through the application's string resolution before use.
    x.text = app.ResolveString(TrimBlanks(XmlToW(item.text().get())));
    // The second argument is the fallback: 50 for width and 0 for the other fields.
    x.width = ParseIntOr(XmlAttr(item, "width"), 50);
    x.weight = ParseIntOr(XmlAttr(item, "weight"), 0);
    x.sortFlag = static_cast<UINT>(ParseIntOr(XmlAttr(item, "sortFlag"), 0));
    // Going through unsigned zero-extends a 32-bit value, so on a 64-bit LPARAM -1 becomes
    // 0xFFFFFFFF, not a negative value.
    x.userData = static_cast<LPARAM>(static_cast<unsigned>(ParseIntOr(XmlAttr(item, "userData"), 0)));
    out.push_back(x);
  }
  return true;
}

// The attributes both headers share; E_FAIL for any other name.
HRESULT SetDividerAttribute(const SStringW& name, const SStringW& value, int& matchParent,
                            SAutoRefPtr<SSkinObjBase>& dividerSkin, bool& dividerRight) {
  if (name.CompareNoCase(L"matchParent") == 0) {
    int n = 0;
    // A value that is not an integer is rejected, and matchParent keeps its old value.
    if (!ParseInt(value, n)) return E_INVALIDARG;
    matchParent = n;
    return S_OK;
  }
  if (name.CompareNoCase(L"dividerSkin") == 0)
    return SApplication::getSingleton().GetSkinAttr(value, dividerSkin) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"dividerRight") == 0) {
    dividerRight = ParseBool(value);
    return S_OK;
  }
  // E_FAIL means the name is not one of these; callers then pass it to the base header.
  return E_FAIL;
}

// The 1-pixel dividers at an item's edges; the rectangle left for the item itself.
RECT DrawDividers(SRenderTarget& rt, const RECT& rc, const SHDITEM& item, int itemCount, SSkinObjBase* skin,
                  bool dividerRight) {
  RECT inner = rc;
  if (!skin) return inner;
  // Skin state 2 is pressed, 1 is hover and 0 is normal; pressed wins over hover.
  const int state = (item.state & WndState_PushDown) ? 2 : (item.state & WndState_Hover) ? 1 : 0;
  // Every item after the first in display order gets a left divider; only the last item gets a
  // right one, and only with dividerRight.
  if (item.iOrder > 0) {
    skin->Draw(rt, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, state);
    inner.left += 1;
  }
  if (dividerRight && item.iOrder == itemCount - 1) {
    skin->Draw(rt, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, state);
    inner.right -= 1;
  }
  return inner;
}

}  // namespace

// ---- SCtrlHeaderCtrl

HRESULT SCtrlHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"weightEx") == 0) {
    weightEx_ = ParseBool(value);
    // weightEx is stored without a redraw and reported as S_FALSE.
    return S_FALSE;
  }
  const HRESULT hr = SetDividerAttribute(name, value, matchParent_, dividerSkin_, dividerRight_);
  if (hr == E_FAIL) return SHeaderCtrl::SetAttribute(name, value, loading);
  // A redraw happens only outside loading and only when the value was accepted.
  if (hr == S_OK && !loading) Invalidate();
  return hr;
}

BOOL SCtrlHeaderCtrl::CreateChildren(pugi::xml_node node) {
  std::vector<HeaderItemXml> items;
  if (!ReadItems(node, items)) return FALSE;
  for (const HeaderItemXml& x : items) {
    // Base widths and weights are recorded only in matchParent mode, so SetItemWidth refuses and
    // the weighted layout does nothing otherwise.
    if (matchParent_ == 1) {
      baseWidths_.push_back(x.width);
      weights_.push_back(x.weight);
    }
    InsertItem(-1, x.text, SLayoutSize(static_cast<float>(x.width)), x.sortFlag, x.userData);
  }
  // fixWidth is not a divider attribute, so it reaches the base through SetAttribute.
  if (matchParent_ == 1) SetAttribute(L"fixWidth", L"1", TRUE);
  return TRUE;
}

bool SCtrlHeaderCtrl::SetItemText(int index, const SStringW& text) {
  if (index < 0 || index >= GetItemCount()) return false;
  return SHeaderCtrl::SetItemText(index, text) != FALSE;
}

bool SCtrlHeaderCtrl::SetItemWidth(int index, int width) {
  if (index < 0 || index >= static_cast<int>(baseWidths_.size()) || width < 0) return false;
  // A width above the sum of all base widths is refused; base widths 100, 100 and 100 allow up to
  // 300.
  if (width > std::accumulate(baseWidths_.begin(), baseWidths_.end(), 0)) return false;
  // The new base width takes effect in the next weighted layout.
  baseWidths_[static_cast<size_t>(index)] = width;
  SHeaderCtrl::SetItemWidth(index, SLayoutSize(static_cast<float>(width)));
  return true;
}

void SCtrlHeaderCtrl::UpdateWeightedWidths() {
  const int n = std::min(static_cast<int>(baseWidths_.size()), GetItemCount());
  const int bases = std::accumulate(baseWidths_.begin(), baseWidths_.end(), 0);
  const int weights = std::accumulate(weights_.begin(), weights_.end(), 0);
  // In layout units: the pixels at this scale brought back to 100 %.
  const RECT rc = GetWindowRect();
  const int scale = std::max(1, GetScale());
  // Example: 600 pixels at scale 150 are 400 units, and base widths 100, 100 and 100 leave 100
  // free.
  const int free = static_cast<int>(static_cast<long long>(rc.right - rc.left) * 100 / scale) - bases;
  int first = -1;
  // The first column with a non-zero weight takes the remainder; with no weights nothing changes.
  for (int i = 0; i < n && first < 0; ++i)
    if (weights_[static_cast<size_t>(i)] != 0) first = i;
  if (first < 0 || weights == 0) return;
  int rest = free;
  for (int j = n - 1; j > first; --j) {
    const int weight = weights_[static_cast<size_t>(j)];
    if (weight == 0) continue;
    // Shares are truncated toward zero: with weights 0, 1 and 3 the third column gets 3 * 100 / 4
    // = 75 and becomes 175.
    const int share = static_cast<int>(static_cast<long long>(weight) * free / weights);
    SHeaderCtrl::SetItemWidth(j, SLayoutSize(static_cast<float>(baseWidths_[static_cast<size_t>(j)] + share)));
    rest -= share;
  }
  // rest collects rounding and, when the control shrinks, can be negative; weightEx keeps the
  // first weighted column from falling below its base width.
  if (weightEx_ && rest < 0) rest = 0;
  // Continuing the example, rest is 25 and the second column becomes 125, so the three columns
  // fill 400 units.
  SHeaderCtrl::SetItemWidth(first, SLayoutSize(static_cast<float>(baseWidths_[static_cast<size_t>(first)] + rest)));
}

void SCtrlHeaderCtrl::OnSize(UINT type, SIZE size) {
  if (matchParent_ == 1) UpdateWeightedWidths();
}

void SCtrlHeaderCtrl::ApplyScale(int scale) {
  SHeaderCtrl::ApplyScale(scale);
  // Without matchParent the vectors are empty and the call returns at once.
  UpdateWeightedWidths();
}

void SCtrlHeaderCtrl::DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item) {
  SHeaderCtrl::DrawItem(rt, DrawDividers(rt, rc, item, GetItemCount(), dividerSkin_, dividerRight_), item);
}

// ---- SHeaderCtrlEx

HRESULT SHeaderCtrlEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  const HRESULT hr = SetDividerAttribute(name, value, matchParent_, dividerSkin_, dividerRight_);
  if (hr == E_FAIL) return SHeaderCtrl::SetAttribute(name, value, loading);
  if (hr == S_OK && !loading) Invalidate();
  return hr;
}

BOOL SHeaderCtrlEx::CreateChildren(pugi::xml_node node) {
  std::vector<HeaderItemXml> items;
  if (!ReadItems(node, items)) return FALSE;
  for (const HeaderItemXml& x : items) {
    if (matchParent_ == 1) widths_.push_back(x.width);
    InsertItem(-1, x.text, SLayoutSize(static_cast<float>(x.width)), x.sortFlag, x.userData);
  }
  if (matchParent_ == 1) SetAttribute(L"fixWidth", L"1", TRUE);
  return TRUE;
}

void SHeaderCtrlEx::UpdateProportionalWidths() {
  const int n = std::min(static_cast<int>(widths_.size()), GetItemCount());
  if (n == 0) return;
  const long long total = std::accumulate(widths_.begin(), widths_.end(), 0LL);
  const RECT rc = GetWindowRect();
  const int width = rc.right - rc.left;
  // Pixel results are brought back to layout units by multiplying by 100 / scale.
  const float toUnits = 100.f / static_cast<float>(std::max(1, GetScale()));
  int first = 0;
  // The first non-zero width takes the remainder; if all widths are zero, that is the first item,
  // and it gets the whole width.
  for (int i = 0; i < n; ++i)
    if (widths_[static_cast<size_t>(i)] != 0) {
      first = i;
      break;
    }
  int rest = width;
  for (int j = n - 1; j > first; --j) {
    // Zero-width items after the first keep their current width.
    if (widths_[static_cast<size_t>(j)] == 0 || total == 0) continue;
    // Example: at 300 pixels with widths 100 and 200 out of 300, the second column gets 200 pixels
    // (about 133.3 units at scale 150) and the first gets the remaining 100 (about 66.7 units).
    const int px = static_cast<int>(width * static_cast<long long>(widths_[static_cast<size_t>(j)]) / total);
    SHeaderCtrl::SetItemWidth(j, SLayoutSize(static_cast<float>(px) * toUnits));
    rest -= px;
  }
  SHeaderCtrl::SetItemWidth(first, SLayoutSize(static_cast<float>(rest) * toUnits));
}

void SHeaderCtrlEx::OnSize(UINT type, SIZE size) {
  if (matchParent_ == 1) UpdateProportionalWidths();
}

void SHeaderCtrlEx::DrawItem(SRenderTarget& rt, const RECT& rc, const SHDITEM& item) {
  SHeaderCtrl::DrawItem(rt, DrawDividers(rt, rc, item, GetItemCount(), dividerSkin_, dividerRight_), item);
}

}  // namespace SOUI
