/*
 * Keeps the adapter's selection as an ordered vector of row indices. The vector grows in blocks of
 * kSelectionBlock and is swapped with an empty vector on every reset, which gives back its memory.
 * Range operations rebuild it one entry per row, from a start entry to the given row.
 * SetSelection, SetAnchorSelection, SelectRange and ShiftSelect notify observers, a move notifies
 * only when the rows changed, and ToggleSelect and ClearSelection do not notify.
 */
#include "ui/mc_adapter_base_ex.h"

#include <algorithm>

namespace SOUI {

void SMcAdapterBaseEx::Append(int row) {
  if (selection_.size() == selection_.capacity()) selection_.reserve(selection_.size() + kSelectionBlock);
  selection_.push_back(row);
}

void SMcAdapterBaseEx::Reset() { SelectionList().swap(selection_); }

void SMcAdapterBaseEx::Destroy() { Reset(); }

void SMcAdapterBaseEx::ToggleSelect(int row) {
  const auto it = std::find(selection_.begin(), selection_.end(), row);
  if (it == selection_.end()) {
    Append(row);
    return;
  }
  selection_.erase(it);
  if (selection_.empty()) Reset();
}

void SMcAdapterBaseEx::SelectRange(int row) {
  if (selection_.empty()) return;
  const int from = selection_.back();
  Reset();
  // The range is rebuilt walking from the old last entry to the row, so the old last entry ends up
  // first: with {3, 7}, SelectRange(4) gives {7, 6, 5, 4}.
  const int step = from > row ? -1 : 1;
  for (int i = from;; i += step) {
    Append(i);
    if (i == row) break;
  }
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ClearSelection() { Reset(); }

void SMcAdapterBaseEx::SetSelection(int row) {
  Reset();
  Append(row);
  notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row) const {
  return std::find(selection_.begin(), selection_.end(), row) != selection_.end();
}

void SMcAdapterBaseEx::SetAnchorSelection(int row) {
  anchor_ = row;
  Reset();
  Append(row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ShiftSelect(int row) {
  if (row == -1) return;
  if (!selection_.empty() && selection_.front() == -1) {
    // The band started outside every row: the last row stands in for the anchor.
    const int last = getCount() - 1;
    if (row >= last) {
      selection_.front() = row;
      notifyDataSetInvalidated();
      return;
    }
    selection_.front() = last;
  }
  int start = anchor_;
  if (start == -1) start = selection_.empty() ? row : selection_.front();
  Reset();
  const int step = start > row ? -1 : 1;
  for (int i = start;; i += step) {
    Append(i);
    if (i == row) break;
  }
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::MoveSelectionTo(int target) {
  if (target == -1 || IsSelected(target)) return;
  if (OnMoveItems(target, selection_)) notifyDataSetInvalidated();
}

}  // namespace SOUI
