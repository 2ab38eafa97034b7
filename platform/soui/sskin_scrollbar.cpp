/*
 * Draws scroll-bar parts from a picture laid out as a grid of 4 part columns by 4 state rows, or,
 * with no picture, in a built-in look. PartRect picks the cell for a part and a state. Thumb and
 * rail are drawn as a nine-grid with the margins, and the arrows are simply stretched. Horizontal
 * bars reuse the vertical pictures by drawing through a matrix that swaps x and y, with the
 * destination rectangle swapped to match.
 */
#include "platform/soui/sskin_scrollbar.h"

#include <cairo.h>

#include "platform/soui/srect.h"

namespace SOUI {

HRESULT SSkinScrollbar::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"margin") == 0) return ParseRect(value, margin_) ? S_OK : E_INVALIDARG;
  // The grid is fixed, so "states" and "vertical" are accepted but ignored, reported as S_FALSE
  // without reaching SSkinImgList.
  if (name.CompareNoCase(L"states") == 0 || name.CompareNoCase(L"vertical") == 0) return S_FALSE;  // fixed grid
  return SSkinImgList::SetAttribute(name, value, loading);
}

SIZE SSkinScrollbar::GetSkinSize() const {
  if (!image_) return SIZE{0, 0};
  // A 64x128 picture gives 16x32 cells: 4 columns of parts and 4 rows of states.
  return SIZE{image_->Width() / kPartCount, image_->Height() / 4};
}

RECT SSkinScrollbar::PartRect(int part, int state) const {
  const SIZE sz = GetSkinSize();
  // States outside 0 to 3 draw the normal row.
  if (state < 0 || state > 3) state = 0;
  return RECT{part * sz.cx, state * sz.cy, (part + 1) * sz.cx, (state + 1) * sz.cy};
}

void SSkinScrollbar::DrawPart(SRenderTarget& rt, const RECT& rc, int part, int state, bool vertical, BYTE alpha) const {
  if (RectEmpty(rc)) return;
  if (!image_) {
    DrawDefaultPart(rt, rc, part, state, vertical);
    return;
  }
  const RECT src = PartRect(part, state);
  const bool stretchy = part == kThumb || part == kRail;
  // The skin's own alpha is applied here because DrawPart is called directly, not through Draw,
  // which would otherwise fold it in.
  const BYTE a = static_cast<BYTE>(alpha * alpha_ / 255);
  if (vertical) {
    if (stretchy) rt.DrawBitmap9Patch(rc, image_, src, margin_, a);
    else rt.DrawBitmap(rc, image_, src, a);
    return;
  }
  // Transpose: x and y swap, so the vertical picture fills the horizontal rectangle.
  cairo_t* cr = rt.Cr();
  cairo_save(cr);
  cairo_matrix_t m;
  // Maps user (x, y) to device (y, x). Drawing the swapped rectangle t therefore lands on rc: a
  // horizontal rc of (10, 0, 110, 16) becomes t = (0, 10, 16, 110), a vertical 16x100 area.
  // cairo_save and cairo_restore undo the transform for later drawing.
  cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
  cairo_transform(cr, &m);
  const RECT t{rc.top, rc.left, rc.bottom, rc.right};
  if (stretchy) rt.DrawBitmap9Patch(t, image_, src, margin_, a);
  else rt.DrawBitmap(t, image_, src, a);
  cairo_restore(cr);
}

void SSkinScrollbar::DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const {
  // A rectangle at least as tall as it is wide, square included, is drawn as a vertical thumb.
  DrawPart(rt, rc, kThumb, state, RectHeight(rc) >= RectWidth(rc), alpha);
}

void SSkinScrollbar::DrawDefaultPart(SRenderTarget& rt, const RECT& rc, int part, int state, bool vertical) {
  switch (part) {
    case kRail: rt.FillRect(rc, RGBA(0xF2, 0xF2, 0xF2, 0xFF)); break;
    case kThumb: {
      static const COLORREF colors[4] = {RGBA(0xC1, 0xC1, 0xC1, 0xFF), RGBA(0xA8, 0xA8, 0xA8, 0xFF),
                                         RGBA(0x78, 0x78, 0x78, 0xFF), RGBA(0xDC, 0xDC, 0xDC, 0xFF)};
      // A little narrower than the bar, with round ends.
      RECT t = rc;
      // The thumb is inset by a fifth of the bar's thickness on each side: a bar 15 wide has an
      // inset of 3, a thumb 9 wide and a radius of 4, so its ends are fully round.
      const int inset = (vertical ? RectWidth(rc) : RectHeight(rc)) / 5;
      if (vertical) t.left += inset, t.right -= inset;
      else t.top += inset, t.bottom -= inset;
      const int r = (vertical ? RectWidth(t) : RectHeight(t)) / 2;
      rt.FillRoundRect(t, POINT{r, r}, colors[state >= 0 && state < 4 ? state : 0]);
      break;
    }
    default: {
      // Arrows: a small triangle.
      static const COLORREF colors[4] = {RGBA(0x60, 0x60, 0x60, 0xFF), RGBA(0x30, 0x30, 0x30, 0xFF),
                                         RGBA(0x00, 0x00, 0x00, 0xFF), RGBA(0xB0, 0xB0, 0xB0, 0xFF)};
      // Every part other than rail and thumb reaches this case. The colour's own alpha is ignored,
      // and 1.0 is used instead.
      const COLORREF c = colors[state >= 0 && state < 4 ? state : 0];
      cairo_t* cr = rt.Cr();
      const double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
      // The triangle's half-width is a quarter of the shorter side. With dir set to -1, the up
      // arrow's tip sits at cy - s/2 and points up on a vertical bar; on a horizontal bar the same
      // part points left, and every other part points down or right.
      const double s = std::min(RectWidth(rc), RectHeight(rc)) / 4.0;
      const double dir = part == kArrowUp ? -1 : 1;
      cairo_save(cr);
      cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, 1.0);
      if (vertical) {
        cairo_move_to(cr, cx - s, cy - dir * s / 2);
        cairo_line_to(cr, cx + s, cy - dir * s / 2);
        cairo_line_to(cr, cx, cy + dir * s / 2);
      } else {
        cairo_move_to(cr, cx - dir * s / 2, cy - s);
        cairo_line_to(cr, cx - dir * s / 2, cy + s);
        cairo_line_to(cr, cx + dir * s / 2, cy);
      }
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  }
}

}  // namespace SOUI
