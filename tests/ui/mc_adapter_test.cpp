// The module lists' adapter base: Shift ranges, Ctrl toggles, band anchors, moves and the
// notifications that make the list repaint its rows.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ui/mc_adapter_base_ex.h"

using namespace SOUI;

namespace {

// OnChanged and OnItemChanged both feed changed, and OnInvalidated feeds invalidated. Selection
// changes are expected to reach only invalidated.
class CountingObserver : public ILvDataSetObserver {
 public:
  void OnChanged() override { ++changed; }
  void OnInvalidated() override { ++invalidated; }
  void OnItemChanged(int) override { ++changed; }
  int changed = 0;
  int invalidated = 0;
};

// A fixed ten rows. Moves are recorded and always accepted.
class TenRows : public SMcAdapterBaseEx {
 public:
  int getCount() override { return 10; }
  void getView(int, SItemPanel*, pugi::xml_node) override {}
  SStringW GetColumnName(int) const override { return SStringW(); }
  bool OnMoveItems(int target, SelectionList& selection) override {
    ++moves;
    lastTarget = target;
    return true;
  }
  int moves = 0;
  // Starts at -2 so that no recorded move is told apart from a move to -1.
  int lastTarget = -2;
};

// Keeps the selection's order, which the cases depend on, for example "[5,4,3]".
std::string Text(const SelectionList& s) {
  std::string out;
  for (int v : s) out += (out.empty() ? "" : ",") + std::to_string(v);
  return "[" + out + "]";
}

}  // namespace

TEST(McAdapterBase, SelectionOperations) {
  struct Case {
    const char* what;
    std::function<void(TenRows&)> setup;  // not counted
    std::function<void(TenRows&)> act;
    const char* selection;
    int notifications;
  } cases[] = {
      {"range on an empty selection does nothing", [](TenRows&) {}, [](TenRows& a) { a.SelectRange(5); }, "[]", 0},
      {"range from the only row", [](TenRows& a) { a.SetSelection(2); }, [](TenRows& a) { a.SelectRange(5); },
       "[2,3,4,5]", 1},
      {"range from the last row added, counting down",
       [](TenRows& a) {
         // Leaves [2,3,4,5] with 5 added last. The range to 3 then counts down from 5.
         a.SetSelection(2);
         a.SelectRange(5);
       },
       [](TenRows& a) { a.SelectRange(3); }, "[5,4,3]", 1},
      {"range to the row itself", [](TenRows& a) { a.SetSelection(4); }, [](TenRows& a) { a.SelectRange(4); }, "[4]",
       1},
      {"toggle appends without notifying", [](TenRows& a) { a.SetSelection(4); }, [](TenRows& a) { a.ToggleSelect(1); },
       "[4,1]", 0},
      {"toggle removes a selected row",
       [](TenRows& a) {
         a.SetSelection(4);
         a.ToggleSelect(1);
       },
       [](TenRows& a) { a.ToggleSelect(4); }, "[1]", 0},
      {"no row is an entry of its own", [](TenRows&) {}, [](TenRows& a) { a.SetSelection(-1); }, "[-1]", 1},
      {"anchor 4 down to 1", [](TenRows& a) { a.SetAnchorSelection(4); }, [](TenRows& a) { a.ShiftSelect(1); },
       "[4,3,2,1]", 1},
      {"anchor 4 then up to 6",
       [](TenRows& a) {
         a.SetAnchorSelection(4);
         a.ShiftSelect(1);
       },
       [](TenRows& a) { a.ShiftSelect(6); }, "[4,5,6]", 1},
      {"band from no row: the last row anchors", [](TenRows& a) { a.SetAnchorSelection(-1); },
       [](TenRows& a) { a.ShiftSelect(7); }, "[9,8,7]", 1},
      {"band from no row onto the last row", [](TenRows& a) { a.SetAnchorSelection(-1); },
       [](TenRows& a) { a.ShiftSelect(9); }, "[9]", 1},
      {"band from no row keeps the last row after the first move",
       [](TenRows& a) {
         a.SetAnchorSelection(-1);
         a.ShiftSelect(7);
       },
       [](TenRows& a) { a.ShiftSelect(5); }, "[9,8,7,6,5]", 1},
      {"shift to no row does nothing", [](TenRows& a) { a.SetAnchorSelection(3); }, [](TenRows& a) { a.ShiftSelect(-1); },
       "[3]", 0},
      {"clearing does not notify", [](TenRows& a) { a.SetSelection(3); }, [](TenRows& a) { a.ClearSelection(); }, "[]",
       0},
  };
  // Each case gets a fresh adapter. The invalidation count is reset after setup, so only the
  // action is counted.
  for (const Case& c : cases) {
    // false adopts the reference from new.
    SAutoRefPtr<TenRows> adapter(new TenRows(), false);
    CountingObserver observer;
    adapter->registerDataSetObserver(&observer);
    c.setup(*adapter);
    observer.invalidated = 0;
    c.act(*adapter);
    EXPECT_EQ(Text(adapter->GetSelection()), c.selection) << c.what;
    EXPECT_EQ(observer.invalidated, c.notifications) << c.what;
    // No case may report a data change.
    EXPECT_EQ(observer.changed, 0) << c.what;
    // Unregistered before the observer goes out of scope at the end of the iteration.
    adapter->unregisterDataSetObserver(&observer);
  }
}

TEST(McAdapterBase, SelectionQueriesAndMemory) {
  SAutoRefPtr<TenRows> adapter(new TenRows(), false);
  // -1 is held as an entry of its own, apart from the real rows.
  adapter->SetSelection(-1);
  EXPECT_TRUE(adapter->IsSelected(-1));
  for (int row = 0; row < 10; ++row) EXPECT_FALSE(adapter->IsSelected(row)) << row;

  // The selection grows in blocks of ten and gives its memory back once empty.
  adapter->SetSelection(0);
  // Twelve entries in all, 0 to 11, two of them beyond the ten rows. The second loop toggles each
  // one off again.
  for (int row = 1; row < 12; ++row) adapter->ToggleSelect(row);
  EXPECT_EQ(adapter->GetSelection().capacity() % SMcAdapterBaseEx::kSelectionBlock, 0u);
  for (int row = 0; row < 12; ++row) adapter->ToggleSelect(row);
  EXPECT_TRUE(adapter->GetSelection().empty());
  EXPECT_EQ(adapter->GetSelection().capacity(), 0u);
}

TEST(McAdapterBase, MovesOnlyOntoUnselectedTargets) {
  SAutoRefPtr<TenRows> adapter(new TenRows(), false);
  CountingObserver observer;
  adapter->registerDataSetObserver(&observer);
  adapter->SetSelection(3);
  adapter->ToggleSelect(4);
  observer.invalidated = 0;
  // The two refused moves: -1, and 4, which is itself selected. Neither calls OnMoveItems or
  // invalidates.
  adapter->MoveSelectionTo(-1);
  adapter->MoveSelectionTo(4);
  EXPECT_EQ(adapter->moves, 0);
  EXPECT_EQ(observer.invalidated, 0);
  // 8 is unselected: one call to OnMoveItems and one invalidation.
  adapter->MoveSelectionTo(8);
  EXPECT_EQ(adapter->moves, 1);
  EXPECT_EQ(adapter->lastTarget, 8);
  EXPECT_EQ(observer.invalidated, 1);
  adapter->unregisterDataSetObserver(&observer);
}
