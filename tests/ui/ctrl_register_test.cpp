// The program's layout elements: each tag in any letter case makes its class, of its kind, with
// its base tag and class-test chain and its own events; defaults come from the UI definition's
// entries along the base tags; a second registration keeps the first.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "online/wke_webkit.h"
#include "platform/soui/shostwnd.h"
#include "ui/controls/combobox_ex.h"
#include "ui/controls/ctrl_register.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/gif_player.h"
#include "ui/controls/icon_ex.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/controls/skin_gif.h"
#include "ui/controls/stars_rating.h"
#include "ui/controls/switch_control.h"
#include "ui/ctrl_part.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui_fixture.h"

using namespace SOUI;

using CtrlRegister = UiTest;

// Each row is checked against the application's factory. The tags are written in mixed case (e.g.
// "HEADER2", "captionEX", "GIF"), so every row also checks that lookup ignores letter case.
TEST_F(CtrlRegister, EveryTagMakesItsClassInAnyCase) {
  // One row per registered tag: kind is the factory kind it is created under (Window or Skin),
  // base is what GetBaseTagName must report for it, and isClass tests the C++ type of the created
  // object.
  struct Case {
    const wchar_t* tag;  // as a layout might write it
    int kind;
    const wchar_t* base;
    // A dynamic_cast test, so an object of a subclass of the expected type would pass as well.
    std::function<bool(SObject*)> isClass;
    // Only the listed names are checked, and a chain may stop before the root: "captionex" lists
    // no "window".
    std::vector<const wchar_t*> chain;  // class tests that hold, exactly as written
    // Pairs of event id and event name that the created window's event set must map to each other;
    // the list is empty for tags with no events of their own.
    std::vector<std::pair<int, const wchar_t*>> events;
  } cases[] = {
      {L"MCListViewEx", Window, L"div", [](SObject* o) { return dynamic_cast<SMCListViewEx*>(o) != nullptr; },
       {L"mclistviewex", L"div", L"window"}, {}},
      {L"HEADER2", Window, L"header", [](SObject* o) { return dynamic_cast<SHeaderCtrlEx*>(o) != nullptr; },
       {L"header2", L"header", L"window"}, {}},
      {L"Part", Window, L"captionex", [](SObject* o) { return dynamic_cast<SCtrlPart*>(o) != nullptr; },
       {L"part", L"captionex", L"caption"}, {}},
      {L"captionEX", Window, L"caption", [](SObject* o) { return dynamic_cast<SCaptionEx*>(o) != nullptr; },
       {L"captionex", L"caption"}, {}},
      {L"CtrlHeader", Window, L"header", [](SObject* o) { return dynamic_cast<SCtrlHeaderCtrl*>(o) != nullptr; },
       {L"ctrlheader", L"header", L"window"}, {}},
      {L"iconex", Window, L"icon", [](SObject* o) { return dynamic_cast<SCtrlIConEx*>(o) != nullptr; },
       {L"iconex", L"icon", L"window"}, {}},
      {L"wkewebkit", Window, L"window", [](SObject* o) { return dynamic_cast<SWkeWebkit*>(o) != nullptr; },
       {L"wkeWebkit", L"window"}, {{32071414, L"on_wkenotify"}}},
      {L"ImgEx", Window, L"img", [](SObject* o) { return dynamic_cast<SImageWndEx*>(o) != nullptr; },
       {L"imgex", L"img", L"window"}, {}},
      {L"COMBOBOXEX", Window, L"combobase", [](SObject* o) { return dynamic_cast<SComboBoxEx*>(o) != nullptr; },
       {L"comboboxEx", L"combobase", L"window"},
       {{10001010, L"on_combobox_sel_changing"}, {12001, L"on_listbox_sel_changed"}}},
      {L"listboxex", Window, L"listbox", [](SObject* o) { return dynamic_cast<SListBoxEx*>(o) != nullptr; },
       {L"listboxEx", L"listbox", L"scrollview", L"div"}, {}},
      {L"GifPlayer", Window, L"window", [](SObject* o) { return dynamic_cast<SGifPlayer*>(o) != nullptr; },
       {L"gifplayer", L"window"}, {}},
      {L"GIF", Skin, L"skinani", [](SObject* o) { return dynamic_cast<SSkinGif*>(o) != nullptr; },
       {L"gif", L"skinani", L"skinObjBase"}, {}},
      {L"SwitchControl", Window, L"sliderbar", [](SObject* o) { return dynamic_cast<SWitchControl*>(o) != nullptr; },
       {L"switchcontrol", L"sliderbar", L"progress", L"window"}, {{10001234, L"on_switch_select_change"}}},
      {L"ChatEdit", Window, L"richedit", [](SObject* o) { return dynamic_cast<SChatEdit*>(o) != nullptr; },
       {L"chatedit", L"richedit", L"div"}, {{10000500, L"on_chatedit_key_return"}}},
      {L"EDIT2", Window, L"edit", [](SObject* o) { return dynamic_cast<SCtrlEditEx*>(o) != nullptr; },
       {L"edit2", L"edit", L"richedit", L"div"}, {{10000011, L"on_richedit_edit_end"}}},
      {L"StarsRating", Window, L"window", [](SObject* o) { return dynamic_cast<SStarsRating*>(o) != nullptr; },
       {L"starsrating", L"window"}, {}},
  };
  SObjectFactoryMgr& mgr = app_->GetFactoryMgr();
  for (const Case& c : cases) {
    // Passing false lets the pointer take over the reference CreateObject returns instead of
    // adding one, so each object is released at the end of its iteration.
    SAutoRefPtr<SObject> obj(mgr.CreateObject(c.tag, c.kind), false);
    // ASSERT ends the whole test at the first tag the factory cannot make, since every later check
    // dereferences obj.
    ASSERT_TRUE(obj) << U8(c.tag);
    EXPECT_TRUE(c.isClass(obj)) << U8(c.tag);
    // The object must report the same kind it was created under, so a tag registered under the
    // wrong kind fails here even when the creation succeeds.
    EXPECT_EQ(obj->GetObjectType(), c.kind) << U8(c.tag);
    EXPECT_EQ(mgr.GetBaseTagName(c.tag, c.kind), c.base) << U8(c.tag);
    for (const wchar_t* name : c.chain) EXPECT_TRUE(obj->MatchesTag(name)) << U8(c.tag) << " is " << U8(name);
    for (const auto& [id, name] : c.events) {
      // Events belong to windows. Every row with events in the table is of Window kind, so this
      // cast is expected to succeed.
      auto* wnd = dynamic_cast<SWindow*>(obj.get());
      ASSERT_TRUE(wnd);
      EXPECT_EQ(wnd->GetEventSet()->EventIdFromName(name), id) << U8(c.tag) << " " << U8(name);
    }
  }
  // "gif" is registered above under the Skin kind. Asking for it by window name must give null,
  // which the wrapper then tests as false.
  EXPECT_FALSE(SAutoRefPtr<SWindow>(app_->CreateWindowByName(L"gif"), false)) << "a skin, never a window";
  // Registered already (by the set-up): the first registrations stay.
  EXPECT_EQ(RegisterUiControls(*app_), 0);
}

// A real host window is built from XML. Attributes that an element leaves out come from the UI
// definition's entries for its tag and then for its base tags, and attributes written on the
// element win over both.
TEST_F(CtrlRegister, DefaultsFollowTheBaseTags) {
  SHostWnd host;
  // The 400x200 popup leaves room for both combo boxes at y 10 and 60 and for the list view at x
  // 150.
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 400, 200));
  host.GetRoot()->CreateChildrenFromXml(
      L"<comboboxEx name='plain' pos='10,10' size='100,30'/>"
      L"<comboboxEx name='own' pos='10,60' size='100,30' cursor='ibeam' focusable='1'/>"
      L"<mclistviewex name='lv' pos='150,10' size='200,150'><ctrlheader><items><item>a</item></items></ctrlheader>"
      L"<template itemHeight='20'/></mclistviewex>");
  // Render lays the children out, so their rectangles exist before the mouse moves below hit-test
  // them.
  host.Render();
  auto* plain = host.FindChildByName2<SComboBoxEx>(L"plain");
  auto* own = host.FindChildByName2<SComboBoxEx>(L"own");
  ASSERT_TRUE(plain && own);
  EXPECT_FALSE(plain->IsFocusable()) << "its own entry";
  EXPECT_TRUE(own->IsFocusable()) << "the element's attribute wins";
  EXPECT_EQ(plain->GetTextColor(), RGBA(0x33, 0x33, 0x33, 0xFF)) << "the window entry's text colour";
  // (50,25) lies inside 'plain' (x 10..110, y 10..40), which sets no cursor attribute, so its hand
  // cursor comes from the defaults.
  SendMessageW(host.m_hWnd, WM_MOUSEMOVE, 0, uitest::At(POINT{50, 25}));
  EXPECT_EQ(host.GetCursorName(), L"hand");
  // (50,75) lies inside 'own' (y 60..90), whose cursor='ibeam' overrides the default.
  SendMessageW(host.m_hWnd, WM_MOUSEMOVE, 0, uitest::At(POINT{50, 75}));
  EXPECT_EQ(host.GetCursorName(), L"ibeam");
  auto* lv = host.FindChildByName2<SMCListViewEx>(L"lv");
  ASSERT_TRUE(lv && lv->GetItemLocator());
  // The divider size and the focusable flag of the list view come from defaults, because the
  // element sets neither.
  EXPECT_EQ(lv->GetItemLocator()->GetDividerSize(), 1);
  EXPECT_TRUE(lv->IsFocusable());
  // The template's itemHeight of 20 becomes the vertical scroll line size.
  EXPECT_EQ(lv->GetScrollLineSize(TRUE), 20) << "rows scroll by their height";
}
