// The module lists' column headers: weighted widths that fill the header at any scale, fixed
// widths set by code, item texts, dividers, and the proportional variant.
#include <gtest/gtest.h>

#include "platform/soui/shostwnd.h"
#include "platform/soui/srect.h"
#include "test_skins.h"
#include "ui/header_ctrl_ex.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

// The PDF page's columns: 260 (weight 1), 88, 88, 180, 118; 734 in all.
const wchar_t kPdfHeader[] =
    L"<ctrlheader name='hdr' pos='0,0' size='%d,30' matchParent='1' %ls>"
    L"<items><item width='260' weight='1'>\u3000 文件名称</item><item width='88'>\u00a0 原文件大小</item>"
    L"<item width='88'>\u00a0 压缩后大小</item><item width='180'>\u00a0 状态</item>"
    L"<item width='118'>\u00a0 操作</item></items></ctrlheader>";

// Each Open makes a new host of the given width and 100 px high, replacing the last one together
// with its controls, fills it from the markup, renders it once and returns the control named
// "hdr".
class HeaderCtrl : public UiTest {
 protected:
  template <class T = SCtrlHeaderCtrl>
  T* Open(const SStringW& markup, int width = 1300) {
    host_ = std::make_unique<SHostWnd>();
    EXPECT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, width, 100));
    host_->GetRoot()->CreateChildrenFromXml(markup);
    host_->Render();
    return host_->FindChildByName2<T>(L"hdr");
  }
  // Fills the PDF header's width and any extra attributes into the markup.
  static SStringW PdfHeader(int width, const wchar_t* extra = L"") {
    SStringW s;
    s.Format(kPdfHeader, width, extra);
    return s;
  }
  void TearDown() override {
    // The host goes before the base fixture's tear-down.
    host_.reset();
    UiTest::TearDown();
  }
  std::unique_ptr<SHostWnd> host_;
};

// The pixel widths of all items, in order.
std::vector<int> Widths(SHeaderCtrl* h) {
  std::vector<int> w;
  for (int i = 0; i < h->GetItemCount(); ++i) w.push_back(h->GetItemWidth(i));
  return w;
}

}  // namespace

TEST_F(HeaderCtrl, WeightedWidthsFillTheHeaderAtEveryScale) {
  struct Case {
    int width;  // pixels
    int scale;
    const wchar_t* extra;
    int first;  // layout units
    int total;  // pixels
  } cases[] = {
      {1000, 100, L"", 526, 1000},             // 266 left over
      {1200, 150, L"", 326, 1200},             // 800 units: 66 left over
      {600, 100, L"", 126, 600},               // 134 missing
      {600, 100, L"weightEx='1'", 260, 734},   // ... but the first column keeps its base width
      {734, 100, L"", 260, 734},
  };
  for (const Case& c : cases) {
    // The base widths add up to 734, and only the first column is weighted. At 1000 px it gets the
    // 266 left over, 526; at 1200 px and scale 150 the header is 800 units, so 326; at 600 px, 134
    // too few, it shrinks to 126.
    SCtrlHeaderCtrl* h = Open(PdfHeader(c.width, c.extra));
    ASSERT_TRUE(h);
    host_->SetScale(c.scale);
    host_->Render();
    // The layout's size is in layout units: give the header exactly the case's pixels.
    RECT rc = h->GetWindowRect();
    // The width is set in pixels after the scale change, so the header sees exactly the case's
    // size.
    rc.right = rc.left + c.width;
    h->Move(rc);
    ASSERT_NE(h->GetItem(0), nullptr);
    EXPECT_EQ(static_cast<int>(h->GetItem(0)->cx.fSize), c.first) << c.width << " at " << c.scale;
    // Units become pixels rounded to nearest: 326 at 150 gives (48900 + 50) / 100 = 489.
    EXPECT_EQ(h->GetItemWidth(0), (c.first * c.scale + 50) / 100) << c.width << " at " << c.scale;
    EXPECT_EQ(static_cast<int>(h->GetItem(4)->cx.fSize), 118) << "unweighted columns keep their width";
    // With weightEx the first column does not shrink, so the total stays 734 and exceeds the 600
    // px header.
    EXPECT_EQ(h->GetTotalWidth(), c.total) << c.width << " at " << c.scale;
    EXPECT_TRUE(h->IsFixWidth()) << "no divider can be dragged";
  }
}

TEST_F(HeaderCtrl, LaterWeightsTakeTheirShareAndTheFirstTheRest) {
  // Item c has weight 2 of the total weight 3, so it takes its share of the spare width; the first
  // item takes whatever is left.
  SCtrlHeaderCtrl* h = Open(
      L"<ctrlheader name='hdr' pos='0,0' size='400,30' matchParent='1'>"
      L"<items><item width='100' weight='1'>a</item><item width='100'>b</item><item width='100' weight='2'>c</item>"
      L"</items></ctrlheader>");
  ASSERT_TRUE(h);
  EXPECT_EQ(Widths(h), (std::vector<int>{134, 100, 166}));  // 100 left over: 66 for weight 2, 34 remain
  EXPECT_EQ(h->GetTotalWidth(), 400);
}

TEST_F(HeaderCtrl, ItemWidthsAndTextsSetByCode) {
  SCtrlHeaderCtrl* h = Open(PdfHeader(1000));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->GetItemText(0), L"\u3000 文件名称") << "the ideographic space stays";
  EXPECT_EQ(h->GetItemText(1), L"\u00a0 原文件大小");
  // 2000 is more than the 734 all base widths make together.
  EXPECT_FALSE(h->SetItemWidth(1, 2000)) << "more than all base widths together";
  EXPECT_FALSE(h->SetItemWidth(7, 50)) << "no such item";
  EXPECT_FALSE(h->SetItemWidth(1, -1));
  EXPECT_TRUE(h->SetItemWidth(1, 100));
  EXPECT_EQ(h->GetItemWidth(1), 100);
  // The new base width takes effect at once, but the first column is only recomputed when the size
  // changes.
  EXPECT_EQ(h->GetItemWidth(0), 526) << "the weighted share waits for the next size change";
  RECT rc = h->GetWindowRect();
  // One more pixel is enough to count as a size change and recompute the weighted share.
  rc.right += 1;
  h->Move(rc);
  EXPECT_EQ(h->GetItemWidth(0), 515);  // 1001 - 746 + 260
  EXPECT_TRUE(h->SetItemWidth(0, 0));
  EXPECT_TRUE(h->SetItemText(0, L"图片名称"));
  // Five items means index 5 is out of range.
  EXPECT_FALSE(h->SetItemText(5, L"x"));

  // Without "matchParent" there are no base widths to set.
  SCtrlHeaderCtrl* plain = Open(L"<ctrlheader name='hdr' size='300,30'><items><item width='80'>  a \t</item></items>"
                                L"</ctrlheader>");
  // Plain spaces and tabs are trimmed from item texts, unlike the ideographic and no-break spaces
  // above.
  EXPECT_EQ(plain->GetItemText(0), L"a");
  EXPECT_FALSE(plain->SetItemWidth(0, 40));
  EXPECT_FALSE(plain->IsFixWidth());

  // Without "items" the header fails its creation and has no items.
  SCtrlHeaderCtrl* none = Open(L"<ctrlheader name='hdr' size='300,30'/>");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetItemCount(), 0);
  EXPECT_FALSE(none->SetItemText(0, L"x"));
  pugi::xml_document doc;
  doc.load_string("<ctrlheader/>");
  SAutoRefPtr<SCtrlHeaderCtrl> bare(new SCtrlHeaderCtrl(), false);
  // Initialising a bare header from the same markup reports the failure directly.
  EXPECT_FALSE(bare->InitFromXml(doc.first_child()));
}

TEST_F(HeaderCtrl, DividersAndTheOrdinaryPointer) {
  const COLORREF line = RGBA(0xFF, 0, 0, 0xFF);
  uitest::AddColorSkin(*app_, L"divider", 1, 10, {line, line, line, line});
  // Three 100 px items with the red divider skin, no item skin and a divider after the last item.
  SCtrlHeaderCtrl* h = Open(
      L"<ctrlheader name='hdr' pos='0,0' size='300,30' dividerSkin='divider' dividerRight='1' itemSkin=''"
      L" colorText='#FFFFFF'><items><item width='100'>a</item><item width='100'>b</item><item width='100'>c</item>"
      L"</items></ctrlheader>");
  ASSERT_TRUE(h);
  SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
  // Dividers are drawn only at item boundaries: x 100 and 200, plus 299 at the right edge, never
  // at 0 or in an item's middle.
  EXPECT_NE(shot->PixelAt(0, 15), line) << "none left of the first item";
  EXPECT_EQ(shot->PixelAt(100, 15), line);
  EXPECT_EQ(shot->PixelAt(200, 15), line);
  EXPECT_EQ(shot->PixelAt(299, 15), line) << "dividerRight";
  EXPECT_NE(shot->PixelAt(150, 15), line);

  // Over a divider the pointer stays the ordinary one.
  SendMessageW(host_->m_hWnd, WM_MOUSEMOVE, 0, uitest::At(POINT{100, 15}));
  EXPECT_EQ(host_->GetCursorName(), L"arrow");
}

TEST_F(HeaderCtrl, ProportionalWidths) {
  auto* h = Open<SHeaderCtrlEx>(
      L"<header2 name='hdr' pos='0,0' size='500,30' matchParent='1'>"
      L"<items><item width='100'>a</item><item width='0'>b</item><item width='150'>c</item></items></header2>");
  ASSERT_TRUE(h);
  // The base widths 100, 0 and 150 add up to 250; a 500 px header doubles each one, so the
  // zero-width item stays at 0.
  EXPECT_EQ(Widths(h), (std::vector<int>{200, 0, 300}));
  EXPECT_TRUE(h->MatchesTag(L"header2") && h->MatchesTag(L"header") && !h->MatchesTag(L"ctrlheader"));
}
