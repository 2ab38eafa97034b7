// The modal-dialog stack: which window owns a new dialog, newest-first recall of the dialogs
// opened after one that ends, and the owner windows disabled exactly while entries are open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/window.h"
#include "ui/modal_dlg_stack.h"
#include "ui_fixture.h"

using uitest::MakePlainWindow;

namespace {

// An entry that records its recall and, like a dialog, pops itself when it ends.
struct FakeEntry : IDlgRecall {
  FakeEntry(std::string n, HWND w, std::vector<std::string>* l) : name(std::move(n)), hwnd(w), log(l) {}
  int Recall() override {
    log->push_back("recall " + name);
    CModalDlgStack::Instance()->Pop(this);
    return 100;
  }
  HWND GetRecallWindow() override { return hwnd; }
  std::string name;
  HWND hwnd;
  std::vector<std::string>* log;
};

}  // namespace

TEST(ModalDlgStack, OwnerIsTheNewestUsableDialogThenTheLastUsableOwnerThenTheDesktop) {
  CModalDlgStack* stack = CModalDlgStack::Instance();
  std::vector<std::string> log;
  const HWND main = MakePlainWindow(), tool = MakePlainWindow();
  EXPECT_EQ(stack->GetOwnerWindow(), GetDesktopWindow()) << "nothing registered";
  stack->AddOwnerWindow(main);
  stack->AddOwnerWindow(tool);
  stack->AddOwnerWindow(main);
  EXPECT_EQ(stack->GetOwnerWindows(), (std::vector<HWND>{main, tool})) << "no duplicates";
  EXPECT_EQ(stack->GetOwnerWindow(), tool) << "the last registered owner";

  FakeEntry a("A", MakePlainWindow(), &log), b("B", MakePlainWindow(), &log), picker("picker", nullptr, &log);
  stack->Push(&a);
  stack->Push(&b);
  stack->Push(&picker);
  EXPECT_EQ(stack->GetOwnerWindow(), b.hwnd) << "the picker has no window; the newest dialog owns";
  ShowWindow(b.hwnd, SW_MINIMIZE);
  EXPECT_EQ(stack->GetOwnerWindow(), a.hwnd) << "a minimised dialog is passed over";
  ShowWindow(a.hwnd, SW_HIDE);
  EXPECT_EQ(stack->GetOwnerWindow(), tool) << "with no usable dialog, the owner windows, newest first";
  ShowWindow(main, SW_MINIMIZE);
  ShowWindow(tool, SW_HIDE);
  EXPECT_EQ(stack->GetOwnerWindow(), GetDesktopWindow());
  EXPECT_EQ(stack->Pop(&a), 100);
}

TEST(ModalDlgStack, PopRecallsLaterEntriesNewestFirstAndEnablesOwnersWhenEmpty) {
  CModalDlgStack* stack = CModalDlgStack::Instance();
  std::vector<std::string> log;
  const HWND main = MakePlainWindow();
  stack->AddOwnerWindow(main);
  FakeEntry a("A", MakePlainWindow(), &log), b("B", MakePlainWindow(), &log), c("C", MakePlainWindow(), &log);
  FakeEntry picker("picker", nullptr, &log), gone("gone", MakePlainWindow(), &log);
  EXPECT_EQ(stack->Push(&a), 101);
  EXPECT_FALSE(IsWindowEnabled(main)) << "disabled while an entry is open";
  for (IDlgRecall* e : std::vector<IDlgRecall*>{&b, &picker, &gone, &c}) stack->Push(e);
  DestroyWindow(gone.hwnd);

  // Ending B while A stays open keeps the owner disabled; the entries after B are closed.
  EXPECT_EQ(stack->Pop(&b), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"recall C"})) << "the picker and the dead window are dropped, not recalled";
  EXPECT_EQ(stack->GetOpenDialogs(), (std::vector<IDlgRecall*>{&a}));
  EXPECT_FALSE(IsWindowEnabled(main));

  // Unknown and null entries, and a second Pop, change nothing.
  EXPECT_EQ(stack->Pop(&b), 100);
  EXPECT_EQ(stack->Pop(nullptr), 100);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_TRUE(stack->KeepsDisabled(main));

  // A window registered while an entry is open is disabled at once.
  const HWND late = MakePlainWindow();
  stack->AddOwnerWindow(late);
  EXPECT_FALSE(IsWindowEnabled(late));

  // Ending the first entry recalls everything above it, newest first, then enables the owners.
  stack->Push(&b);
  stack->Push(&c);
  log.clear();
  EXPECT_EQ(stack->Pop(&a), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"recall C", "recall B"}));
  EXPECT_TRUE(stack->GetOpenDialogs().empty());
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(late));
  EXPECT_FALSE(stack->KeepsDisabled(main));
}
