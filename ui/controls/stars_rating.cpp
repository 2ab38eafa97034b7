/*
 * Draws a row of star skins. SetAttribute fills in the skins and the counts. MeasureContent,
 * DrawStars and OnMouseMove all space stars by the skin's width plus the gap. OnMouseMove sets the
 * lit count that OnPaint draws over the row of unlit stars.
 */
#include "ui/controls/stars_rating.h"

#include "platform/soui/sapp.h"

namespace SOUI {

namespace {
// A skin name the pool does not hold leaves the skin unset.
SSkinObjBase* LookUpSkin(const SStringW& name) {
  SApplication* app = SApplication::getSingletonPtr();
  // An empty name or a missing application gives null.
  return app && !name.IsEmpty() ? app->GetSkin(name) : nullptr;
}
}  // namespace

HRESULT SStarsRating::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // A value that is not an integer sets the gap, star count or lit count to 0.
  int n = 0;
  if (name.CompareNoCase(L"starfore") == 0) starSkin_ = LookUpSkin(value);
  else if (name.CompareNoCase(L"starchoose") == 0) litSkin_ = LookUpSkin(value);
  else if (name.CompareNoCase(L"stargap") == 0) gap_ = ParseInt(value, n) ? n : 0;
  else if (name.CompareNoCase(L"starnums") == 0) stars_ = ParseInt(value, n) ? n : 0;
  else if (name.CompareNoCase(L"starchoosenums") == 0) lit_ = ParseInt(value, n) ? n : 0;
  else return SWindow::SetAttribute(name, value, loading);
  if (!loading) Invalidate();
  return S_OK;
}

SIZE SStarsRating::MeasureContent(int widthHint, int heightHint) {
  if (!starSkin_) return SWindow::MeasureContent(widthHint, heightHint);
  // The window's padding and margins are added by the layout.
  const SIZE star = starSkin_->GetSkinSize();
  // For example, 5 stars 20 px wide with a gap of 4 measure 100 + 16 = 116 wide, and as high as
  // one star.
  return SIZE{star.cx * stars_ + (stars_ - 1) * gap_, star.cy};
}

void SStarsRating::DrawStars(SRenderTarget& rt, SSkinObjBase* skin, int count) const {
  if (!skin) return;
  const SIZE star = skin->GetSkinSize();
  const RECT client = GetClientRect();
  for (int i = 0; i < count; ++i) {
    const int left = client.left + i * (star.cx + gap_);
    // Each star is drawn with frame 0 at the skin's own size, whatever the client height.
    skin->Draw(rt, RECT{left, client.top, left + star.cx, client.top + star.cy}, 0);
  }
}

void SStarsRating::OnPaint(SRenderTarget& rt) {
  DrawStars(rt, starSkin_, stars_);
  // The lit stars cover the first lit_ unlit stars at the same positions.
  DrawStars(rt, litSkin_, lit_);
  SWindow::OnPaint(rt);
}

void SStarsRating::OnMouseMove(UINT flags, POINT pt) {
  if (!starSkin_) return;
  const int width = starSkin_->GetSkinSize().cx;
  const RECT client = GetClientRect();
  for (int i = 1; i <= stars_; ++i) {
    // A star's slot includes the gap after it: with width 20 and gap 4, x = 30 from the left fails
    // for i = 1 (30 < 24) and lights 2 (30 < 48). Past the last slot the count is unchanged.
    if (pt.x < client.left + i * (width + gap_)) {
      lit_ = i;
      Invalidate();
      return;
    }
  }
}

}  // namespace SOUI
