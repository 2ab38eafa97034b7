// The row panels of a virtual list (SListView, and the program's multi-column list): the panels
// of the rows in view, in row order from the first one, and per view type the panels waiting to
// be filled again. A rebuild keeps the panel of a row that stays in view with the same type,
// hands the panels of rows that left the view back to their type's recycle list first, and takes
// new rows' panels from there, so that a list of any length costs what its visible rows cost.
//
// Also the parts of a list's input that only depend on its rows: which row a navigation key
// goes to, and the tip of the window under the pointer inside a row.
#pragma once

#include <functional>
#include <list>
#include <vector>

#include "platform/soui/controls/sitem_panel.h"

namespace SOUI {

class SListRows {
 public:
  struct Row {
    SItemPanel* panel;  // one reference held here
    int type;
  };
  // What a rebuild asks of its list.
  struct Fill {
    // A new, empty panel (one reference for the rows).
    std::function<SItemPanel*()> newPanel;
    // Whether row i still belongs in view (called before each row, in order).
    std::function<bool(int row)> wants;
    // The state bits (WndState_*) a row's panel takes, and its view type.
    std::function<DWORD(int row)> stateOf;
    std::function<int(int row, DWORD state)> typeOf;
    // Fills a row's panel.
    std::function<void(int row, SItemPanel* panel)> fill;
    // A panel leaves the view (the list forgets it as hovered or captured row).
    std::function<void(SItemPanel* panel)> onRecycle;
    // The state bits a rebuild sets or clears on each panel.
    DWORD stateMask = WndState_Check | WndState_Hover;
  };

  SListRows() = default;
  ~SListRows() { ReleaseAll(); }
  SListRows(const SListRows&) = delete;
  SListRows& operator=(const SListRows&) = delete;

  // One recycle list per view type (at least one); the panels are released first.
  void SetViewTypes(int count);
  // Rows first..last are in view (first -1: none) of count rows; rows are placed from first
  // on while fill.wants says so.
  void Rebuild(int first, int last, int count, const Fill& fill);
  // Destroys and releases every panel.
  void ReleaseAll();

  const std::list<Row>& Visible() const { return visible_; }
  int GetFirst() const { return first_; }
  int GetCount() const { return static_cast<int>(visible_.size()); }
  int GetRecycledCount() const;
  // The panel of a row in view, or null.
  SItemPanel* GetPanel(int row) const;
  // Every panel, in view or waiting.
  void ForEachPanel(const std::function<void(SItemPanel*)>& fn) const;

 private:
  void Recycle(SItemPanel* panel, int type, const Fill& fill);

  std::list<Row> visible_;
  int first_ = -1;
  std::vector<std::list<SItemPanel*>> recycle_{1};
};

// The row a navigation key moves the current row to (Up, Down, PageUp, PageDown, Home, End),
// or -2 when the key is not one of them.
int ListNavigationTarget(UINT vk, int current, int count, int pageRows);
// The tip of the window under a point of a row panel (panel coordinates), its area moved into
// host coordinates; false when there is none.
BOOL QueryRowTooltip(SItemPanel* panel, POINT pt, SStringW& text, RECT& rc);

}  // namespace SOUI
