// Row locators of the list views: where each row starts and how high it is. Rows follow one
// another with a gap of "dividerSize" between them.
//   - SListViewItemLocatorFix: every row has the template's "itemHeight".
//   - SListViewItemLocatorFlex: each row has its own height, measured when it is first shown;
//     rows not measured yet count with "defHeight" (default 30dp). Positions and the row at a
//     position are found in logarithmic time, so long lists scroll at the cost of their
//     visible rows.
// Heights are given as layout sizes and follow the list's scale.
#pragma once

#include <vector>

#include "platform/soui/controls/sadapter.h"
#include "platform/soui/slayout_size.h"

namespace SOUI {

class IListViewItemLocator : public SObject {
 public:
  virtual void SetAdapter(ILvAdapter* adapter) = 0;
  // The adapter's row count or rows changed.
  virtual void OnDataSetChanged() = 0;
  virtual bool IsFixHeight() const = 0;
  virtual int GetItemHeight(int item) const = 0;
  // A measured height (flexible locators only).
  virtual void SetItemHeight(int item, int height) = 0;
  // All rows with the gaps between them.
  virtual int GetTotalHeight() = 0;
  // The top of a row.
  virtual int Item2Position(int item) = 0;
  // The row at a position (a gap belongs to the row above it); -1 outside every row.
  virtual int Position2Item(int position) = 0;
  virtual int GetScrollLineSize() const = 0;
  virtual int GetDividerSize() const = 0;
  virtual void SetScale(int scale) = 0;
  virtual int GetScale() const = 0;
};

class SListViewItemLocatorFix : public IListViewItemLocator {
 public:
  SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize);
  void SetAdapter(ILvAdapter* adapter) override { adapter_ = adapter; }
  void OnDataSetChanged() override {}
  bool IsFixHeight() const override { return true; }
  int GetItemHeight(int item) const override { return height_.ToPixels(scale_); }
  void SetItemHeight(int item, int height) override {}
  int GetTotalHeight() override;
  int Item2Position(int item) override;
  int Position2Item(int position) override;
  int GetScrollLineSize() const override { return GetItemHeight(0); }
  int GetDividerSize() const override { return divider_.ToPixels(scale_); }
  void SetScale(int scale) override { scale_ = scale; }
  int GetScale() const override { return scale_; }

 private:
  SAutoRefPtr<ILvAdapter> adapter_;
  SLayoutSize height_, divider_;
  int scale_ = 100;
};

class SListViewItemLocatorFlex : public IListViewItemLocator {
 public:
  SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize);
  void SetAdapter(ILvAdapter* adapter) override;
  // Every row goes back to the default height.
  void OnDataSetChanged() override;
  bool IsFixHeight() const override { return false; }
  int GetItemHeight(int item) const override;
  void SetItemHeight(int item, int height) override;
  int GetTotalHeight() override;
  int Item2Position(int item) override;
  int Position2Item(int position) override;
  int GetScrollLineSize() const override { return DefHeight(); }
  int GetDividerSize() const override { return divider_.ToPixels(scale_); }
  // Measured heights belong to a scale: a new scale measures again.
  void SetScale(int scale) override;
  int GetScale() const override { return scale_; }

 private:
  int DefHeight() const { return defHeight_.ToPixels(scale_); }
  void Rebuild();
  // Fenwick tree over (row height + divider): prefix sums and searches in O(log n).
  long long Prefix(int count) const;
  void Add(int item, long long delta);

  SAutoRefPtr<ILvAdapter> adapter_;
  SLayoutSize defHeight_, divider_;
  int scale_ = 100;
  std::vector<int> heights_;      // measured height per row, -1 when not measured
  std::vector<long long> tree_;   // 1-based Fenwick tree
};

}  // namespace SOUI
