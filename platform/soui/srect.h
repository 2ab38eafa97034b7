// Small rectangle and point helpers shared by the controls (rectangles are half-open: right
// and bottom are outside).
#pragma once

#include <algorithm>

#include "platform/win32/types.h"

namespace SOUI {

inline int RectWidth(const RECT& rc) { return rc.right - rc.left; }
inline int RectHeight(const RECT& rc) { return rc.bottom - rc.top; }
inline bool RectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }
inline bool RectHas(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
// The common part, empty (at the first rectangle's corner) when there is none.
inline RECT RectAnd(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
inline RECT RectOffset(const RECT& rc, int dx, int dy) {
  return RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
}
inline bool RectSame(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace SOUI
