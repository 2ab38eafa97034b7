// Header, combo box with its drop-down window, edit, slider, pop-up menu and keyboard focus
// navigation, driven by synthetic input through their hosts; snapshots of a header, an open
// combo box and a menu.
#include <cairo.h>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/shost_backend.h"
#include "platform/soui/shostdialog.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "soui_fixture.h"
#include "soui_input.h"

using namespace SOUI;
using namespace soui_test;

namespace {

// A host that records the WM_COMMAND messages it gets.
class CommandHost : public SHostWnd {
 public:
  std::vector<WPARAM> commands;
  std::function<void()> onUser;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id) override {
    if (msg == WM_COMMAND) {
      commands.push_back(wp);
      return TRUE;
    }
    if (msg == WM_USER + 1 && onUser) {
      onUser();
      return TRUE;
    }
    return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
  }
};

// Hosts drawn where they are on the screen, into one picture.
bool SaveComposite(const std::string& path, std::initializer_list<SHostWnd*> hosts) {
  RECT all{};
  bool first = true;
  for (SHostWnd* h : hosts) {
    const RECT rc = h->GetWindowRect();
    all = first ? rc : RECT{std::min(all.left, rc.left), std::min(all.top, rc.top), std::max(all.right, rc.right),
                            std::max(all.bottom, rc.bottom)};
    first = false;
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, RectWidth(all), RectHeight(all));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
  cairo_paint(cr);
  for (SHostWnd* h : hosts) {
    const RECT rc = h->GetWindowRect();
    cairo_set_source_surface(cr, h->Render().Surface(), rc.left - all.left, rc.top - all.top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  return ok;
}

class Controls : public SouiTest {
 protected:
  void Open(const wchar_t* markup, int x, int y, int width, int height) {
    host_ = std::make_unique<CommandHost>();
    ASSERT_TRUE(host_->Create(nullptr, WS_POPUP, 0, x, y, width, height));
    host_->GetRoot()->CreateChildrenFromXml(markup);
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
  }
  void TearDown() override {
    host_.reset();
    Pump();
    SouiTest::TearDown();
  }
  template <class T>
  T* Find(const wchar_t* name) {
    T* w = host_->FindChildByName2<T>(name);
    EXPECT_TRUE(w) << U8(name);
    return w;
  }
  HWND hwnd() const { return host_->m_hWnd; }
  SOffscreenBackend* Backend() { return dynamic_cast<SOffscreenBackend*>(app_->GetHostBackend()); }

  std::unique_ptr<CommandHost> host_;
};

}  // namespace

// ---- Header

TEST_F(Controls, HeaderResizesSwapsSortsAndClicks) {
  InstallEnglish();
  Open(L"<header name='hd' pos='0,0,-0,30' itemSwapEnable='1' sortHeader='1' padding='8,0,4,0'>"
       L"<items><item width='120' userData='7'>  通用设置 </item><item width='80'>确定</item>"
       L"<item width='100' sortFlag='2'>取消</item></items></header>",
       0, 0, 400, 60);
  auto* hd = Find<SHeaderCtrl>(L"hd");
  ASSERT_EQ(hd->GetItemCount(), 3);
  EXPECT_EQ(hd->GetItemText(0), L"通用设置") << "blanks trimmed; the text is kept untranslated";
  EXPECT_EQ(hd->GetItemData(0), 7);
  EXPECT_EQ(hd->GetItemSort(2), static_cast<UINT>(ST_DOWN));
  EXPECT_EQ(hd->GetTotalWidth(), 300);
  EXPECT_EQ(hd->GetItemRect(1).left, 120);
  std::vector<std::string> log;
  hd->SubscribeEvent(EventHeaderItemChanging::EventID, Subscriber([&](EventArgs* e) {
    log.push_back("changing " + std::to_string(static_cast<EventHeaderItemChanging*>(e)->nWidth));
    return true;
  }));
  hd->SubscribeEvent(EventHeaderItemChanged::EventID, Subscriber([&](EventArgs* e) {
    log.push_back("changed " + std::to_string(static_cast<EventHeaderItemChanged*>(e)->nWidth));
    return true;
  }));
  hd->SubscribeEvent(EventHeaderClick::EventID, Subscriber([&](EventArgs* e) {
    log.push_back("click " + std::to_string(static_cast<EventHeaderClick*>(e)->iItem));
    return true;
  }));
  hd->SubscribeEvent(EventHeaderItemSwap::EventID, Subscriber([&](EventArgs* e) {
    auto* s = static_cast<EventHeaderItemSwap*>(e);
    log.push_back("swap " + std::to_string(s->iOldIndex) + ">" + std::to_string(s->iNewIndex));
    return true;
  }));

  // The divider between items 0 and 1, dragged 30 pixels right.
  MoveTo(hwnd(), POINT{121, 15});
  EXPECT_EQ(host_->GetCursorName(), L"sizewe");
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{121, 15}));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{151, 15}));
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, At(POINT{151, 15}));
  EXPECT_EQ(hd->GetItemWidth(0), 151);
  EXPECT_EQ(hd->GetItemRect(1).left, 151);

  // A click toggles the sort flag (only one item keeps one), then raises the click.
  Click(hwnd(), POINT{200, 15});
  EXPECT_EQ(hd->GetItemSort(1), static_cast<UINT>(ST_UP));
  EXPECT_EQ(hd->GetItemSort(2), static_cast<UINT>(ST_NULL));
  Click(hwnd(), POINT{200, 15});
  EXPECT_EQ(hd->GetItemSort(1), static_cast<UINT>(ST_DOWN));

  // Item 2 dragged before item 0: display orders 2,0,1; indices stay.
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{300, 15}));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{150, 15}));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{10, 15}));
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, At(POINT{10, 15}));
  EXPECT_EQ(hd->GetOriItemIndex(0), 2);
  EXPECT_EQ(hd->GetOriItemIndex(1), 0);
  EXPECT_EQ(hd->GetItemRect(0).left, 100);
  EXPECT_EQ(hd->GetItemText(2), L"取消");

  EXPECT_EQ(log, (std::vector<std::string>{"changing 151", "changed 151", "click 1", "click 1", "swap 2>0"}));

  // A fixed header keeps its widths and shows no resize cursor; hidden items take no room.
  hd->SetAttribute(L"fixWidth", L"1");
  MoveTo(hwnd(), POINT{hd->GetItemRect(0).right, 15});
  EXPECT_EQ(host_->GetCursorName(), L"arrow");
  hd->SetItemVisible(0, false);
  EXPECT_EQ(hd->GetTotalWidth(), 180);
  hd->SetItemVisible(0, true);
  ASSERT_TRUE(host_->SaveSnapshot(SnapshotPath("header.png")));
}

// ---- Combo box

namespace {
const wchar_t kCombo[] =
    L"<combobox name='cb' pos='20,20,-20,@32' dropHeight='150' colorBkgnd='#FFFFFF' colorBorder='#C8C8C8' margin='1'"
    L" padding='8,0,0,0' curSel='1'>"
    L"<liststyle itemHeight='28' margin='2,2,2,2' colorBorder='#C8C8C8' colorItemHotBkgnd='#E8F2FF' colorSelText='#017FFF'"
    L" colorItemSelBkgnd='#FFFFFF' colorBkgnd='#FFFFFF' text-x='6'/>"
    L"<items><item text='PDF'/><item text='JPG' data='10'/><item text='PNG'/><item text='BMP'/>"
    L"<item text='通用设置'/><item text='TIFF'/><item text='GIF'/></items>"
    L"<dropdownStyle colorBkgnd='#FFFFFF'/>"
    L"</combobox>"
    L"<button name='other' pos='20,80,@90,@30' text='other'/>";
}  // namespace

TEST_F(Controls, ComboOpensBelowOrAboveAndSelectsByClick) {
  InstallEnglish();
  Backend()->SetWorkArea(RECT{0, 0, 1000, 700});
  Open(kCombo, 100, 100, 300, 140);
  auto* cb = Find<SComboBox>(L"cb");
  EXPECT_EQ(cb->GetCurrentIndex(), 1) << "curSel";
  EXPECT_EQ(cb->GetWindowText(), L"JPG");
  EXPECT_EQ(cb->GetItemText(4), L"Preferences") << "item texts are shown translated";
  std::vector<std::string> log;
  cb->SubscribeEvent(EventCBSelChange::EventID, Subscriber([&](EventArgs* e) {
    log.push_back("sel " + std::to_string(static_cast<EventCBSelChange*>(e)->nCurSel) +
                  (cb->IsDropdown() ? " open" : " closed"));
    return true;
  }));
  cb->SubscribeEvent(EventCBDropdown::EventID, Subscriber([&](EventArgs*) { return log.push_back("dropdown"), true; }));

  Click(hwnd(), CenterOf(cb));
  ASSERT_TRUE(cb->IsDropdown());
  SDropDownWnd* dd = cb->GetDropDownWnd();
  const RECT box = GetScreenRect(cb);
  RECT rc = dd->GetWindowRect();
  EXPECT_EQ(rc.top, box.bottom) << "below the box";
  EXPECT_EQ(rc.left, box.left);
  EXPECT_EQ(rc.right, box.right);
  EXPECT_EQ(RectHeight(rc), 150) << "7 items of 28 plus margins exceed dropHeight";
  EXPECT_TRUE(GetWindowLongPtrW(dd->m_hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_TRUE(IsWindowTopmost(dd->m_hWnd));
  auto* list = cb->GetListBox();
  EXPECT_EQ(list->GetParent(), dd->GetRoot());
  EXPECT_TRUE(dd->GetFocus() == list);
  // The list's own subscribers see its events first; the box hears of them as its owner.
  list->SubscribeEvent(EventLBSelChanging::EventID, Subscriber([&](EventArgs* e) {
    auto* evt = static_cast<EventLBSelChanging*>(e);
    log.push_back("list changing " + std::to_string(evt->nOldSel) + ">" + std::to_string(evt->nNewSel));
    return true;
  }));
  list->SubscribeEvent(EventLBSelChanged::EventID, Subscriber([&](EventArgs*) { return log.push_back("list changed"), true; }));
  list->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) {
    log.push_back(cb->IsDropdown() ? "list click open" : "list click closed");
    return true;
  }));

  ASSERT_TRUE(SaveComposite(SnapshotPath("combo_open.png"), {host_.get(), dd}));

  // The third item: hovered, then the release selects it and closes.
  const RECT item2 = list->GetItemRect(2);  // drop-down client coordinates
  const POINT at = CenterOf(item2);
  MoveTo(dd->m_hWnd, at);
  EXPECT_EQ(list->GetHoverItem(), 2);
  EXPECT_EQ(cb->GetCurrentIndex(), 1) << "hovering does not select";
  SendMessageW(dd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(at));
  SendMessageW(dd->m_hWnd, WM_LBUTTONUP, 0, At(at));
  EXPECT_FALSE(cb->IsDropdown());
  EXPECT_FALSE(IsWindow(dd->m_hWnd));
  EXPECT_EQ(cb->GetCurrentIndex(), 2);
  EXPECT_EQ(cb->GetWindowText(), L"PNG");
  EXPECT_EQ(list->GetParent(), nullptr) << "the list went back to the box";
  EXPECT_EQ(log, (std::vector<std::string>{"dropdown", "list changing 1>2", "list changed", "sel 2 open", "list click open"}))
      << "the selection changes while the list is open; its click then closes it";

  // Near the bottom of the work area the drop-down opens above the box.
  host_->SetWindowPos(nullptr, 100, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  cb->DropDown();
  ASSERT_TRUE(cb->IsDropdown());
  rc = cb->GetDropDownWnd()->GetWindowRect();
  EXPECT_EQ(rc.bottom, GetScreenRect(cb).top);
  EXPECT_EQ(RectHeight(rc), 150);
  cb->CloseUp();
  EXPECT_FALSE(cb->IsDropdown());
  Backend()->SetWorkArea(RECT{});
}

TEST_F(Controls, ComboSelectsByKeysAndClosesOnOutsideClickOrEsc) {
  Open(kCombo, 100, 100, 300, 140);
  auto* cb = Find<SComboBox>(L"cb");
  int others = 0;
  Find<SWindow>(L"other")->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) { return ++others, true; }));
  std::vector<int> sels;
  cb->SubscribeEvent(EventCBSelChange::EventID, Subscriber([&](EventArgs* e) {
    sels.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
    return true;
  }));

  // Closed: Up and Down step through the items (the box has the focus).
  cb->SetFocus();
  Key(hwnd(), VK_DOWN);
  Key(hwnd(), VK_DOWN);
  Key(hwnd(), VK_UP);
  EXPECT_EQ(cb->GetCurrentIndex(), 2);
  EXPECT_EQ(cb->GetDialogCode(), static_cast<UINT>(SC_WANTARROWS));

  // Open by F4; keys sent to the box's host go to the list; Enter closes with the choice.
  Key(hwnd(), VK_F1 + 3);
  ASSERT_TRUE(cb->IsDropdown());
  EXPECT_EQ(cb->GetDialogCode(), static_cast<UINT>(SC_WANTALLKEYS));
  Key(hwnd(), VK_DOWN);
  Key(hwnd(), VK_DOWN);
  EXPECT_EQ(cb->GetCurrentIndex(), 4);
  Key(hwnd(), VK_RETURN);
  EXPECT_FALSE(cb->IsDropdown());
  EXPECT_EQ(cb->GetCurrentIndex(), 4);

  // Keys posted to the host pass through the loop, where the open drop-down takes them.
  cb->DropDown();
  PostMessageW(hwnd(), WM_KEYDOWN, VK_UP, 0);
  PostMessageW(hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  Pump(app_->GetMsgLoop());
  EXPECT_FALSE(cb->IsDropdown()) << "Esc closes";
  EXPECT_EQ(cb->GetCurrentIndex(), 3) << "what was selected stays";

  // A press on another window of the loop closes it, and goes no further.
  cb->DropDown();
  const POINT onOther = CenterOf(Find<SWindow>(L"other"));
  PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(onOther));
  PostMessageW(hwnd(), WM_LBUTTONUP, 0, At(onOther));
  Pump(app_->GetMsgLoop());
  EXPECT_FALSE(cb->IsDropdown());
  EXPECT_EQ(others, 0);

  // With a real display the pop-up holds the pointer: a press outside its area reaches it.
  cb->DropDown();
  SDropDownWnd* dd = cb->GetDropDownWnd();
  ASSERT_TRUE(dd);
  EXPECT_EQ(GetCapture(), dd->m_hWnd);
  SendMessageW(dd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{-20, 40}));
  EXPECT_FALSE(cb->IsDropdown());
  EXPECT_EQ(GetCapture(), nullptr) << "the pointer is free again";

  // The box losing the focus closes it.
  cb->DropDown();
  Find<SWindow>(L"other")->SetAttribute(L"focusable", L"1");
  Find<SWindow>(L"other")->SetFocus();
  EXPECT_FALSE(cb->IsDropdown());

  // The wheel over a closed box steps through the items.
  MoveTo(hwnd(), CenterOf(cb));
  Wheel(hwnd(), POINT{0, 0}, -120);
  EXPECT_EQ(cb->GetCurrentIndex(), 4);
  EXPECT_EQ(sels, (std::vector<int>{2, 3, 2, 3, 4, 3, 4}));

  // Items added and removed by code.
  EXPECT_EQ(cb->InsertItem(-1, L"WEBP", -1, 99), 7);
  EXPECT_EQ(cb->GetItemData(7), 99);
  EXPECT_TRUE(cb->SelectIndex(7));
  EXPECT_FALSE(cb->SelectIndex(8));
  EXPECT_TRUE(cb->DeleteItem(7));
  EXPECT_EQ(cb->GetCurrentIndex(), -1);
  EXPECT_EQ(cb->GetWindowText(), L"");

  // The box's window going away while the drop-down is open takes the drop-down with it.
  cb->DropDown();
  const HWND popup = cb->GetDropDownWnd()->m_hWnd;
  host_.reset();
  EXPECT_FALSE(IsWindow(popup));
}

// ---- Edit

TEST_F(Controls, EditTypingImeTextNotificationsAndClipboard) {
  Open(L"<edit name='ed' pos='10,10,-10,@30' notifyChange='1' cueText='输入文字'/>"
       L"<edit name='digits' pos='10,50,-10,@30' number='1' maxBuf='4'/>"
       L"<button name='btn' pos='10,90,@60,@30' text='ok'/>",
       0, 0, 300, 140);
  auto* ed = Find<SEdit>(L"ed");
  std::vector<UINT> codes;
  ed->SubscribeEvent(EventRENotify::EventID, Subscriber([&](EventArgs* e) {
    codes.push_back(static_cast<EventRENotify*>(e)->iNotify);
    return true;
  }));
  Click(hwnd(), CenterOf(ed));
  EXPECT_TRUE(ed->IsFocused());
  EXPECT_TRUE(ed->GetDialogCode() & SC_WANTCHARS);
  Type(hwnd(), L"abc");
  // Text committed by an input method: one WM_IME_CHAR per character, beyond the BMP too.
  for (wchar_t ch : std::wstring(L"中文\U0001F600")) SendMessageW(hwnd(), WM_IME_CHAR, static_cast<WPARAM>(ch), 0);
  EXPECT_EQ(ed->GetWindowText(), L"abc中文\U0001F600");
  SendMessageW(hwnd(), WM_CHAR, 0x08, 0);  // Backspace
  EXPECT_EQ(ed->GetWindowText(), L"abc中文");
  // Shift+Left twice selects the Chinese text; Ctrl+X cuts it; Home, Ctrl+V pastes it in front.
  SendMessageW(hwnd(), WM_KEYDOWN, VK_SHIFT, 0);
  Key(hwnd(), VK_LEFT);
  Key(hwnd(), VK_LEFT);
  SendMessageW(hwnd(), WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(ed->GetSelText(), L"中文");
  SendMessageW(hwnd(), WM_KEYDOWN, VK_CONTROL, 0);
  Key(hwnd(), 'X');
  SendMessageW(hwnd(), WM_KEYUP, VK_CONTROL, 0);
  Key(hwnd(), VK_HOME);
  SendMessageW(hwnd(), WM_KEYDOWN, VK_CONTROL, 0);
  Key(hwnd(), 'V');
  SendMessageW(hwnd(), WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(ed->GetWindowText(), L"中文abc");
  EXPECT_EQ(app_->GetHostBackend()->GetClipboardText(), L"中文");
  Key(hwnd(), VK_DELETE);
  EXPECT_EQ(ed->GetWindowText(), L"中文bc");
  // A click at the right end puts the caret after the last character.
  Click(hwnd(), POINT{280, 25});
  int start = -1, end = -1;
  ed->GetSel(&start, &end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 4);

  // Tab moves the focus away: the end of editing.
  const size_t changes = std::count(codes.begin(), codes.end(), EN_CHANGE);
  EXPECT_EQ(changes, 3u + 3u + 1u + 1u + 1u + 1u) << "typed, committed, backspace, cut, paste, delete";
  Key(hwnd(), VK_TAB);
  EXPECT_FALSE(ed->IsFocused());
  EXPECT_EQ(codes.front(), EN_SETFOCUS);
  EXPECT_EQ(codes.back(), EN_KILLFOCUS);

  // Text set by code notifies a change too, and puts the caret at the start.
  codes.clear();
  ed->SetWindowText(L"reset");
  EXPECT_EQ(codes, (std::vector<UINT>{EN_CHANGE}));
  ed->GetSel(&start, &end);
  EXPECT_EQ(end, 0);

  // Digits only: letters are refused, typed or committed; the limit cuts the rest.
  auto* digits = Find<SEdit>(L"digits");
  std::vector<UINT> dcodes;
  digits->SubscribeEvent(EventRENotify::EventID, Subscriber([&](EventArgs* e) {
    dcodes.push_back(static_cast<EventRENotify*>(e)->iNotify);
    return true;
  }));
  digits->SetFocus();
  Type(hwnd(), L"1a2b");
  SendMessageW(hwnd(), WM_IME_CHAR, L'五', 0);
  Type(hwnd(), L"345");
  EXPECT_EQ(digits->GetWindowText(), L"1234");
  EXPECT_NE(std::find(dcodes.begin(), dcodes.end(), EN_MAXTEXT), dcodes.end());
  EXPECT_EQ(std::count(dcodes.begin(), dcodes.end(), EN_CHANGE), 0) << "no change notifications without notifyChange";
  digits->SetReadOnly(TRUE);
  SendMessageW(hwnd(), WM_CHAR, 0x08, 0);
  EXPECT_EQ(digits->GetWindowText(), L"1234") << "read-only";
}

TEST_F(Controls, EditContextMenuUnlessAHandlerCancelsIt) {
  Open(L"<edit name='ed' pos='10,10,-10,@30'/>", 0, 0, 300, 60);
  auto* ed = Find<SEdit>(L"ed");
  ed->SetWindowText(L"hello world");
  bool cancel = true;
  int asked = 0;
  ed->SubscribeEvent(EventCtxMenu::EventID, Subscriber([&](EventArgs* e) {
    ++asked;
    static_cast<EventCtxMenu*>(e)->bCancel = cancel;
    return true;
  }));
  const POINT at = CenterOf(ed);
  SendMessageW(hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(at));
  SendMessageW(hwnd(), WM_RBUTTONUP, 0, At(at));
  EXPECT_EQ(asked, 1);
  int start = -1, end = -1;
  ed->GetSel(&start, &end);
  EXPECT_EQ(end - start, 0);
  // Not cancelled: the menu opens (Cut and Copy are disabled without a selection); Down twice
  // reaches Select All.
  cancel = false;
  for (UINT vk : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(hwnd(), WM_KEYDOWN, vk, 0);
  SendMessageW(hwnd(), WM_RBUTTONUP, 0, At(at));
  ed->GetSel(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 11);
}

TEST_F(Controls, EditEnterAndEscBelongToTheDialogUnlessAMultiLineEditWantsEnter) {
  struct Dialog : SHostDialog {
    Dialog() : SHostDialog(L"LAYOUT:dlg_main") {}
    BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id) override {
      if (msg == WM_INITDIALOG) {
        GetRoot()->CreateChildrenFromXml(
            L"<edit name='one' pos='10,60,@200,@30'/><richedit name='many' pos='10,100,@200,@60' multiLines='1'"
            L" wantReturn='1'/>");
        UpdateLayout();
        script(*this);
      }
      if (msg == WM_USER + 3) {
        typed = FindChildByName(L"many")->GetWindowText().ToStd();
        return TRUE;
      }
      return SHostDialog::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
    }
    std::function<void(Dialog&)> script;
    std::wstring typed;
  };
  {
    Dialog dlg;
    dlg.script = [](Dialog& d) {
      d.FindChildByName(L"one")->SetFocus();
      d.PostMessage(WM_KEYDOWN, VK_RETURN);
      d.PostMessage(WM_CHAR, 0x0D);
    };
    EXPECT_EQ(dlg.ShowModal(nullptr), IDOK) << "Enter in a single-line edit is the dialog's";
  }
  Dialog dlg;
  dlg.script = [](Dialog& d) {
    d.FindChildByName(L"many")->SetFocus();
    for (UINT ch : {UINT{L'a'}, 0x0Du, UINT{L'b'}}) {
      if (ch == 0x0D) d.PostMessage(WM_KEYDOWN, VK_RETURN);
      d.PostMessage(WM_CHAR, ch);
    }
    d.PostMessage(WM_KEYDOWN, VK_UP);
    d.PostMessage(WM_CHAR, L'c');
    d.PostMessage(WM_USER + 3);
    d.PostMessage(WM_KEYDOWN, VK_ESCAPE);
  };
  EXPECT_EQ(dlg.ShowModal(nullptr), IDCANCEL) << "Esc is still the dialog's";
  EXPECT_EQ(dlg.typed, L"ac\nb") << "Enter broke the line; Up went back to the first";
}

TEST_F(Controls, MultiLineEditWrapsScrollsAndMovesByLines) {
  Open(L"<richedit name='many' pos='0,0,120,100' multiLines='1' wantReturn='1' sbWidth='8'/>", 0, 0, 140, 120);
  auto* ed = Find<SRichEdit>(L"many");
  ed->SetFocus();
  Type(hwnd(), L"one");
  SendMessageW(hwnd(), WM_CHAR, 0x0D, 0);
  Type(hwnd(), L"two");
  SendMessageW(hwnd(), WM_CHAR, 0x0D, 0);
  Type(hwnd(), L"three");
  EXPECT_EQ(ed->GetWindowText(), L"one\ntwo\nthree");
  EXPECT_FALSE(ed->HasScrollBar(TRUE));
  for (int i = 0; i < 6; ++i) SendMessageW(hwnd(), WM_CHAR, 0x0D, 0);
  EXPECT_TRUE(ed->HasScrollBar(TRUE)) << "nine lines do not fit 100 pixels";
  EXPECT_GT(ed->GetScrollPos(TRUE), 0) << "scrolled to the caret";
  // Up from the last line twice, then Home: the caret is at the start of line 7.
  Key(hwnd(), VK_UP);
  Key(hwnd(), VK_UP);
  Key(hwnd(), VK_HOME);
  int start = 0, end = 0;
  ed->GetSel(&start, &end);
  EXPECT_EQ(start, 13 + 4);
  // A word too long for the width wraps instead of widening the text.
  ed->SetWindowText(L"a rather long sentence that has to wrap inside the narrow edit");
  EXPECT_TRUE(ed->HasScrollBar(TRUE));
}

// ---- Slider

TEST_F(Controls, SliderReportsUserPositionsOnly) {
  Open(L"<sliderbar name='sl' pos='10,10,@210,@20' min='0' max='90' value='30'/>", 0, 0, 240, 40);
  auto* sl = Find<SSliderBar>(L"sl");
  std::vector<int> positions;
  int ups = 0;
  sl->SubscribeEvent(EventSliderPos::EventID, Subscriber([&](EventArgs* e) {
    positions.push_back(static_cast<EventSliderPos*>(e)->nPos);
    return true;
  }));
  sl->SubscribeEvent(EventLButtonUp::EventID, Subscriber([&](EventArgs*) { return ++ups, true; }));
  sl->SetValue(45);
  EXPECT_TRUE(positions.empty()) << "values set by code raise nothing";
  // The thumb dragged to the far right: the maximum, and no further.
  const POINT grip = CenterOf(sl->GetThumbRect());
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(grip));
  SendMessageW(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(POINT{500, grip.y}));
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, At(POINT{500, grip.y}));
  EXPECT_EQ(sl->GetValue(), 90);
  EXPECT_EQ(ups, 1) << "the release is reported (the pages commit the value there)";
  // A click on the rail's middle jumps there; keys step by one.
  const RECT c = sl->GetClientRect();
  Click(hwnd(), POINT{(c.left + c.right) / 2, grip.y});
  EXPECT_EQ(sl->GetValue(), 45);
  Key(hwnd(), VK_RIGHT);
  Key(hwnd(), VK_HOME);
  EXPECT_EQ(positions, (std::vector<int>{90, 45, 46, 0}));
  sl->SetValue(500);
  EXPECT_EQ(sl->GetValue(), 90) << "kept within the range";
}

// ---- Menu

TEST_F(Controls, MenuFromResourceDeliversTheChosenItemsCommand) {
  InstallEnglish();
  Open(L"<button name='btn_menu' pos='10,10,@40,@24' text='≡'/>", 200, 150, 300, 200);
  SMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
  // Keys posted to the owner reach the menu's loop: Down thrice passes the checked item, Down
  // again skips the separator and the disabled item, Enter chooses.
  for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(hwnd(), WM_KEYDOWN, vk, 0);
  EXPECT_TRUE(menu.TrackPopupMenu(0, 210, 184, hwnd()));
  Pump();
  EXPECT_EQ(host_->commands, (std::vector<WPARAM>{MAKEWPARAM(6, 0)}));

  // Clicking an item while the menu shows; the menu is drawn translated, 10 scaled pixels
  // below a button as the caption bar opens it.
  host_->commands.clear();
  RECT shown{};
  host_->onUser = [&] {
    SHostWnd* wnd = SMenuEx::GetTrackingWnd();
    ASSERT_TRUE(wnd);
    shown = wnd->GetWindowRect();
    SWindow* guide = nullptr;
    for (int i = 0; i < wnd->GetRoot()->GetChild(0)->GetChildrenCount(); ++i)
      if (wnd->GetRoot()->GetChild(0)->GetChild(i)->GetID() == 1) guide = wnd->GetRoot()->GetChild(0)->GetChild(i);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->GetWindowText(), L"Software Guide");
    const POINT at = CenterOf(guide);
    MoveTo(wnd->m_hWnd, at);
    ASSERT_TRUE(wnd->SaveSnapshot(SnapshotPath("menu.png")));
    SendMessageW(wnd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(at));
    SendMessageW(wnd->m_hWnd, WM_LBUTTONUP, 0, At(at));
  };
  PostMessageW(hwnd(), WM_USER + 1, 0, 0);
  const RECT btn = GetScreenRect(host_->FindChildByName(L"btn_menu"));
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, btn.left, btn.bottom + 10, hwnd()), 1u);
  EXPECT_EQ(shown.left, btn.left);
  EXPECT_EQ(shown.top, btn.bottom + 10);
  EXPECT_GE(RectWidth(shown), 150) << "minWidth";
  Pump();
  EXPECT_TRUE(host_->commands.empty()) << "TPM_RETURNCMD returns the id instead of posting it";

  // Esc and a press elsewhere choose nothing.
  PostMessageW(hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 210, 184, hwnd()), 0u);
  PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{5, 5}));
  EXPECT_FALSE(menu.TrackPopupMenu(0, 210, 184, hwnd()));
  Pump();
  EXPECT_TRUE(host_->commands.empty());

  // No room to the right and below: the menu opens to the left of and above the point.
  Backend()->SetWorkArea(RECT{0, 0, 400, 300});
  host_->onUser = [&] {
    shown = SMenuEx::GetTrackingWnd()->GetWindowRect();
    SMenuEx::EndMenu();
  };
  PostMessageW(hwnd(), WM_USER + 1, 0, 0);
  menu.TrackPopupMenu(0, 390, 290, hwnd());
  EXPECT_EQ(shown.right, 390);
  EXPECT_EQ(shown.bottom, 290);
  Backend()->SetWorkArea(RECT{});
}

// ---- Focus navigation

TEST_F(Controls, TabMovesTheFocusThroughFocusableWindows) {
  Open(L"<edit name='a' pos='0,0,100,20'/><button name='skip' pos='0,30,100,50' text='not focusable'/>"
       L"<sliderbar name='b' pos='0,60,100,80'/><edit name='hidden' pos='0,90,100,110' show='0'/>"
       L"<edit name='c' pos='0,120,100,140' enable='0'/><listview name='d' pos='0,150,100,190'/>",
       0, 0, 120, 200);
  SWindow* a = Find<SWindow>(L"a");
  SWindow* b = Find<SWindow>(L"b");
  SWindow* d = Find<SWindow>(L"d");
  a->SetFocus();
  const std::vector<std::pair<bool, SWindow*>> steps = {{false, b}, {false, d}, {false, a}, {true, d}, {true, b}};
  for (const auto& [back, expected] : steps) {
    if (back) SendMessageW(hwnd(), WM_KEYDOWN, VK_SHIFT, 0);
    Key(hwnd(), VK_TAB);
    if (back) SendMessageW(hwnd(), WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(host_->GetFocus(), expected) << U8(expected->GetName());
  }
}
