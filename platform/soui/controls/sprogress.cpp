/*
 * Implements the progress bar: attribute parsing, setters for the range and value, and painting of
 * the background skin, the done part and an optional percentage. SetAttribute, SetValue and
 * SetRange each clamp value_ between the smaller and the larger of min_ and max_, so a reversed
 * range still holds the value. OnPaint derives the done fraction from those three fields alone.
 */
#include "platform/soui/controls/sprogress.h"

#include <algorithm>

#include "platform/soui/sapp.h"

namespace SOUI {

HRESULT SProgress::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  int n = 0;
  // Parses value into n; on failure the field keeps its old value and E_INVALIDARG is returned.
  auto number = [&](int& out) {
    if (!ParseInt(value, n)) return E_INVALIDARG;
    out = n;
    return S_OK;
  };
  // A name that finds no skin is rejected unless it is empty; an empty value stores whatever
  // GetSkin returned.
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) {
    SSkinObjBase* s = SApplication::getSingleton().GetSkin(value);
    if (!s && !value.IsEmpty()) return E_INVALIDARG;
    out = s;
    return S_OK;
  };
  HRESULT hr = E_FAIL;
  if (name.CompareNoCase(L"min") == 0) hr = number(min_);
  else if (name.CompareNoCase(L"max") == 0) hr = number(max_);
  else if (name.CompareNoCase(L"value") == 0) hr = number(value_);
  else if (name.CompareNoCase(L"vertical") == 0) vertical_ = ParseBool(value), hr = S_OK;
  else if (name.CompareNoCase(L"showPercent") == 0) showPercent_ = ParseBool(value), hr = S_OK;
  else if (name.CompareNoCase(L"bkgndSkin") == 0) hr = skin(bkgndSkin_);
  else if (name.CompareNoCase(L"posSkin") == 0) hr = skin(posSkin_);
  else return SWindow::SetAttribute(name, value, loading);
  if (hr == S_OK) {
    // Every accepted attribute clamps value_ again, because min or max may just have moved; e.g.
    // value 150 with max 100 becomes 100.
    value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    if (!loading) Invalidate();
  }
  return hr;
}

void SProgress::SetValue(int value) {
  const int v = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  // No repaint when the clamped value equals the current one.
  if (v == value_) return;
  value_ = v;
  Invalidate();
}

void SProgress::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}

void SProgress::GetRange(int* min, int* max) const {
  if (min) *min = min_;
  if (max) *max = max_;
}

void SProgress::OnPaint(SRenderTarget& rt) {
  const RECT rc = GetClientRect();
  if (bkgndSkin_) bkgndSkin_->Draw(rt, rc, 0);
  // Fraction done in 0..1, and an empty range paints as 0. Example: min 0, max 200, value 50 gives
  // 0.25; a reversed range min 100, max 0, value 75 gives -25 / -100, also 0.25.
  const double done = max_ == min_ ? 0.0 : static_cast<double>(value_ - min_) / (max_ - min_);
  RECT pos = rc;
  if (vertical_) pos.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * done);
  else pos.right = rc.left + static_cast<LONG>((rc.right - rc.left) * done);
  // A done part with no area, e.g. at 0%, is not drawn.
  if (posSkin_ && pos.right > pos.left && pos.bottom > pos.top) posSkin_->Draw(rt, pos, 0);
  if (showPercent_) {
    SStringW text;
    // Rounds to the nearest percent: 0.255 gives 25.5 + 0.5, cut to 26.
    text.Format(L"%d%%", static_cast<int>(done * 100 + 0.5));
    RECT trc = rc;
    DrawText(rt, text, trc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

}  // namespace SOUI
