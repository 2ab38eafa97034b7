// Layout: "pos" placement relative to the parent and siblings, linear layouts with weights,
// gravity, margins and intervals, and sizing to the content.
#include "platform/soui/controls/scontrols.h"
#include "soui_fixture.h"

using namespace SOUI;

namespace {

// Formats a rectangle as "left,top,right,bottom", so each check compares all four edges in one
// string and a failure prints them together.
std::string Str(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

}  // namespace

using Layouts = SouiTest;

TEST_F(Layouts, PosPlacesChildrenInTheParent) {
  struct Case {
    const wchar_t* xml;  // the last child is checked
    const char* expected;
  };
  // Every expected rectangle is worked out in the 400x300 parent. For example, '|0,|0' is the
  // centre (200,150), and an offset of -0.5,-0.7 on an 80x80 window moves it by -40,-56, giving
  // 160,94. '-35' counts from the right edge: 400-35=365. '[20' is the previous sibling's right
  // edge (60) plus 20, giving 80.
  const Case cases[] = {
      {L"<window pos='10,20' size='100,30'/>", "10,20,110,50"},
      {L"<window pos='0,0,-0,40'/>", "0,0,400,40"},
      {L"<window pos='|0,|0' size='80,80' offset='-0.5,-0.7'/>", "160,94,240,174"},
      {L"<window pos='-35,5' size='30,30'/>", "365,5,395,35"},
      {L"<window pos='%50,%25,-10,-10'/>", "200,75,390,290"},
      {L"<window pos='10,10' size='50,20'/><window pos='[20,|0' size='40,20'/>", "80,150,120,170"},
      {L"<window pos='10,10' size='50,20'/><window pos='{5,[-1' size='10,10'/>", "15,29,25,39"},
      {L"<window pos='10,10,@100,@30'/>", "10,10,110,40"},
      {L"<window pos='20,30' size='-2,-2'/>", "20,30,400,300"},
      {L"<window size='-2,-2'/>", "0,0,400,300"},
      {L"<window pos='|-10,0' width='20' height='-2'/>", "190,0,210,300"},
      {L"<window pos='30,30,10,10'/>", "30,30,30,30"},  // an inverted rectangle is empty
  };
  for (const auto& c : cases) {
    auto root = Build(c.xml);
    // Positions are resolved only when the root is given a rectangle, so each case is laid out
    // after this Move.
    root->Move(RECT{0, 0, 400, 300});
    // Only the last child is checked; any earlier child serves as the sibling that '[' and '{'
    // refer to.
    SWindow* last = root->GetWindow(GSW_LASTCHILD);
    ASSERT_TRUE(last);
    // The markup is appended to the failure message, so the failing case can be identified.
    EXPECT_EQ(Str(last->GetWindowRect()), c.expected) << U8(c.xml);
  }
}

// The margin of 1 shrinks the client rectangle inside the window rectangle. The padding of 10,5
// then insets the child further: 51+10=61 and 41+5=46 on the left and top, 249-10=239 and
// 139-5=134 on the right and bottom.
TEST_F(Layouts, PaddingMarginAndNestedParentsOffsetChildren) {
  auto root = Build(
      L"<window name='p' pos='50,40' size='200,100' padding='10,5,10,5' margin='1'>"
      L"  <window name='c' pos='0,0,-0,-0'/>"
      L"</window>");
  root->Move(RECT{0, 0, 400, 300});
  SWindow* p = root->FindChildByName(L"p");
  EXPECT_EQ(Str(p->GetWindowRect()), "50,40,250,140");
  EXPECT_EQ(Str(p->GetClientRect()), "51,41,249,139");
  EXPECT_EQ(Str(root->FindChildByName(L"c")->GetWindowRect()), "61,46,239,134");
  // Moving the parent moves the child.
  p->SetAttribute(L"pos", L"0,0");
  // Changing an attribute alone does not move anything; UpdateLayout recomputes the positions,
  // giving 0+1+10=11 and 0+1+5=6 for the child.
  root->UpdateLayout();
  EXPECT_EQ(Str(root->FindChildByName(L"c")->GetWindowRect()), "11,6,189,94");
}

// The inner height is 300-2*10=280. The fixed heights are a 40 and d and e 20 each, plus four
// intervals of 5, for 100 in all. The remaining 180 is split 1:2, giving b 60 (55..115) and c 120
// (120..240). d sits at the right: 190-50=140. e is centred by the box gravity: (200-60)/2=70.
TEST_F(Layouts, VerticalBoxSharesRoomByWeight) {
  auto root = Build(
      L"<window name='box' size='-2,-2' layout='vbox' interval='5' padding='10' gravity='center'>"
      L"  <window name='a' size='-2,40'/>"
      L"  <window name='b' size='-2,0' weight='1'/>"
      L"  <window name='c' size='-2,0' weight='2'/>"
      L"  <window name='d' size='50,20' layout_gravity='right'/>"
      L"  <window name='e' size='60,20'/>"
      L"</window>");
  root->Move(RECT{0, 0, 200, 300});
  EXPECT_EQ(Str(root->FindChildByName(L"a")->GetWindowRect()), "10,10,190,50");
  EXPECT_EQ(Str(root->FindChildByName(L"b")->GetWindowRect()), "10,55,190,115");
  EXPECT_EQ(Str(root->FindChildByName(L"c")->GetWindowRect()), "10,120,190,240");
  EXPECT_EQ(Str(root->FindChildByName(L"d")->GetWindowRect()), "140,245,190,265");
  EXPECT_EQ(Str(root->FindChildByName(L"e")->GetWindowRect()), "70,270,130,290");
}

// With gravity 'bottom', the rows 10 pixels high sit at 40..50. 'gone' has display='0' and takes
// no room, while 'kept' is only hidden and still holds 40..60. 'fill' takes 300-40-20-40=200
// pixels, and its extend insets it to 4..46.
TEST_F(Layouts, HorizontalBoxWithMarginsHiddenChildrenAndFill) {
  auto root = Build(
      L"<window name='row' size='-2,-2' layout='hbox' gravity='bottom'>"
      L"  <window name='a' size='30,10' extend='5,0,5,0'/>"
      L"  <window name='gone' size='100,10' visible='0' display='0'/>"
      L"  <window name='kept' size='20,10' visible='0'/>"
      L"  <window name='fill' size='-2,-2' extend='0,4,0,4'/>"
      L"  <window name='b' size='40,10'/>"
      L"</window>");
  root->Move(RECT{0, 0, 300, 50});
  EXPECT_EQ(Str(root->FindChildByName(L"a")->GetWindowRect()), "5,40,35,50");
  EXPECT_EQ(Str(root->FindChildByName(L"kept")->GetWindowRect()), "40,40,60,50") << "hidden, keeps its place";
  EXPECT_EQ(Str(root->FindChildByName(L"fill")->GetWindowRect()), "60,4,260,46");
  EXPECT_EQ(Str(root->FindChildByName(L"b")->GetWindowRect()), "260,40,300,50");
  // Showing the hidden child gives it its place back.
  root->FindChildByName(L"gone")->SetVisible(TRUE);
  // Once 'gone' is visible its 100 pixels come out of 'fill', which starts at 160.
  root->UpdateLayout();
  EXPECT_EQ(Str(root->FindChildByName(L"fill")->GetWindowRect()), "160,4,260,46");
}

// 'col' sizes to its content. Its height is 3+20+4+10+4+12+3=56. Its width is the widest child, 50
// plus the 5 extend or the minsize of 70, so 70+2*3=76. 'abs' takes the larger of 10+20 and the
// far-edge child's 25, which is 30.
TEST_F(Layouts, SizingToTheContent) {
  auto root = Build(
      L"<window name='col' pos='0,0' layout='vbox' interval='4' padding='3'>"
      L"  <window size='30,20'/>"
      L"  <window size='50,10' extend='0,0,5,0'/>"
      L"  <window name='min' size='-1,-1' minsize='70,12'/>"
      L"</window>"
      L"<window name='abs' pos='0,0'>"
      L"  <window pos='10,10' size='20,20'/>"
      L"  <window pos='-0,-0' size='25,5'/>"
      L"</window>");
  root->Move(RECT{0, 0, 400, 300});
  EXPECT_EQ(Str(root->FindChildByName(L"min")->GetWindowRect()), "3,41,73,53");
  EXPECT_EQ(Str(root->FindChildByName(L"col")->GetWindowRect()), "0,0,76,56");
  EXPECT_EQ(Str(root->FindChildByName(L"abs")->GetWindowRect()), "0,0,30,30")
      << "a child placed from the far edge counts with its size only";
}

// The bounds are kept loose because the text size depends on the font metrics.
TEST_F(Layouts, TextSizesTheWindowAndWrapsWithinAFixedWidth) {
  auto root = Build(
      L"<text name='one' pos='0,0' text='Hello world'/>"
      L"<window name='narrow' pos='0,50' width='60' layout='vbox'>"
      L"  <text name='wrapped' size='-2,-1' multiLines='1' text='Hello world, this wraps'/>"
      L"</window>");
  root->Move(RECT{0, 0, 400, 300});
  const RECT one = root->FindChildByName(L"one")->GetWindowRect();
  EXPECT_GT(one.right - one.left, 40);
  EXPECT_LT(one.right - one.left, 140);
  const LONG line = one.bottom - one.top;
  EXPECT_GT(line, 10);
  const RECT wrapped = root->FindChildByName(L"wrapped")->GetWindowRect();
  // The width of 60 comes from the parent through size '-2', and the height grows to fit the
  // wrapped lines.
  EXPECT_EQ(wrapped.right - wrapped.left, 60);
  EXPECT_GE(wrapped.bottom - wrapped.top, 2 * line) << "wrapped onto several lines";
  // A longer text makes a wrap-sized window wider after the next layout.
  root->FindChildByName(L"one")->SetWindowText(L"Hello world, and more words");
  root->UpdateLayout();
  EXPECT_GT(root->FindChildByName(L"one")->GetWindowRect().right, one.right);
}

// The pages fill the control below the 30-pixel header row.
TEST_F(Layouts, TabPagesFillTheAreaBelowTheHeaders) {
  auto root = Build(
      L"<tabctrl name='tab' size='-2,-2' tabHeight='30' tabWidth='80' curSel='1'>"
      L"  <page name='p0' title='A'><text name='t0' pos='0,0' text='zero'/></page>"
      L"  <page name='p1' title='B'/>"
      L"  <page name='p2' title='C'/>"
      L"</tabctrl>");
  root->Move(RECT{0, 0, 300, 200});
  auto* tab = root->FindChildByName2<STabCtrl>(L"tab");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->GetItemCount(), 3);
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(Str(tab->GetItem(0)->GetWindowRect()), "0,30,300,200");
  EXPECT_FALSE(tab->GetItem(0)->IsVisible());
  EXPECT_TRUE(tab->GetItem(1)->IsVisible());
  int changed = -1;
  tab->SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber([&](EventArgs* e) {
    changed = static_cast<EventTabSelChanged*>(e)->uNewSel;
    return true;
  }));
  // A page can be selected by its name; the changed event reports the new index, 2.
  EXPECT_TRUE(tab->SetCurSel(L"p2"));
  EXPECT_EQ(changed, 2);
  tab->SubscribeEvent(EVT_TAB_SELCHANGING, Subscriber([](EventArgs* e) {
    static_cast<EventTabSelChanging*>(e)->bCancel = TRUE;
    return true;
  }));
  // The changing handler cancels the switch, so SetCurSel returns false and the selection stays at
  // 2. Index 3 fails because it is past the last page.
  EXPECT_FALSE(tab->SetCurSel(0));
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_FALSE(tab->SetCurSel(3));
  EXPECT_EQ(tab->GetPageIndex(L"B", TRUE), 1);
}
