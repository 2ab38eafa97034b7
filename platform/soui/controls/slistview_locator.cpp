/*
 * Computes row positions for both locators. The fixed locator derives everything from one row
 * height plus the divider. The flexible one keeps a height per row and a Fenwick tree of (height +
 * divider), so a row's top is a prefix sum and the row at a position is a descent over the tree,
 * both O(log n). Rebuild runs on a new adapter, a data change or a new scale, and resets every row
 * to the default height.
 */
#include "platform/soui/controls/slistview_locator.h"

#include <algorithm>

namespace SOUI {

// ---- Fixed height

SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize)
    : height_(itemHeight), divider_(dividerSize) {}

int SListViewItemLocatorFix::GetTotalHeight() {
  const int n = adapter_ ? adapter_->getCount() : 0;
  if (n <= 0) return 0;
  // There are n rows and n-1 gaps. Example: 5 rows of 30 with a divider of 1 give 154.
  return n * GetItemHeight(0) + (n - 1) * GetDividerSize();
}

int SListViewItemLocatorFix::Item2Position(int item) { return item * (GetItemHeight(0) + GetDividerSize()); }

int SListViewItemLocatorFix::Position2Item(int position) {
  if (position < 0 || position >= GetTotalHeight()) return -1;
  const int step = GetItemHeight(0) + GetDividerSize();
  // Example: with a step of 31, position 30 (the gap) gives row 0 and position 61 gives row 1.
  return step > 0 ? position / step : -1;
}

// ---- Flexible height

SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize)
    : defHeight_(defHeight), divider_(dividerSize) {}

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter) {
  adapter_ = adapter;
  Rebuild();
}

void SListViewItemLocatorFlex::OnDataSetChanged() { Rebuild(); }

void SListViewItemLocatorFlex::SetScale(int scale) {
  if (scale == scale_) return;
  scale_ = scale;
  Rebuild();
}

void SListViewItemLocatorFlex::Rebuild() {
  const int n = adapter_ ? std::max(0, adapter_->getCount()) : 0;
  heights_.assign(static_cast<size_t>(n), -1);
  tree_.assign(static_cast<size_t>(n) + 1, 0);
  // Linear build: every row starts with the default height.
  const long long step = DefHeight() + GetDividerSize();
  for (int i = 1; i <= n; ++i) {
    tree_[static_cast<size_t>(i)] += step;
    // Each node adds its total into its parent i + (i & -i), which builds the tree in O(n).
    // Example: with default 30 and divider 1, tree_[2] becomes 62.
    const int parent = i + (i & -i);
    if (parent <= n) tree_[static_cast<size_t>(parent)] += tree_[static_cast<size_t>(i)];
  }
}

long long SListViewItemLocatorFlex::Prefix(int count) const {
  long long sum = 0;
  // Prefix(k) sums rows 0..k-1, which is the top of row k. The count is clamped to the row count.
  for (int i = std::min<int>(count, static_cast<int>(heights_.size())); i > 0; i -= i & -i) sum += tree_[static_cast<size_t>(i)];
  return sum;
}

void SListViewItemLocatorFlex::Add(int item, long long delta) {
  const int n = static_cast<int>(heights_.size());
  for (int i = item + 1; i <= n; i += i & -i) tree_[static_cast<size_t>(i)] += delta;
}

int SListViewItemLocatorFlex::GetItemHeight(int item) const {
  if (item < 0 || item >= static_cast<int>(heights_.size())) return DefHeight();
  const int h = heights_[static_cast<size_t>(item)];
  return h >= 0 ? h : DefHeight();
}

// Only valid rows and non-negative heights are stored. Example: a row measured at 45 instead of
// the default 30 adds 15, and every later row's top moves down by 15.
void SListViewItemLocatorFlex::SetItemHeight(int item, int height) {
  if (item < 0 || item >= static_cast<int>(heights_.size()) || height < 0) return;
  const int old = GetItemHeight(item);
  heights_[static_cast<size_t>(item)] = height;
  if (height != old) Add(item, height - old);
}

int SListViewItemLocatorFlex::GetTotalHeight() {
  const int n = static_cast<int>(heights_.size());
  if (n == 0) return 0;
  // The last row has no gap under it, so one divider is taken off.
  return static_cast<int>(Prefix(n) - GetDividerSize());
}

int SListViewItemLocatorFlex::Item2Position(int item) { return static_cast<int>(Prefix(item)); }

int SListViewItemLocatorFlex::Position2Item(int position) {
  const int n = static_cast<int>(heights_.size());
  if (position < 0 || position >= GetTotalHeight()) return -1;
  // The largest count of rows whose total stays at or below the position is the row there.
  int at = 0;
  long long rest = position;
  int bit = 1;
  while (bit * 2 <= n) bit *= 2;
  for (; bit > 0; bit /= 2) {
    const int next = at + bit;
    if (next <= n && tree_[static_cast<size_t>(next)] <= rest) {
      at = next;
      rest -= tree_[static_cast<size_t>(next)];
    }
  }
  return std::min(at, n - 1);
}

}  // namespace SOUI
