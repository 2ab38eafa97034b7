// "scrollbar": the skin of panel scroll bars. Its picture ("src") is a grid: the columns are the
// parts of a vertical bar (line-up arrow, line-down arrow, thumb, rail), the rows their states
// (normal, hover, pushed, disabled). "margin" (l,t,r,b) keeps the ends of thumb and rail
// unstretched. A horizontal bar draws the same pictures turned a quarter (rows become columns).
#pragma once

#include "platform/soui/sskin.h"

namespace SOUI {

class SSkinScrollbar : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinScrollbar, SSkinImgList, L"scrollbar", Skin)
 public:
  enum Part { kArrowUp = 0, kArrowDown = 1, kThumb = 2, kRail = 3, kPartCount = 4 };

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  // The size of one part's picture as a vertical bar shows it (width across, height along).
  SIZE GetSkinSize() const override;
  int GetStates() const override { return 4; }
  // Draws a part in a state (0 normal, 1 hover, 2 pushed, 3 disabled) into rc.
  void DrawPart(SRenderTarget& rt, const RECT& rc, int part, int state, bool vertical, BYTE alpha = 255) const;
  bool HasImage() const { return image_ != nullptr; }

  // The toolkit's own look, for panels without a scroll-bar skin: a light rail and a rounded
  // grey thumb that darkens under the pointer; no arrows.
  static void DrawDefaultPart(SRenderTarget& rt, const RECT& rc, int part, int state, bool vertical);

 protected:
  // As a plain skin it draws the thumb.
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override;

 private:
  RECT PartRect(int part, int state) const;
  RECT margin_{};
};

}  // namespace SOUI
