// What the file lists of the PDF compression, PDF to image, image to PDF and video pages share:
// the rows in list order, the page windows that show whether the list is empty, the row count
// and column names, moving the selected rows to where they were dropped, and the header text.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/soui/sstring.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_adapter_base_ex.h"

// Moves the rows named by the selection to the insertion place target (a place before the move;
// the row count means the end) in the ascending order of their old places, and rewrites the
// selection's entries, in its own order, to their new places. Every selected index must name a
// row. Nothing happens without rows.
template <class T>
void MoveSelectedRows(std::vector<T>& rows, int target, SOUI::SelectionList& selection) {
  if (rows.empty()) return;
  std::vector<int> sorted(selection.begin(), selection.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<T> moved;
  int below = 0;
  for (size_t j = 0; j < sorted.size(); ++j) {
    const int at = sorted[j] - static_cast<int>(j);  // the earlier removals shifted it
    moved.push_back(rows[static_cast<size_t>(at)]);
    rows.erase(rows.begin() + at);
    if (sorted[j] < target) ++below;
  }
  const int place = std::min(target - below, static_cast<int>(rows.size()));
  rows.insert(rows.begin() + std::max(place, 0), moved.begin(), moved.end());
  for (size_t k = 0; k < selection.size(); ++k) selection[k] = std::max(place, 0) + static_cast<int>(k);
}

namespace SOUI {

// Sets the empty-list look: no clear button and list, the drop prompt shown, the settings
// column disabled (each repainted at once).
void ShowEmptyListLook(SWindow* clearButton, SWindow* listContainer, SWindow* dropPrompt, SWindow* settingsPanel);
// Column 0 of the header: the translated "   文件名称（%d）" with the row count, or the translated
// "   文件名称" without rows.
void SetFileCountHeader(SCtrlHeaderCtrl* header, int rows);

template <class Row>
class CModuleListAdapter : public SMcAdapterBaseEx {
 public:
  int getCount() override { return static_cast<int>(rows.size()); }
  // "col1" ... for the column windows of the row templates.
  SStringW GetColumnName(int column) const override {
    SStringW name;
    name.Format(L"col%d", column + 1);
    return name;
  }
  bool OnMoveItems(int target, SelectionList& selection) override {
    MoveSelectedRows(rows, target, selection);
    return true;
  }
  void UpdateEmptyState() { ShowEmptyListLook(clearButton, listContainer, dropPrompt, settingsPanel); }
  // The file-name column's title with the row count (a page whose header differs overrides it).
  virtual void UpdateHeaderText() { SetFileCountHeader(header, getCount()); }

  std::vector<Row*> rows;
  SWindow* settingsPanel = nullptr;  // the page's right-hand settings column
  SWindow* dropPrompt = nullptr;     // "btnDropfile"
  SWindow* clearButton = nullptr;    // "btnEmpty"
  SCtrlHeaderCtrl* header = nullptr;
  SWindow* listContainer = nullptr;  // "divFileList"
};

}  // namespace SOUI
