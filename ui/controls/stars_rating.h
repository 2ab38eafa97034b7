// "starsrating": a row of stars, as many of them lit as the pointer points at.
//   <starsrating starfore="gs_star1" starchoose="gs_star2" stargap="4" starnums="5"
//                starchoosenums="1"/>
// "starfore" is the skin of a star that is not lit, "starchoose" of a lit one; star i sits at
// (left + i * (width + gap), top) of the client area with the skin's size. Moving the pointer
// lights the stars up to the one under it; leaving the control keeps the count.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

class SStarsRating : public SWindow {
  SOUI_CLASS_NAME(SStarsRating, SWindow, L"starsrating", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  SIZE MeasureContent(int widthHint, int heightHint) override;

  int GetStarCount() const { return stars_; }
  int GetLitCount() const { return lit_; }
  int GetGap() const { return gap_; }
  SSkinObjBase* GetStarSkin() const { return starSkin_; }
  SSkinObjBase* GetLitSkin() const { return litSkin_; }

 protected:
  void OnPaint(SRenderTarget& rt) override;
  void OnMouseMove(UINT flags, POINT pt) override;

 private:
  void DrawStars(SRenderTarget& rt, SSkinObjBase* skin, int count) const;

  SAutoRefPtr<SSkinObjBase> starSkin_;
  SAutoRefPtr<SSkinObjBase> litSkin_;
  int gap_ = 0;
  int stars_ = 1;
  int lit_ = 1;
};

}  // namespace SOUI
