// Window helpers: text measuring and middle ellipsis for list cells, bringing windows to the
// front, waiting for a window, edit context menus, the taskbar progress record, and the
// ARGB picture conversions with the round portrait cut.
#include <gtest/gtest.h>

#include "platform/soui/controls/scombo_box.h"
#include "platform/soui/controls/sedit.h"
#include "platform/shell/drop_target.h"
#include "platform/win32/tick.h"
#include "tests/support/counting_drop_target.h"
#include "ui/ctrl_part.h"
#include "ui/gdip_bitmap.h"
#include "ui/taskbar_progress.h"
#include "ui/wnd_helpers.h"
#include "ui_fixture.h"

using namespace SOUI;

using WndHelpers = UiTest;

// The cell's padding takes 4 + 6 = 10 pixels, so the room for text is the width minus 10: at full
// + 11 there is one pixel spare and nothing changes, while at the dots' width + 9 even "..." does
// not fit and the result is empty.
TEST_F(WndHelpers, EllipsizeKeepsWhatFitsAtBothEnds) {
  SAutoRefPtr<SWindow> root(new SWindow(), false);
  SWindow* cell = root->CreateChildrenFromXml(L"<window padding=\"4,0,6,0\"/>");
  auto fit = [&](int width, const SStringW& text) {
    cell->Move(RECT{0, 0, width, 20});
    return EllipsizeTextToWidth(text, cell);
  };
  const SStringW name = L"/home/user/文档/很长的文件名称_final_version_2024.pdf";
  const int full = cell->MeasureText(name).cx;
  EXPECT_EQ(fit(full + 11, name), name) << "narrower than the room: unchanged";
  EXPECT_EQ(fit(cell->MeasureText(L"...").cx + 9, name), L"") << "not even the dots fit";

  // With width full/2 + 10 the room is about half the text, which forces a cut.
  const int width = full / 2 + 10;
  const SStringW shortened = fit(width, name);
  ASSERT_TRUE(shortened.Find(L"...") > 0) << U8(shortened);
  // Each side gets half of the room left after the dots; for example, a room of 200 with 12-pixel
  // dots leaves 94 per side.
  const int avail = width - 10, half = (avail - cell->MeasureText(L"...").cx) / 2;
  const int dots = shortened.Find(L"...");
  const SStringW head = shortened.Left(dots), tail = shortened.Mid(dots + 3);
  EXPECT_TRUE(name.StartsWith(head));
  EXPECT_EQ(name.Right(tail.GetLength()), tail);
  auto sumOf = [&](const SStringW& s) {
    int sum = 0;
    for (int i = 0; i < s.GetLength(); ++i) sum += cell->MeasureText(s.Mid(i, 1)).cx;
    return sum;
  };
  // Each end keeps as many characters as fit into half of the room left by the dots.
  EXPECT_LE(sumOf(head), half);
  // Adding the next character after the head would pass half, so the head is as long as it can be.
  EXPECT_GT(sumOf(head) + cell->MeasureText(name.Mid(head.GetLength(), 1)).cx, half);
  EXPECT_LE(sumOf(tail), half);
  // The same holds for the character just before the tail.
  EXPECT_GT(sumOf(tail) + cell->MeasureText(name.Mid(name.GetLength() - tail.GetLength() - 1, 1)).cx, half);
}

TEST_F(WndHelpers, MeasureWindowTextIgnoresAlignmentAndHonoursTheFont) {
  SAutoRefPtr<SWindow> root(new SWindow(), false);
  SWindow* small = root->CreateChildrenFromXml(L"<window font=\"size:12\" align=\"right\"/>");
  SWindow* big = root->CreateChildrenFromXml(L"<window font=\"size:24\" multiLines=\"1\"/>");
  // Empty text and a null window both measure zero width.
  EXPECT_EQ(MeasureWindowText(small, L"").cx, 0);
  EXPECT_EQ(MeasureWindowText(nullptr, L"text").cx, 0);
  const SIZE s = MeasureWindowText(small, L"压缩完成");
  EXPECT_EQ(s.cx, small->MeasureText(L"压缩完成").cx);
  // Doubling the font size must more than half again the width.
  EXPECT_GT(MeasureWindowText(big, L"压缩完成").cx, s.cx * 3 / 2);
  // In a multi-line window a newline adds a second line's height.
  EXPECT_GT(MeasureWindowText(big, L"line one\nline two").cy, MeasureWindowText(big, L"line one").cy * 3 / 2);
}

// The window is made hidden, then minimised and hidden again; BringWindowToFront must show it,
// restore it and make it the foreground window.
TEST_F(WndHelpers, BringToFrontRestoresAndWaitForWindowFindsOrTimesOut) {
  const HWND w = uitest::MakePlainWindow(false);
  ShowWindow(w, SW_MINIMIZE);
  ShowWindow(w, SW_HIDE);
  EXPECT_TRUE(BringWindowToFront(w));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  const HWND other = uitest::MakePlainWindow();
  ActivateWindow(other);
  EXPECT_EQ(GetForegroundWindow(), other);

  // Both windows have the class UiTestPlain; the expected result is w.
  EXPECT_EQ(WaitForWindow(L"UiTestPlain", nullptr, 500), w);
  const DWORD start = GetTickCount();
  // An unknown class makes the wait last the whole 250 ms before it returns null.
  EXPECT_EQ(WaitForWindow(L"NoSuchClass", nullptr, 250), nullptr);
  EXPECT_GE(GetTickCount() - start, 250u);
}

TEST_F(WndHelpers, EditsLoseTheirContextMenu) {
  SAutoRefPtr<SWindow> root(new SWindow(), false);
  root->CreateChildrenFromXml(
      L"<window name=\"box\"><edit name=\"inner\"/><window name=\"plain\"/></window><edit name=\"top\"/>");
  // Edits at any depth get their context menu cancelled; the plain window keeps its menu.
  DisableEditContextMenus(root);
  for (auto [name, cancelled] : {std::pair{L"inner", true}, {L"top", true}, {L"plain", false}}) {
    EventCtxMenu evt(root->FindChildByName(name));
    root->FindChildByName(name)->FireEvent(evt);
    EXPECT_EQ(evt.bCancel != FALSE, cancelled) << U8(name);
  }
  // After a second pass the event is handled once, which proves a single subscription.
  DisableEditContextMenus(root);  // a second pass subscribes nothing twice
  EventCtxMenu again(root->FindChildByName(L"top"));
  root->FindChildByName(L"top")->FireEvent(again);
  EXPECT_EQ(again.handled, 1u);
  // Cancelling also works on an event that has no sender.
  EventCtxMenu evt(nullptr);
  EXPECT_TRUE(CancelEditContextMenu(&evt));
  EXPECT_TRUE(evt.bCancel);
}

TEST_F(WndHelpers, TaskbarProgressRecordsTheValueAndEndsWithNoProgress) {
  const HWND main = uitest::MakePlainWindow();
  CTaskbarProgress* tb = CTaskbarProgress::Instance();
  tb->SetProgress(1, 4);
  // Without a target window nothing is recorded for main.
  EXPECT_EQ(GetTaskbarProgress(main).state, TBPF_NOPROGRESS) << "no target yet";
  tb->target = main;
  tb->SetProgress(1, 4);
  TaskbarProgressRecord r = GetTaskbarProgress(main);
  EXPECT_EQ(r.state, TBPF_NORMAL);
  EXPECT_EQ(r.completed, 1u);
  EXPECT_EQ(r.total, 4u);
  // When completed reaches total the state goes back to no progress, but the count of 4 stays in
  // the record.
  tb->SetProgress(4, 4);
  r = GetTaskbarProgress(main);
  EXPECT_EQ(r.state, TBPF_NOPROGRESS) << "a finished batch removes the bar";
  EXPECT_EQ(r.completed, 4u);
  // Releasing the singleton gives the next test a fresh instance.
  CTaskbarProgress::Release();
}

TEST_F(WndHelpers, PortraitCutAndBitmapConversions) {
  EXPECT_EQ(CopyGdipBitmap(nullptr), nullptr);
  EXPECT_EQ(GdipBitmapToRender(nullptr), nullptr);
  EXPECT_EQ(RenderBitmapToGdip(nullptr), nullptr);

  // An opaque 40×20 picture with one half-transparent red pixel in the corner.
  CGdipBitmap photo(40, 20);
  for (int i = 0; i < 40 * 20; ++i) photo.Pixels()[i] = 0xFF3366CCu;
  photo.Pixels()[0] = 0x80FF0000u;  // half-transparent red in the corner
  // The copy is cut to the ellipse inside the picture: the centre is kept, the corners become
  // fully transparent, and (1,6) lies on the border with a partial alpha.
  const auto round = CopyGdipBitmap(&photo);
  ASSERT_TRUE(round);
  EXPECT_EQ(round->Width(), 40);
  EXPECT_EQ(round->PixelAt(20, 10), 0xFF3366CCu) << "the centre keeps the picture";
  EXPECT_EQ(round->PixelAt(0, 0), 0u) << "outside the ellipse is transparent";
  EXPECT_EQ(round->PixelAt(39, 19), 0u);
  const std::uint32_t edge = round->PixelAt(1, 6);
  EXPECT_GT(edge >> 24, 0u);
  EXPECT_LT(edge >> 24, 255u) << "the edge is anti-aliased";

  // To a render bitmap and back: straight colours survive, premultiplied inside.
  SAutoRefPtr<SBitmap> render(GdipBitmapToRender(&photo), false);
  ASSERT_TRUE(render);
  // Read back as straight colours, the opaque and the half-transparent pixels are unchanged.
  EXPECT_EQ(render->PixelAt(5, 5), RGBA(0x33, 0x66, 0xCC, 0xFF));
  EXPECT_EQ(render->PixelAt(0, 0), RGBA(0xFF, 0, 0, 0x80));
  // RenderBitmapToGdip takes over one reference, so one is added here; afterwards only the
  // reference held by render is left.
  render->AddRef();
  const auto back = RenderBitmapToGdip(render);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->PixelAt(5, 5), 0xFF3366CCu);
  EXPECT_EQ(back->PixelAt(0, 0), 0x80FF0000u);
  EXPECT_EQ(render->RefCount(), 1) << "the reference handed over is released";

  std::string png;
  // A PNG from the program's resources decodes to its width of 114; bytes that are not an image
  // give null.
  ASSERT_TRUE(app_->LoadRawBuffer(L"PNG:ic_export_success", png));
  const auto decoded = CGdipBitmap::FromMemory(png.data(), png.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Width(), 114);
  EXPECT_EQ(CGdipBitmap::FromMemory("junk", 4), nullptr);
}

TEST_F(WndHelpers, ComboSelectionOutsideTheItemsGoesBackToTheFirstItem) {
  SAutoRefPtr<SWindow> root(new SWindow(), false);
  auto* combo = sobj_cast<SComboBox>(root->CreateChildrenFromXml(
      L"<combobox name='cbx'><items><item text='A'/><item text='B'/><item text='C'/></items></combobox>"));
  ASSERT_TRUE(combo);
  combo->SelectIndex(2);
  std::vector<std::pair<int, bool>> seen;
  combo->SubscribeEvent(EventCBSelChange::EventID, Subscriber([&](EventArgs* e) {
    seen.emplace_back(static_cast<EventCBSelChange*>(e)->nCurSel, SubscribeComboSelChange(e));
    return true;
  }));
  // For 1 the handler accepts the event; for -1 and 3 it selects item 0 instead, and that
  // selection fires its own event first, which the subscriber records as {0, true} before the
  // outer call records {index, false}.
  for (int index : {1, -1, 3}) {
    EventCBSelChange evt(combo);
    evt.nCurSel = index;
    seen.emplace_back(index, SubscribeComboSelChange(&evt));
  }
  // 1 is taken; -1 and 3 select the first item, whose own change event is taken.
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {0, true}, {-1, false}, {0, true}, {3, false}}));
  EXPECT_EQ(combo->GetCurrentIndex(), 0);
  EXPECT_EQ(combo->GetWindowText(), L"A");
  // An event whose sender is not a combo box is not handled.
  EventCmd notACombo(root);
  EXPECT_FALSE(SubscribeComboSelChange(&notACombo));
}

TEST_F(WndHelpers, DropTargetTreeCoversEveryControl) {
  qxtest::CountingDropTarget target;
  SHostWnd host(L"LAYOUT:dlg_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.Render();
  auto* partA = host.FindChildByName2<SCtrlPart>(L"part_a");
  // The part loads its layout before registration so that its inner windows exist in the tree.
  partA->SetAttribute(L"src", L"layout:part_test_a");
  host.Render();
  RegisterDropTargetTree(partA, &target);
  // part_a, its root window and its label: one registration (and reference) each.
  EXPECT_EQ(target.refs, 4u);
  for (const wchar_t* name : {L"part_a", L"part_a_root", L"label_a"}) {
    SWindow* w = host.FindChildByName(name);
    EXPECT_EQ(host.DropTargetFromPoint(uitest::CenterOf(w)), &target) << U8(name);
  }
  // A control outside the registered tree has no drop target.
  EXPECT_EQ(host.DropTargetFromPoint(uitest::CenterOf(host.FindChildByName(L"btn_ok"))), nullptr) << "outside the tree";
  RegisterDropTargetTree(nullptr, &target);
}
