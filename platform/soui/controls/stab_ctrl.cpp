/*
 * A tab control whose pages are its STabPage children, other children being left out of every page
 * index. The selected index lives in curSel_; SetCurSel and OnInitFinished keep exactly the
 * selected page visible, and LayoutChildren stretches every page over the area below the header
 * strip. HeaderRect places the headers in a row along the top and is shared by painting and hit
 * testing, so clicks and hover follow what is drawn. A "curSel" given while loading is held until
 * OnInitFinished, once the pages exist.
 */
#include "platform/soui/controls/stab_ctrl.h"

#include "platform/soui/sapp.h"

namespace SOUI {

namespace {
// Half-open: a point on the right or bottom edge is outside, so adjacent headers never both match.
bool PtIn(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }
}  // namespace

HRESULT STabPage::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"title") == 0) {
    // The value goes through the application's ResolveString before it is stored.
    SetTitle(SApplication::getSingleton().ResolveString(value));
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, loading);
}

void STabPage::SetTitle(const SStringW& title) {
  title_ = title;
  // The tab control draws the header texts, so the parent repaints.
  if (GetParent()) GetParent()->Invalidate();
}

STabCtrl::STabCtrl() {
  GetEventSet()->AddEvent(EventTabSelChanging::EventID, EventTabSelChanging::GetClassName());
  GetEventSet()->AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::GetClassName());
}

HRESULT STabCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  auto size = [&](SLayoutSize& out) {
    if (!out.ParseLength(value)) return E_INVALIDARG;
    // The relayout and repaint wait until loading is over.
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"curSel") == 0) {
    int n = 0;
    if (!ParseInt(value, n)) return E_INVALIDARG;
    // While loading the pages may not exist yet, so the index is kept for OnInitFinished rather
    // than range-checked now.
    if (loading) initialSel_ = n;
    else SetCurSel(n);
    return S_OK;
  }
  if (name.CompareNoCase(L"tabWidth") == 0) return size(tabWidth_);
  if (name.CompareNoCase(L"tabHeight") == 0) return size(tabHeight_);
  if (name.CompareNoCase(L"tabInterval") == 0) return size(tabInterval_);
  if (name.CompareNoCase(L"tabSkin") == 0) {
    SSkinObjBase* s = SApplication::getSingleton().GetSkin(value);
    // An empty value clears the skin; a name that resolves to no skin is rejected.
    if (!s && !value.IsEmpty()) return E_INVALIDARG;
    tabSkin_ = s;
    return S_OK;
  }
  // Accepted and ignored; S_FALSE tells the caller nothing was applied.
  if (name.CompareNoCase(L"animateSteps") == 0 || name.CompareNoCase(L"animateType") == 0) return S_FALSE;
  return SWindow::SetAttribute(name, value, loading);
}

int STabCtrl::GetItemCount() const {
  int n = 0;
  for (int i = 0; i < GetChildrenCount(); ++i) n += sobj_cast<STabPage>(GetChild(i)) ? 1 : 0;
  return n;
}

STabPage* STabCtrl::GetItem(int index) const {
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* page = sobj_cast<STabPage>(GetChild(i)); page && index-- == 0) return page;
  return nullptr;
}

int STabCtrl::GetPageIndex(const SStringW& name, BOOL byTitle) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if ((byTitle ? GetItem(i)->GetTitle() : GetItem(i)->GetName()) == name) return i;
  return -1;
}

BOOL STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  // Reselecting the current page succeeds without raising any event.
  if (index == curSel_) return TRUE;
  EventTabSelChanging changing(this);
  changing.uOldSel = curSel_;
  changing.uNewSel = index;
  FireEvent(changing);
  // A handler cancelling here leaves the selection and the visible page unchanged.
  if (changing.bCancel) return FALSE;
  const int old = curSel_;
  curSel_ = index;
  for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->SetVisible(i == index, TRUE);
  Invalidate();
  EventTabSelChanged changed(this);
  changed.uOldSel = old;
  changed.uNewSel = index;
  // uOldSel is -1 when nothing was selected before.
  FireEvent(changed);
  return TRUE;
}

void STabCtrl::OnInitFinished(pugi::xml_node node) {
  const int count = GetItemCount();
  // An index out of range falls back to the first page, or -1 when there are none: with 3 pages,
  // curSel="5" selects 0.
  const int sel = initialSel_ >= 0 && initialSel_ < count ? initialSel_ : (count > 0 ? 0 : -1);
  for (int i = 0; i < count; ++i) GetItem(i)->SetVisible(i == sel);
  // Set directly, so the initial selection raises no selection events.
  curSel_ = sel;
  SWindow::OnInitFinished(node);
}

RECT STabCtrl::HeaderRect(int index) const {
  const int s = GetScale();
  const int h = tabHeight_.ToPixels(s), w = tabWidth_.ToPixels(s), gap = tabInterval_.ToPixels(s);
  // Headers off: an empty rectangle, which stops painting and never contains a point.
  if (h <= 0) return RECT{};
  const RECT rc = GetContentRect();
  // With a width of 80 and an interval of 4, header 2 starts 168 pixels from the content's left.
  const int left = rc.left + index * (w + gap);
  return RECT{left, rc.top, left + w, rc.top + h};
}

int STabCtrl::HeaderAt(POINT pt) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (PtIn(HeaderRect(i), pt)) return i;
  return -1;
}

void STabCtrl::LayoutChildren() {
  // Pages fill the area below the headers; other children place themselves as usual.
  SWindow::LayoutChildren();
  RECT area = GetContentRect();
  area.top += std::max(0, tabHeight_.ToPixels(GetScale()));
  // A content area shorter than the header strip gives pages a zero height, not a negative one.
  if (area.bottom < area.top) area.bottom = area.top;
  for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->Move(area);
}

void STabCtrl::OnPaint(SRenderTarget& rt) {
  for (int i = 0; i < GetItemCount(); ++i) {
    RECT rc = HeaderRect(i);
    // Stops at the first empty header, so nothing is drawn when headers are off.
    if (rc.right <= rc.left) break;
    // The selected state wins over hover.
    const int state = i == curSel_ ? 2 : i == hoverHeader_ ? 1 : 0;
    if (tabSkin_) tabSkin_->Draw(rt, rc, state);
    // The title is translated in the container's translator context, or an empty context when
    // there is no container.
    DrawText(rt, tr(GetItem(i)->GetTitle(), GetContainer() ? GetContainer()->GetTranslatorContext() : SStringW()), rc,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
}

void STabCtrl::OnLButtonDown(UINT flags, POINT pt) {
  const int header = HeaderAt(pt);
  if (header >= 0) SetCurSel(header);
}

void STabCtrl::OnMouseMove(UINT flags, POINT pt) {
  const int header = HeaderAt(pt);
  if (header == hoverHeader_) return;
  hoverHeader_ = header;
  Invalidate();
}

void STabCtrl::OnMouseLeave() {
  // No header is hovered after this, so the next paint shows none highlighted.
  hoverHeader_ = -1;
  SWindow::OnMouseLeave();
}

}  // namespace SOUI
