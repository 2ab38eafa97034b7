/*
 * Keeps the panels of a virtual list's rows: a list of the panels in view, in row order from
 * first_, and one list per view type of panels waiting for reuse. Rebuild moves panels between
 * these lists. SetViewTypes and ReleaseAll empty both, destroying and releasing every panel. Two
 * free helpers turn a navigation key into a target row and move a row's tooltip area into host
 * coordinates.
 */
#include "platform/soui/controls/slist_rows.h"

#include <algorithm>
#include <utility>

#include "platform/soui/srect.h"

namespace SOUI {

void SListRows::SetViewTypes(int count) {
  // Each stored row type indexes a bin, so every panel is released before the bins are resized; a
  // zero or negative count still leaves one bin.
  ReleaseAll();
  recycle_.assign(static_cast<size_t>(std::max(1, count)), {});
}

void SListRows::ReleaseAll() {
  ForEachPanel([](SItemPanel* panel) {
    panel->DestroyWindow();
    panel->Release();
  });
  visible_.clear();
  for (auto& bin : recycle_) bin.clear();
  first_ = -1;
}

int SListRows::GetRecycledCount() const {
  size_t n = 0;
  for (const auto& bin : recycle_) n += bin.size();
  return static_cast<int>(n);
}

SItemPanel* SListRows::GetPanel(int row) const {
  // Rows in view are contiguous from first_, so with first_ 10 and five panels only rows 10 to 14
  // answer; the list is walked, costing the row's distance from first_.
  if (first_ < 0 || row < first_ || row >= first_ + static_cast<int>(visible_.size())) return nullptr;
  auto it = visible_.begin();
  std::advance(it, row - first_);
  return it->panel;
}

void SListRows::ForEachPanel(const std::function<void(SItemPanel*)>& fn) const {
  for (const Row& r : visible_) fn(r.panel);
  for (const auto& bin : recycle_)
    for (SItemPanel* panel : bin) fn(panel);
}

void SListRows::Recycle(SItemPanel* panel, int type, const Fill& fill) {
  if (fill.onRecycle) fill.onRecycle(panel);
  recycle_[static_cast<size_t>(type)].push_back(panel);
}

void SListRows::Rebuild(int first, int last, int count, const Fill& fill) {
  std::vector<Row> old(visible_.begin(), visible_.end());
  visible_.clear();
  const int oldFirst = first_;
  first_ = first;
  // Rows leaving the view give their panels back first, so that a jump reuses them.
  for (size_t k = 0; k < old.size(); ++k) {
    const int row = oldFirst + static_cast<int>(k);
    // Example: old rows 10 to 14 and new view 12 to 16: the panels of rows 10 and 11 go to their
    // bins here, and rows 15 and 16 take them below.
    if (old[k].panel && (row < first || row > last)) Recycle(std::exchange(old[k].panel, nullptr), old[k].type, fill);
  }
  if (first >= 0) {
    // Placement stops at the end of the data or at the first row wants rejects; last only decides
    // which old rows leave.
    for (int i = first; i < count && fill.wants(i); ++i) {
      const DWORD state = fill.stateOf(i);
      int type = fill.typeOf(i, state);
      // An out-of-range type falls back to bin 0, so every type stored in a Row indexes recycle_.
      if (type < 0 || type >= static_cast<int>(recycle_.size())) type = 0;
      Row row{nullptr, type};
      // A row that stays in view keeps its panel when its type did not change.
      if (oldFirst >= 0 && i >= oldFirst && i < oldFirst + static_cast<int>(old.size())) {
        Row& was = old[static_cast<size_t>(i - oldFirst)];
        if (was.panel && was.type == type) std::swap(row.panel, was.panel);
      }
      if (!row.panel) {
        auto& bin = recycle_[static_cast<size_t>(type)];
        if (!bin.empty()) {
          row.panel = bin.front();
          bin.pop_front();
        } else {
          row.panel = fill.newPanel();
        }
      }
      row.panel->SetItemIndex(i);
      row.panel->ModifyState(state & fill.stateMask, fill.stateMask & ~state);
      visible_.push_back(row);
      fill.fill(i, row.panel);
    }
  }
  // Rows that stayed in view but changed type still hold their old panel here; it goes back to the
  // bin of its old type.
  for (Row& was : old)
    if (was.panel) Recycle(was.panel, was.type, fill);
}

int ListNavigationTarget(UINT vk, int current, int count, int pageRows) {
  switch (vk) {
    case VK_UP: return std::max(0, current - 1);
    case VK_DOWN: return std::min(count - 1, current + 1);
    case VK_PRIOR: return std::max(0, current - pageRows);
    // With no current row (-1), PageDown counts from row 0.
    case VK_NEXT: return std::min(count - 1, std::max(0, current) + pageRows);
    case VK_HOME: return 0;
    case VK_END: return count - 1;
    default: return -2;
  }
}

BOOL QueryRowTooltip(SItemPanel* panel, POINT pt, SStringW& text, RECT& rc) {
  SWindow* w = panel->SwndFromPoint(pt);
  if (!w || !w->QueryTooltip(pt, text, rc)) return FALSE;
  const RECT item = panel->GetItemRect();
  // Moves the tip area from panel coordinates into host coordinates by the row's top-left corner.
  rc = RectOffset(rc, item.left, item.top);
  return TRUE;
}

}  // namespace SOUI
