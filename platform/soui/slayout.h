// Layout: where a window sits inside its parent. Each window carries its own layout
// parameters; the parent's "layout" attribute chooses how its children are placed:
//   - "" (the default): every child places itself by its "pos" (absolute and relative
//     coordinates, see SPosItem) and its size;
//   - "vbox" / "hbox": children follow one another vertically / horizontally, with "interval"
//     between them; a child with a "weight" (or a -2 size along the direction) shares what is
//     left; across the direction each child is aligned by its "layout_gravity" or the
//     parent's "gravity" (left/top, center, right/bottom) unless it fills the parent.
#pragma once

#include <vector>

#include "platform/soui/slayout_size.h"
#include "platform/win32/types.h"

namespace SOUI {

class SWindow;

enum class LayoutKind { Soui, Vertical, Horizontal };

enum Gravity { kGravityUndefined = -1, kGravityStart = 0, kGravityCenter = 1, kGravityEnd = 2 };

// Parses "left"/"top", "center"/"middle", "right"/"bottom" (also "vcenter", "hcenter").
bool ParseGravity(const SStringW& text, int& out);

struct SLayoutParam {
  std::vector<SPosItem> pos;  // empty: "0,0" with the size
  SLayoutSize width;          // -1 wrap (the default), -2 fill, else a length
  SLayoutSize height;
  float offsetX = 0.f;  // "offset": moves the placed rectangle by a fraction of its own size
  float offsetY = 0.f;
  SLayoutSize extend[4] = {SLayoutSize(0.f), SLayoutSize(0.f), SLayoutSize(0.f), SLayoutSize(0.f)};  // l,t,r,b
  float weight = 0.f;
  int layoutGravity = kGravityUndefined;
  SLayoutSize minWidth{0.f};
  SLayoutSize minHeight{0.f};

  // Handles the layout attributes of a child: "pos", "size", "width", "height", "offset",
  // "extend", "extend_left"/"_top"/"_right"/"_bottom", "weight", "layout_gravity", "minsize",
  // "minWidth", "minHeight". Returns E_FAIL for any other name.
  HRESULT SetAttribute(const SStringW& name, const SStringW& value);
};

namespace layout {

// The size the children need inside the parent's content area (without its padding), given
// the width and height available (-1: unlimited).
SIZE MeasureChildren(SWindow* parent, int availWidth, int availHeight);
// Places every child inside the content area.
void LayoutChildren(SWindow* parent, const RECT& area);

}  // namespace layout

}  // namespace SOUI
