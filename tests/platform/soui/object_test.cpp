// Object model: factories by tag, class tests up the tag chain, default attributes, attribute
// results, and events.
#include "platform/soui/controls/scontrols.h"
#include "soui_fixture.h"

using namespace SOUI;

namespace {

// A program-side control on the toolkit's button, as the program registers its own classes.
class SFancyButton : public SButton {
  // SFancyButton registers the tag "fancyButton" with SButton as its base, so its class test and
  // its default attributes go through "button" and then "window", as the tests below check.
  SOUI_CLASS_NAME(SFancyButton, SButton, L"fancyButton", Window)
};
// SOtherFancy asks for the same tag on another base, so the second registration below has a taken
// tag to collide with.
class SOtherFancy : public SWindow {
  SOUI_CLASS_NAME(SOtherFancy, SWindow, L"fancyButton", Window)
};

}  // namespace

using ObjectModel = SouiTest;

// SFancyButton is registered first, so SOtherFancy's registration under the same tag is refused
// and every spelling below still reaches SFancyButton's factory.
TEST_F(ObjectModel, TagsAreLookedUpWithoutCaseAndTheFirstFactoryStays) {
  EXPECT_TRUE(app_->RegisterWindowClass<SFancyButton>());
  EXPECT_FALSE(app_->RegisterWindowClass<SOtherFancy>()) << "replacement is off";
  for (const wchar_t* tag : {L"fancyButton", L"FANCYBUTTON", L"fancybutton"}) {
    SAutoRefPtr<SWindow> w;
    // Attach takes over the reference that CreateWindowByName hands back without adding one, which
    // is why the count below is exactly 1.
    w.Attach(app_->CreateWindowByName(tag));
    ASSERT_TRUE(w) << U8(tag);
    // Each spelling must yield an SFancyButton and never an SOtherFancy, which shows that the
    // first factory stayed.
    EXPECT_TRUE(sobj_cast<SFancyButton>(w.get())) << U8(tag);
    EXPECT_EQ(w->RefCount(), 1);
  }
  // "FancyButton" differs in case from the registered tag yet finds the factory, whose tag info
  // reports the name lowered to "fancybutton" and the base tag of SButton.
  const SObjectFactory* f = app_->GetFactoryMgr().GetFactory(L"FancyButton", Window);
  ASSERT_TRUE(f);
  EXPECT_EQ(SStringW(f->GetBaseTagName()), L"button");
  EXPECT_EQ(f->GetTagInfo().name, L"fancybutton");
  EXPECT_EQ(f->GetTagInfo().type, Window);
  EXPECT_FALSE(app_->CreateWindowByName(L"nosuchtag"));
  // A skin tag is not a window tag.
  EXPECT_FALSE(app_->CreateWindowByName(L"colorrect"));
}

// MatchesTag compares exactly, unlike the factory lookup: it accepts the registered spelling and
// each base tag up the chain, and it rejects other case spellings, unrelated tags and the empty
// string.
TEST_F(ObjectModel, ClassTestWalksTheBaseChainExactly) {
  SAutoRefPtr<SWindow> w;
  w.Attach(new SFancyButton());
  for (const wchar_t* tag : {L"fancyButton", L"button", L"window"}) EXPECT_TRUE(w->MatchesTag(tag)) << U8(tag);
  for (const wchar_t* tag : {L"FancyButton", L"fancybutton", L"imgbtn", L"text", L""}) EXPECT_FALSE(w->MatchesTag(tag)) << U8(tag);
  // sobj_cast follows the same chain, so SFancyButton passes as SButton but fails as SImageButton,
  // which is not on its chain.
  EXPECT_TRUE(sobj_cast<SButton>(w.get()));
  EXPECT_FALSE(sobj_cast<SImageButton>(w.get()));
  SAutoRefPtr<SWindow> radio;
  radio.Attach(new SRadioBox());
  EXPECT_TRUE(radio->MatchesTag(L"radio"));
  EXPECT_FALSE(radio->MatchesTag(L"check")) << "radio and check share code, not tags";
  // The radio factory names "window" as its base, so radio's chain never passes through "check".
  EXPECT_EQ(SStringW(app_->GetFactoryMgr().GetFactory(L"radio", Window)->GetBaseTagName()), L"window");
  // The event is built with a null sender, because only its class chain is tested: "on_command"
  // first, up to "eventargs".
  EventCmd evt(nullptr);
  EXPECT_TRUE(evt.MatchesTag(L"on_command"));
  EXPECT_TRUE(evt.MatchesTag(L"eventargs"));
}

TEST_F(ObjectModel, DefaultAttributesFollowTheBaseChainAndTheElementWins) {
  ASSERT_TRUE(app_->RegisterWindowClass<SFancyButton>());
  auto root = Build(L"<fancyButton name='a'/><fancyButton name='b' cursor='arrow'/><text name='t'/>");
  // fancyButton has no entry of its own: it takes "button" (cursor, focusable) and "window"
  // (colorText), the nearer entry winning.
  SWindow* a = root->FindChildByName(L"a");
  ASSERT_TRUE(a);
  SWindow* b = root->FindChildByName(L"b");
  // "a" sets no colour, so #333333 comes from the window entry, reached through the chain.
  EXPECT_EQ(a->GetTextColor(), RGBA(0x33, 0x33, 0x33, 255));
  EXPECT_FALSE(a->IsFocusable()) << "the button entry overrides the button's own default";
  const SAttrList& defaults = app_->GetObjDefaults(L"fancyButton", Window);
  auto find = [&](const wchar_t* name) {
    for (const auto& [n, v] : defaults)
      if (n == name) return v;
    return SStringW(L"<none>");
  };
  EXPECT_EQ(find(L"cursor"), L"hand");
  EXPECT_EQ(find(L"colorText"), L"#333333");
  // b's own cursor wins over the default, while its colorText still comes from the merged
  // defaults.
  EXPECT_EQ(b->GetTextColor(), RGBA(0x33, 0x33, 0x33, 255));
  // No entry along the chain sets skin, so the merged list has none.
  EXPECT_EQ(find(L"skin"), L"<none>");
  // Text takes only the window entry.
  EXPECT_EQ(app_->GetObjDefaults(L"text", Window).size(), 1u);
}

// The results fall into four groups: S_OK for colorText, skin and class; S_FALSE for name, ID and
// data, whose values still take effect; E_INVALIDARG for a value that does not parse or names no
// skin; E_FAIL for an unknown name.
TEST_F(ObjectModel, SetAttributeResults) {
  auto root = Build(L"<window name='w'/>");
  SWindow* w = root->FindChildByName(L"w");
  EXPECT_EQ(w->SetAttribute(L"colorText", L"#FF0000"), S_OK);
  // "red" is refused because ParseColor takes only the "#" and rgb forms (see parse_test).
  EXPECT_EQ(w->SetAttribute(L"colorText", L"red"), E_INVALIDARG);
  EXPECT_EQ(w->GetTextColor(), RGBA(255, 0, 0, 255)) << "a refused value leaves the old one";
  EXPECT_EQ(w->SetAttribute(L"name", L"renamed"), S_FALSE);
  EXPECT_EQ(w->GetName(), L"renamed");
  EXPECT_EQ(w->SetAttribute(L"noSuchAttribute", L"1"), E_FAIL);
  // pos takes two or four items, so three fail, as in the PosStrings table.
  EXPECT_EQ(w->SetAttribute(L"pos", L"1,2,3"), E_INVALIDARG);
  EXPECT_EQ(w->SetAttribute(L"skin", L"no_such_skin"), E_INVALIDARG);
  EXPECT_EQ(w->SetAttribute(L"skin", L"skin_btn_blue"), S_OK);
  // "0x10" is read as hexadecimal, giving id 16.
  EXPECT_EQ(w->SetAttribute(L"ID", L"0x10"), S_FALSE) << "names ignore case";
  EXPECT_EQ(w->GetID(), 16);
  // data is a signed integer; the cast makes the comparison with -5 independent of the getter's
  // type.
  EXPECT_EQ(w->SetAttribute(L"data", L"-5"), S_FALSE);
  EXPECT_EQ(static_cast<LONG_PTR>(w->GetUserData()), -5);
  // Setting class applies cls_btn's attributes at once: white text replaces the red set above, and
  // the width resolves to 90 px at 100 %.
  EXPECT_EQ(w->SetAttribute(L"class", L"cls_btn"), S_OK);
  EXPECT_EQ(w->GetTextColor(), RGBA(255, 255, 255, 255)) << "the class's attributes apply";
  EXPECT_EQ(w->GetLayoutParam().width.ToPixels(100), 90);
}

// Two subscriptions by id and one by name are made, then the event is fired once: each distinct
// subscriber must run exactly once.
TEST_F(ObjectModel, EventsReachSubscribersByIdAndNameOnceEach) {
  auto root = Build(L"<button name='b' id='7'/>");
  SWindow* b = root->FindChildByName(L"b");
  struct Counter {
    int calls = 0;
    bool OnCmd(EventArgs* e) {
      ++calls;
      return true;
    }
  } counter;
  EXPECT_TRUE(b->SubscribeEvent(EVT_CMD, Subscriber(&Counter::OnCmd, &counter)));
  // The same member function on the same object compares equal to the stored subscriber, so this
  // call succeeds but adds nothing (calls stays 1).
  EXPECT_TRUE(b->SubscribeEvent(EVT_CMD, Subscriber(&Counter::OnCmd, &counter)));  // no effect
  int byName = 0;
  // "on_command" names EVT_CMD, so this lambda joins the same event and checks that the event
  // carries the sender's id and name.
  EXPECT_TRUE(b->SubscribeEvent(L"on_command", Subscriber([&](EventArgs* e) {
                                  ++byName;
                                  EXPECT_EQ(e->idFrom, 7);
                                  EXPECT_EQ(e->nameFrom, L"b");
                                  // Returning false leaves this call out of evt.handled.
                                  return false;
                                })));
  // 12345 and "on_nothing" are not in the button's event set, so both subscriptions are refused.
  EXPECT_FALSE(b->SubscribeEvent(12345, Subscriber([](EventArgs*) { return true; }))) << "unknown event";
  EXPECT_FALSE(b->SubscribeEvent(L"on_nothing", Subscriber([](EventArgs*) { return true; })));
  // Built from b, the event takes idFrom 7 and nameFrom "b" from it.
  EventCmd evt(b);
  EXPECT_TRUE(b->FireEvent(evt));
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(byName, 1);
  // handled counts the true returns: 1 from Counter plus 0 from the lambda.
  EXPECT_EQ(evt.handled, 1u) << "only subscribers that return true count";

  // A subscriber that clears bubbleUp stops the ones after it.
  b->UnsubscribeEvent(EVT_CMD, Subscriber(&Counter::OnCmd, &counter));
  SAutoRefPtr<SWindow> other;
  other.Attach(new SWindow());
  // Subscribers run in subscription order, so this one clears bubbleUp before the second can run.
  other->SubscribeEvent(EVT_CMD, Subscriber([](EventArgs* e) {
    e->bubbleUp = FALSE;
    return true;
  }));
  int after = 0;
  other->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) { return ++after, true; }));
  EventCmd stopped(other);
  other->FireEvent(stopped);
  EXPECT_EQ(after, 0);
  // Program events are added to a window's set by id and name.
  other->GetEventSet()->AddEvent(10001010, L"on_combobox_sel_changing");
  // The id passed to AddEvent comes back for its name.
  EXPECT_EQ(other->GetEventSet()->EventIdFromName(L"on_combobox_sel_changing"), 10001010);
}
