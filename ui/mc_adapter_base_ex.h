// The adapter of the module pages' file lists. IMcAdapterEx is the toolkit's multi-column
// adapter plus the selection operations the list view (SMCListViewEx) calls; SMcAdapterBaseEx
// keeps the selected rows for the module adapters, which keep the rows themselves, fill the
// row panels and move rows when a drag is dropped.
//
// The selection is an ordered list of row indices: the first entry anchors a band's Shift
// range, the last one a Shift-click's. An entry -1 stands for "no row" (a band that started
// outside every row, or a cleared current row).
#pragma once

#include <vector>

#include "platform/soui/controls/sadapter.h"

namespace SOUI {

using SelectionList = std::vector<int>;

class IMcAdapterEx : public IMcAdapter {
 public:
  // Adds the row at the end, or removes it when it is selected; the list repaints the row.
  virtual void ToggleSelect(int row) = 0;
  // From the last selected row to this one (a Shift-click).
  virtual void SelectRange(int row) = 0;
  virtual void ClearSelection() = 0;
  // The selection becomes this single entry (-1 allowed).
  virtual void SetSelection(int row) = 0;
  virtual bool IsSelected(int row) const = 0;
  // Where a band starts; the selection becomes this single entry.
  virtual void SetAnchorSelection(int row) = 0;
  // From the band's anchor to this row.
  virtual void ShiftSelect(int row) = 0;
  // After a Shift- or Ctrl-click and at the end of a band.
  virtual void OnSelectionDone() = 0;
  // Drops the selected rows before the target row.
  virtual void MoveSelectionTo(int target) = 0;
  // Moves the rows named by the selection to the insertion place target (an index before the
  // move; the row count means the end), rewrites the selection to their new places, and answers
  // whether the rows changed.
  virtual bool OnMoveItems(int target, SelectionList& selection) = 0;
  virtual SelectionList& GetSelection() = 0;
  // While a band has lasted more than 100 ms over a row.
  virtual void OnBandHover(int row) = 0;
};

class SMcAdapterBaseEx : public McAdapterImpl<IMcAdapterEx> {
 public:
  // The selection grows in blocks of this many entries and gives its memory back when empty.
  static constexpr size_t kSelectionBlock = 10;

  ~SMcAdapterBaseEx() override { Destroy(); }

  void ToggleSelect(int row) override;
  void SelectRange(int row) override;
  void ClearSelection() override;
  void SetSelection(int row) override;
  bool IsSelected(int row) const override;
  void SetAnchorSelection(int row) override;
  void ShiftSelect(int row) override;
  void OnSelectionDone() override {}
  void MoveSelectionTo(int target) override;
  SelectionList& GetSelection() override { return selection_; }
  void OnBandHover(int row) override {}

  int GetAnchor() const { return anchor_; }

 protected:
  // Empties the selection and gives back its memory.
  void Destroy();

 private:
  void Append(int row);
  void Reset();

  SelectionList selection_;
  int anchor_ = -1;
};

}  // namespace SOUI
