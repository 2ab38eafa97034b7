/*
 * Turns a child's layout attributes into an SLayoutParam and places a parent's children, either
 * each by its own "pos" or one after another along a vertical or horizontal axis. MeasureChildren
 * reports how much room the children need; it calls PlaceByPos or MeasureLinear with sizes that
 * may be unknown. LayoutChildren calls the same helpers with the real content area and moves each
 * child. In a linear layout, MeasureLinear first sizes the fixed and content-sized children;
 * LayoutChildren then splits the leftover room along the axis among the weighted children and
 * advances a cursor from child to child.
 */
#include "platform/soui/slayout.h"

#include <algorithm>

#include "platform/soui/sattr.h"
#include "platform/soui/swindow.h"

namespace SOUI {

// Trims and lowercases the text first, so " Center " is accepted. "left" and "top" share one value
// because gravity applies to either axis. For an unknown word, out is left untouched and false is
// returned.
bool ParseGravity(const SStringW& text, int& out) {
  SStringW v(text);
  v.Trim().MakeLower();
  if (v == L"left" || v == L"top") out = kGravityStart;
  else if (v == L"center" || v == L"middle" || v == L"vcenter" || v == L"hcenter") out = kGravityCenter;
  else if (v == L"right" || v == L"bottom") out = kGravityEnd;
  else return false;
  return true;
}

// Names are compared on a lowercased copy, so "minWidth" matches "minwidth". SLayoutSize::Parse
// writes only on success, so a rejected value leaves the field as it was.
HRESULT SLayoutParam::SetAttribute(const SStringW& attr, const SStringW& value) {
  const SStringW name = SStringW(attr).MakeLower();
  auto size = [&](SLayoutSize& out) { return out.Parse(value) ? S_OK : E_INVALIDARG; };
  if (name == L"pos") {
    // A blank "pos" empties the list, and the child is then placed at the area's origin.
    if (SStringW(value).Trim().IsEmpty()) {
      pos.clear();
      return S_OK;
    }
    return ParsePos(value, pos) ? S_OK : E_INVALIDARG;
  }
  // Both items are parsed before either field is written, so "10,abc" changes neither. "100,-1"
  // gives a width of 100 px and a wrapped height.
  if (name == L"size" || name == L"minsize") {
    const auto parts = SplitList(value);
    SLayoutSize w, h;
    if (parts.size() != 2 || !w.Parse(parts[0]) || !h.Parse(parts[1])) return E_INVALIDARG;
    (name == L"size" ? width : minWidth) = w;
    (name == L"size" ? height : minHeight) = h;
    return S_OK;
  }
  if (name == L"width") return size(width);
  if (name == L"height") return size(height);
  if (name == L"minwidth") return size(minWidth);
  if (name == L"minheight") return size(minHeight);
  if (name == L"offset") return ParseFloatPair(value, offsetX, offsetY) ? S_OK : E_INVALIDARG;
  if (name == L"weight") return ParseFloat(value, weight) ? S_OK : E_INVALIDARG;
  if (name == L"layout_gravity") return ParseGravity(value, layoutGravity) ? S_OK : E_INVALIDARG;
  // One item sets all four sides. Two items are horizontal then vertical, since i % 2 takes
  // parts[0] for left and right and parts[1] for top and bottom: "4,8" gives {4,8,4,8}. Four items
  // are l,t,r,b. All four are parsed before the copy, so one bad item leaves extend unchanged.
  if (name == L"extend") {
    const auto parts = SplitList(value);
    SLayoutSize e[4];
    if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return E_INVALIDARG;
    for (size_t i = 0; i < 4; ++i) {
      const size_t src = parts.size() == 1 ? 0 : parts.size() == 2 ? i % 2 : i;
      if (!e[i].ParseLength(parts[src])) return E_INVALIDARG;
    }
    std::copy(e, e + 4, extend);
    return S_OK;
  }
  static const wchar_t* sides[] = {L"extend_left", L"extend_top", L"extend_right", L"extend_bottom"};
  for (int i = 0; i < 4; ++i)
    if (name == sides[i]) return extend[i].ParseLength(value) ? S_OK : E_INVALIDARG;
  // E_FAIL means "not a layout attribute", which is different from E_INVALIDARG for a known name
  // with a bad value.
  return E_FAIL;
}

namespace layout {

namespace {

int W(const RECT& rc) { return rc.right - rc.left; }
int H(const RECT& rc) { return rc.bottom - rc.top; }

// One coordinate of a "pos" along an axis. Returns false when it cannot be known without the
// parent's size (only while measuring).
bool Resolve(const SPosItem& item, int start, int size, bool sizeKnown, int prevStart, int prevEnd, int scale,
             int& out) {
  // The distance is scaled, but kPercent reads the raw fSize as a percentage. With start 0 and
  // size 200, "|-10" gives 90, "%25" gives 50 and "-10" gives 190. For the last three, out is
  // still written while measuring, and the return value says whether it can be trusted.
  const int v = item.offset.ToPixels(scale);
  switch (item.ref) {
    case SPosItem::kStart: out = start + v; return true;
    case SPosItem::kPrevEnd: out = prevEnd + v; return true;
    case SPosItem::kPrevStart: out = prevStart + v; return true;
    case SPosItem::kEnd: out = start + size - v; return sizeKnown;
    case SPosItem::kCenter: out = start + size / 2 + v; return sizeKnown;
    case SPosItem::kPercent: out = start + static_cast<int>(size * item.offset.fSize / 100.f); return sizeKnown;
    case SPosItem::kSize: return false;
  }
  return false;
}

// Places a child of an absolute ("pos") layout in the area. prev is the previous sibling's
// rectangle. With sizeKnown false the area's size is unknown (measuring); the result then
// holds what can be known and *exact tells whether the position could be resolved.
RECT PlaceByPos(SWindow* child, const RECT& area, bool sizeKnown, const RECT& prev, bool* exact) {
  // The first two pos items give left and top. A missing item keeps the area's origin. extent
  // holds -1 until a width or height is known.
  const SLayoutParam& lp = child->GetLayoutParam();
  const int scale = child->GetScale();
  const auto& pos = lp.pos;
  bool known = true;
  int coords[4] = {area.left, area.top, 0, 0};
  const int starts[2] = {area.left, area.top}, sizes[2] = {W(area), H(area)};
  const int prevStarts[2] = {prev.left, prev.top}, prevEnds[2] = {prev.right, prev.bottom};
  for (size_t i = 0; i < std::min<size_t>(pos.size(), 2); ++i)
    known &= Resolve(pos[i], starts[i], sizes[i], sizeKnown, prevStarts[i], prevEnds[i], scale, coords[i]);

  int extent[2] = {-1, -1};  // width and height, once known
  if (pos.size() == 4) {
    for (int i = 0; i < 2; ++i) {
      const SPosItem& far = pos[static_cast<size_t>(i + 2)];
      int end = 0;
      // "@40" gives the length directly. Otherwise the length is the far coordinate minus the near
      // one, floored at 0. In an area 0..300, "10,10,-10,@40" gives a width of 280 and a height of
      // 40.
      if (far.ref == SPosItem::kSize) extent[i] = far.offset.ToPixels(scale);
      else if (Resolve(far, starts[i], sizes[i], sizeKnown, prevStarts[i], prevEnds[i], scale, end))
        extent[i] = std::max(0, end - coords[i]);
      else known = false;
    }
  }
  const SLayoutSize* lens[2] = {&lp.width, &lp.height};
  for (int i = 0; i < 2; ++i) {
    if (extent[i] >= 0) continue;
    // A fill size reaches from the child's own start to the area's far edge, but only when that
    // edge is known. While measuring, -2 falls through to the content size.
    if (lens[i]->IsMatchParent() && sizeKnown) extent[i] = std::max(0, starts[i] + sizes[i] - coords[i]);
    else if (!lens[i]->IsSpecial()) extent[i] = lens[i]->ToPixels(scale);
  }
  if (extent[0] < 0 || extent[1] < 0) {
    // Sized to the content: text wraps within the room left to the right of the child.
    const int hintW = extent[0] >= 0 ? extent[0] : (sizeKnown ? std::max(0, area.right - coords[0]) : -1);
    const SIZE want = child->GetDesiredSize(hintW, extent[1]);
    if (extent[0] < 0) extent[0] = want.cx;
    if (extent[1] < 0) extent[1] = want.cy;
  }
  RECT rc{coords[0], coords[1], coords[0] + extent[0], coords[1] + extent[1]};
  // The offset is a fraction of the child's own size and truncates toward zero. For example, -0.5
  // with a width of 80 moves the child 40 left, so it is centred on its pos point.
  const int dx = static_cast<int>(lp.offsetX * extent[0]), dy = static_cast<int>(lp.offsetY * extent[1]);
  rc.left += dx, rc.right += dx, rc.top += dy, rc.bottom += dy;
  if (exact) *exact = known;
  return rc;
}

// Sizes along and across the direction of a linear layout, in one orientation-free form.
struct Axis {
  // Lets one code path serve both vbox and hbox: "main" is the direction children follow, "cross"
  // the other.
  bool vertical;
  int Main(const RECT& rc) const { return vertical ? H(rc) : W(rc); }
  int Cross(const RECT& rc) const { return vertical ? W(rc) : H(rc); }
  int MainStart(const RECT& rc) const { return vertical ? rc.top : rc.left; }
  int CrossStart(const RECT& rc) const { return vertical ? rc.left : rc.top; }
  const SLayoutSize& MainLen(const SLayoutParam& lp) const { return vertical ? lp.height : lp.width; }
  const SLayoutSize& CrossLen(const SLayoutParam& lp) const { return vertical ? lp.width : lp.height; }
  // Margins before and after along each axis (from "extend": l, t, r, b).
  int MainBefore(const int e[4]) const { return vertical ? e[1] : e[0]; }
  int MainAfter(const int e[4]) const { return vertical ? e[3] : e[2]; }
  int CrossBefore(const int e[4]) const { return vertical ? e[0] : e[1]; }
  int CrossAfter(const int e[4]) const { return vertical ? e[2] : e[3]; }
  LONG SizeMain(SIZE s) const { return vertical ? s.cy : s.cx; }
  LONG SizeCross(SIZE s) const { return vertical ? s.cx : s.cy; }
  RECT Make(int mainStart, int mainLen, int crossStart, int crossLen) const {
    return vertical ? RECT{crossStart, mainStart, crossStart + crossLen, mainStart + mainLen}
                    : RECT{mainStart, crossStart, mainStart + mainLen, crossStart + crossLen};
  }
};

struct LinearItem {
  SWindow* wnd;
  // Margins in pixels at the child's scale, in l,t,r,b order.
  int extend[4];
  int main = 0;  // size along the direction (flexible items: filled in last)
  int cross = 0;
  float weight = 0;  // > 0: shares the room left
};

// Sizes every child that takes space; flexible children get main = 0 and their weight.
std::vector<LinearItem> MeasureLinear(SWindow* parent, const Axis& ax, int availCross, bool measuring) {
  // Holds every child, including those that take no space; callers skip those.
  std::vector<LinearItem> items;
  for (int i = 0; i < parent->GetChildrenCount(); ++i) {
    SWindow* c = parent->GetChild(i);
    LinearItem it{c, {}, 0, 0, 0};
    const SLayoutParam& lp = c->GetLayoutParam();
    const int scale = c->GetScale();
    for (int k = 0; k < 4; ++k) it.extend[k] = lp.extend[k].ToPixels(scale);
    // -1 when the cross room is unlimited; otherwise the room left after the margins, floored at
    // 0.
    const int crossRoom = availCross < 0 ? -1 : std::max(0, availCross - ax.CrossBefore(it.extend) - ax.CrossAfter(it.extend));
    const SLayoutSize& mainLen = ax.MainLen(lp);
    const SLayoutSize& crossLen = ax.CrossLen(lp);
    // A fill cross size takes crossRoom only when that room is known; otherwise -1 marks the child
    // to be sized by its content.
    if (!crossLen.IsSpecial()) it.cross = crossLen.ToPixels(scale);
    else if (crossLen.IsMatchParent() && crossRoom >= 0) it.cross = crossRoom;
    else it.cross = -1;
    // Only while laying out is a child flexible. While measuring, a weighted or fill child is
    // measured like any other. A fill child without a weight counts as weight 1.
    const bool flexible = !measuring && (lp.weight > 0 || mainLen.IsMatchParent());
    if (flexible) it.weight = lp.weight > 0 ? lp.weight : 1.f;
    else if (!mainLen.IsSpecial()) it.main = mainLen.ToPixels(scale);
    else it.main = -1;
    if (it.cross < 0 || it.main < 0) {
      const int hintCross = it.cross >= 0 ? it.cross : crossRoom;
      // A child of fixed length along the direction is measured at that length (its text wraps there).
      const int hintMain = it.main > 0 ? it.main : -1;
      // GetDesiredSize takes width then height, so the hints swap with the orientation. A flexible
      // child keeps main 0 here even when it is measured for its cross size.
      const SIZE want = ax.vertical ? c->GetDesiredSize(hintCross, hintMain) : c->GetDesiredSize(hintMain, hintCross);
      if (it.cross < 0) it.cross = ax.SizeCross(want);
      if (it.main < 0) it.main = ax.SizeMain(want);
    }
    items.push_back(it);
  }
  return items;
}

bool TakesSpace(SWindow* c) { return c->TakesLayoutSpace(); }

}  // namespace

SIZE MeasureChildren(SWindow* parent, int availWidth, int availHeight) {
  if (parent->GetLayoutKind() == LayoutKind::Soui) {
    SIZE sz{0, 0};
    RECT prev{0, 0, 0, 0};
    const bool known = availWidth >= 0 && availHeight >= 0;
    // The area starts at 0, so right and bottom edges read as distances from the content origin.
    // An unknown size becomes 0, and each child's exact flag marks positions that depended on it.
    const RECT area{0, 0, std::max(0, availWidth), std::max(0, availHeight)};
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
      SWindow* c = parent->GetChild(i);
      bool exact = true;
      const RECT rc = PlaceByPos(c, area, known, prev, &exact);
      // prev is updated even for children skipped below, so a "[" item refers to the previous
      // sibling in child order.
      prev = rc;
      if (!c->IsVisible(FALSE)) continue;
      // A child placed from the far edge or the centre needs at least its own size.
      sz.cx = std::max<LONG>(sz.cx, exact ? rc.right : W(rc));
      sz.cy = std::max<LONG>(sz.cy, exact ? rc.bottom : H(rc));
    }
    return sz;
  }
  const Axis ax{parent->GetLayoutKind() == LayoutKind::Vertical};
  const int availCross = ax.vertical ? availWidth : availHeight;
  const auto items = MeasureLinear(parent, ax, availCross, true);
  LONG mainSum = 0, crossMax = 0;
  for (const auto& it : items) {
    if (!TakesSpace(it.wnd)) continue;
    // Adds each spaced child's main size plus its margins; the interval is added once between each
    // pair. Children of 20, 30 and 10 with interval 5 need 70.
    mainSum += it.main + ax.MainBefore(it.extend) + ax.MainAfter(it.extend);
    crossMax = std::max<LONG>(crossMax, it.cross + ax.CrossBefore(it.extend) + ax.CrossAfter(it.extend));
  }
  int spaced = 0;
  for (const auto& it : items) spaced += TakesSpace(it.wnd) ? 1 : 0;
  if (spaced > 1) mainSum += parent->GetInterval() * (spaced - 1);
  return ax.vertical ? SIZE{crossMax, mainSum} : SIZE{mainSum, crossMax};
}

void LayoutChildren(SWindow* parent, const RECT& area) {
  if (parent->GetLayoutKind() == LayoutKind::Soui) {
    // prev starts as an empty rectangle at the area's origin, so "[" on the first child measures
    // from the area's start.
    RECT prev{area.left, area.top, area.left, area.top};
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
      SWindow* c = parent->GetChild(i);
      const RECT rc = PlaceByPos(c, area, true, prev, nullptr);
      c->Move(rc);
      prev = rc;
    }
    return;
  }
  const Axis ax{parent->GetLayoutKind() == LayoutKind::Vertical};
  auto items = MeasureLinear(parent, ax, ax.Cross(area), false);
  // The room left after the fixed children, margins and intervals goes to the flexible ones.
  int used = 0, spaced = 0;
  float weights = 0;
  for (const auto& it : items) {
    if (!TakesSpace(it.wnd)) continue;
    ++spaced;
    used += it.main + ax.MainBefore(it.extend) + ax.MainAfter(it.extend);
    weights += it.weight;
  }
  const int interval = parent->GetInterval();
  if (spaced > 1) used += interval * (spaced - 1);
  // Floored at 0: when the fixed children overflow, the flexible ones get nothing.
  int room = std::max(0, ax.Main(area) - used);
  for (auto& it : items) {
    if (it.weight <= 0 || !TakesSpace(it.wnd)) continue;
    // Each child takes its fraction of what remains and then drops out of both totals, so the last
    // one absorbs the truncation. Room 100 with weights 1,1,1 gives 33, 33 and 34.
    const int share = static_cast<int>(room * (it.weight / weights));
    it.main = share;
    room -= share;
    weights -= it.weight;
  }
  int cursor = ax.MainStart(area);
  for (auto& it : items) {
    const int crossRoom = ax.Cross(area) - ax.CrossBefore(it.extend) - ax.CrossAfter(it.extend);
    int g = it.wnd->GetLayoutParam().layoutGravity;
    // The child's own gravity wins; undefined falls back to the parent's. Start leaves the child
    // right after its leading margin.
    if (g == kGravityUndefined) g = parent->GetGravity();
    int crossStart = ax.CrossStart(area) + ax.CrossBefore(it.extend);
    // For example, a cross room of 100 and a cross size of 40 give an offset of 30 when centred.
    if (g == kGravityCenter) crossStart += (crossRoom - it.cross) / 2;
    else if (g == kGravityEnd) crossStart += crossRoom - it.cross;
    if (!TakesSpace(it.wnd)) {
      // A child that takes no space gets a zero-sized rectangle at the cursor, and the cursor does
      // not move.
      it.wnd->Move(ax.Make(cursor, 0, crossStart, 0));
      continue;
    }
    cursor += ax.MainBefore(it.extend);
    it.wnd->Move(ax.Make(cursor, it.main, crossStart, it.cross));
    cursor += it.main + ax.MainAfter(it.extend) + interval;
  }
}

}  // namespace layout

}  // namespace SOUI
