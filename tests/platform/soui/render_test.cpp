// Offscreen rendering: a window built from a layout with Chinese texts, translated through the
// English table, rendered with Cairo and Pango and saved as PNG (to be looked at); pixels show
// the skins, states and text.
#include <filesystem>
#include <pango/pangocairo.h>
#include <thread>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/sfont_warmup.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/message.h"
#include "soui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;

namespace {

std::string SnapshotPath(const char* name) {
  // The directory is created on demand, so the first snapshot of a run can be saved.
  std::filesystem::create_directories(SOUI_SNAPSHOT_DIR);
  return std::string(SOUI_SNAPSHOT_DIR) + "/" + name;
}

// How many pixels of a rectangle differ clearly from a colour.
int PixelsUnlike(SBitmap* bmp, const RECT& rc, COLORREF color) {
  // Each pixel's distance is the sum of absolute red, green and blue differences (0 to 765), and
  // only distances over 120 count; alpha is ignored. White text on the blue fill counts: 254 + 128
  // + 0 = 382.
  int n = 0;
  for (LONG y = rc.top; y < rc.bottom; ++y)
    for (LONG x = rc.left; x < rc.right; ++x) {
      const COLORREF p = bmp->PixelAt(x, y);
      const int d = std::abs(GetRValue(p) - GetRValue(color)) + std::abs(GetGValue(p) - GetGValue(color)) +
                    std::abs(GetBValue(p) - GetBValue(color));
      n += d > 120 ? 1 : 0;
    }
  return n;
}

}  // namespace

using Rendering = SouiTest;

TEST_F(Rendering, TranslatedDialogSnapshot) {
  // The English table is installed before the host is built, because layout texts are translated
  // when they are built.
  InstallEnglish();
  SHostWnd host(L"LAYOUT:dlg_main");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_EQ(host.FindChildByName(L"title_name")->GetWindowText(), L"Tip");
  EXPECT_EQ(host.FindChildByName(L"btn_ok")->GetWindowText(), L"OK");
  const std::string path = SnapshotPath("dlg_main_en.png");
  ASSERT_TRUE(host.SaveSnapshot(path));
  // More than 1000 bytes shows that the PNG holds a drawn picture.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);

  SAutoRefPtr<SBitmap> shot;
  // Render followed by Snapshot gives a new bitmap; Attach takes it over and releases the previous
  // one.
  shot.Attach(host.Render().Snapshot());
  // 420 × 240 at 100 %; the scaled test below expects 630 = 420 × 150 / 100.
  ASSERT_EQ(shot->Width(), 420);
  ASSERT_EQ(shot->Height(), 240);
  EXPECT_EQ(GetAValue(shot->PixelAt(0, 0)), 0) << "a translucent host is transparent outside its shadow";
  EXPECT_EQ(shot->PixelAt(200, 150), RGBA(255, 255, 255, 255)) << "the shadow skin fills the inside";
  const RECT ok = host.FindChildByName(L"btn_ok")->GetWindowRect();
  // The sample point sits 3 px in and 6 px down from the button's corner: inside the skin fill,
  // clear of the rounded corner and of the centred text.
  const POINT edge{ok.left + 3, ok.top + 6};
  EXPECT_EQ(shot->PixelAt(edge.x, edge.y), RGBA(0x01, 0x7F, 0xFF, 255)) << "the button's normal state";
  // More than 20 pixels far from the fill show that text was drawn over it.
  EXPECT_GT(PixelsUnlike(shot, ok, RGBA(0x01, 0x7F, 0xFF, 255)), 20) << "its white text";
  const RECT title = host.FindChildByName(L"title_name")->GetWindowRect();
  EXPECT_GT(PixelsUnlike(shot, title, RGBA(0xF5, 0xF7, 0xFA, 255)), 20) << "the title's text";
  const RECT line2 = host.FindChildByName(L"txt_line2")->GetWindowRect();
  EXPECT_GT(line2.right - line2.left, 200) << "the untranslated Chinese line";

  // Hovering the button repaints it in its hover colour.
  SendMessageW(host.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
  shot.Attach(host.Render().Snapshot());
  EXPECT_EQ(shot->PixelAt(edge.x, edge.y), RGBA(0xFF, 0x80, 0x00, 255));
  // WM_MOUSELEAVE returns the button to its normal state, and the blue comes back.
  SendMessageW(host.m_hWnd, WM_MOUSELEAVE, 0, 0);
  shot.Attach(host.Render().Snapshot());
  EXPECT_EQ(shot->PixelAt(edge.x, edge.y), RGBA(0x01, 0x7F, 0xFF, 255));
}

TEST_F(Rendering, ChineseDialogSnapshotAndScaledSnapshot) {
  SHostWnd host(L"LAYOUT:dlg_main");
  ASSERT_TRUE(host.Create(nullptr));
  // Without a translator the layout's own Chinese text stays.
  EXPECT_EQ(host.FindChildByName(L"btn_ok")->GetWindowText(), L"确定");
  ASSERT_TRUE(host.SaveSnapshot(SnapshotPath("dlg_main_zh.png")));
  // The scale applies to hosts created afterwards, so host keeps 420 px and big gets 630.
  app_->SetDefaultScale(150);
  SHostWnd big(L"LAYOUT:dlg_main");
  ASSERT_TRUE(big.Create(nullptr));
  EXPECT_EQ(big.GetClientRect().right, 630);
  ASSERT_TRUE(big.SaveSnapshot(SnapshotPath("dlg_main_zh_150.png")));
}

TEST_F(Rendering, SkinsDrawTheirStates) {
  SRenderTarget rt(40, 20);
  // The target is cleared to transparent, so the rounded corner can be checked by its alpha of 0.
  rt.Clear(RGBA(0, 0, 0, 0));
  SSkinObjBase* skin = app_->GetSkin(L"skin_btn_blue");
  ASSERT_TRUE(skin);
  // skin_btn_blue has four states: state 0 draws blue and state 3 draws grey.
  EXPECT_EQ(skin->GetStates(), 4);
  skin->Draw(rt, RECT{0, 0, 20, 20}, 0);
  skin->Draw(rt, RECT{20, 0, 40, 20}, 3);
  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(rt.Snapshot());
  EXPECT_EQ(bmp->PixelAt(10, 10), RGBA(0x01, 0x7F, 0xFF, 255));
  EXPECT_EQ(bmp->PixelAt(30, 10), RGBA(0xA0, 0xA0, 0xA0, 255));
  EXPECT_EQ(GetAValue(bmp->PixelAt(0, 0)), 0) << "rounded corner";
  // An image list cuts its strip into states; the picture is made here, not committed.
  SAutoRefPtr<SBitmap> strip;
  strip.Attach(SBitmap::Create(8, 4));
  {
    SRenderTarget paint(8, 4);
    paint.FillRect(RECT{0, 0, 4, 4}, RGBA(255, 0, 0, 255));
    paint.FillRect(RECT{4, 0, 8, 4}, RGBA(0, 255, 0, 255));
    // Attach replaces the blank 8 × 4 bitmap with the painted one (red left half, green right
    // half) and releases the blank one.
    strip.Attach(paint.Snapshot());
  }
  SAutoRefPtr<SSkinImgList> list(new SSkinImgList(), false);
  list->SetImage(strip);
  // "states" 2 cuts the 8 px strip into two 4 px frames, hence the skin width of 4.
  list->SetAttribute(L"states", L"2", TRUE);
  EXPECT_EQ(list->GetSkinSize().cx, 4);
  SRenderTarget out(10, 10);
  // State 1, the green frame, is stretched over 10 × 10, so the centre is green.
  list->Draw(out, RECT{0, 0, 10, 10}, 1);
  bmp.Attach(out.Snapshot());
  EXPECT_EQ(bmp->PixelAt(5, 5), RGBA(0, 255, 0, 255));
  // PNG bytes decode back into the same pixels.
  const std::string png = SnapshotPath("strip.png");
  ASSERT_TRUE(strip->SavePng(png));
  const std::string bytes = qxtest::ReadFile(png);
  SAutoRefPtr<SBitmap> decoded;
  decoded.Attach(SBitmap::Decode(bytes.data(), bytes.size()));
  ASSERT_TRUE(decoded);
  // (6,1) lies in the strip's green half, so the decoded PNG must keep it.
  EXPECT_EQ(decoded->PixelAt(6, 1), RGBA(0, 255, 0, 255));
  // Bytes that are not an image decode to null.
  EXPECT_FALSE(SBitmap::Decode("not a picture", 13));
}

TEST_F(Rendering, WindowsPaintRoundedBackgroundsBordersAndAlpha) {
  // Four 40 × 40 windows sit side by side: red with round corners, white with a blue border over a
  // 2 px margin, black at alpha 128, and green but hidden.
  auto root = Build(
      L"<window name='r' pos='0,0' size='40,40' colorBkgnd='#FF0000' round='10'/>"
      L"<window name='b' pos='50,0' size='40,40' colorBkgnd='#FFFFFF' colorBorder='#0000FF' margin='2'/>"
      L"<window name='a' pos='100,0' size='40,40' colorBkgnd='#000000' alpha='128'/>"
      L"<window name='h' pos='150,0' size='40,40' colorBkgnd='#00FF00' visible='0'/>");
  // Move gives the root its 200 × 40 rectangle, within which the children's pos values resolve
  // before painting.
  root->Move(RECT{0, 0, 200, 40});
  SRenderTarget rt(200, 40);
  rt.Clear(RGBA(255, 255, 255, 255));
  root->PaintTree(rt, RECT{0, 0, 200, 40});
  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(rt.Snapshot());
  EXPECT_EQ(bmp->PixelAt(0, 0), RGBA(255, 255, 255, 255)) << "outside the rounded corner";
  EXPECT_EQ(bmp->PixelAt(20, 20), RGBA(255, 0, 0, 255));
  // x = 51 is 1 px inside b, which starts at 50, so it falls in the 2 px margin that the border
  // fills.
  EXPECT_EQ(bmp->PixelAt(51, 20), RGBA(0, 0, 255, 255)) << "the border fills the margin";
  EXPECT_EQ(bmp->PixelAt(70, 20), RGBA(255, 255, 255, 255));
  const COLORREF half = bmp->PixelAt(120, 20);
  // Black at 128/255 over white gives 255 × (1 − 128/255) = 127; ±2 allows for rounding.
  EXPECT_NEAR(GetRValue(half), 127, 2) << "half-transparent black over white";
  // h spans 150 to 190; unpainted, it leaves the white clear colour.
  EXPECT_EQ(bmp->PixelAt(170, 20), RGBA(255, 255, 255, 255)) << "hidden windows are not painted";
  // Pixels round-trip through a bitmap made from them.
  SAutoRefPtr<SBitmap> copy;
  // The copy is built from the snapshot's bits and stride, so its pixels must match.
  copy.Attach(app_->GetRenderFactory().CreateBitmap(bmp->Width(), bmp->Height(), bmp->Bits(), bmp->Stride()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->PixelAt(20, 20), RGBA(255, 0, 0, 255));
  // A stride of 8 bytes is shorter than a row of four pixels, so FromPixels refuses.
  EXPECT_FALSE(SBitmap::FromPixels(4, 4, bmp->Bits(), 8)) << "a stride shorter than a row";
}

TEST_F(Rendering, TextMeasureAndCalcRect) {
  SAutoRefPtr<SFont> font(app_->GetFontPool().GetFont(L"size:14", 100));
  const SIZE a = SRenderTarget::MeasureText(L"Hello", font);
  const SIZE b = SRenderTarget::MeasureText(L"Hello Hello", font);
  // Twice the text must measure more than 1.5 times as wide, which shows the width grows with the
  // text.
  EXPECT_GT(b.cx, a.cx * 3 / 2);
  const SIZE cjk = SRenderTarget::MeasureText(L"中文", font);
  // Two full-width characters at 14 px come to about 28, so 24 to 32 is accepted.
  EXPECT_GE(cjk.cx, 24) << "two full-width characters of a 14 px font";
  EXPECT_LE(cjk.cx, 32);
  RECT rc{0, 0, 40, 0};
  SRenderTarget rt(1, 1);
  // DT_CALCRECT with DT_WORDBREAK measures without drawing: the text wraps to 40 px and rc.bottom
  // grows to at least two lines.
  rt.DrawText(L"Hello Hello Hello", rc, DT_CALCRECT | DT_WORDBREAK, font, RGBA(0, 0, 0, 255));
  EXPECT_LE(rc.right, 40);
  EXPECT_GE(rc.bottom, 2 * a.cy);
  EXPECT_EQ(SRenderTarget::MeasureText(L"", font).cx, 0);
}

// Fonts loaded ahead on another thread measure exactly as the thread's own would, and only the
// thread that started the warm-up takes them over. Each case runs on a fresh thread: the
// default font map is the thread's own.
TEST(FontWarmUp, AdoptedFontsMeasureAsTheThreadsOwnAndStayWithTheStarter) {
  SFontDesc bold;
  bold.face = L"微软雅黑";
  bold.size = 14;
  bold.bold = true;
  // A fresh font is created on each call, on whichever thread runs it, so it uses that thread's
  // default font map.
  auto measure = [&] {
    SAutoRefPtr<SFont> font;
    font.Attach(SFont::Create(bold, 100));
    return SRenderTarget::MeasureText(L"Hello 中文 Warm", font);
  };
  SIZE cold{}, warm{};
  PangoFontMap* adopted = nullptr;
  PangoFontMap* before = nullptr;
  // The cold size is measured on a thread that never warmed up.
  std::thread([&] { cold = measure(); }).join();
  std::thread([&] {
    before = pango_cairo_font_map_get_default();
    StartFontWarmUp({bold});
    std::thread([] { AdoptWarmFonts(); }).join();  // another thread cannot take them
    // The inner thread's adopt call left this thread's default map unchanged.
    EXPECT_EQ(pango_cairo_font_map_get_default(), before);
    // The starter thread adopts, and the warm map becomes its default.
    AdoptWarmFonts();
    adopted = pango_cairo_font_map_get_default();
    warm = measure();
    AdoptWarmFonts();  // nothing left to adopt
    EXPECT_EQ(pango_cairo_font_map_get_default(), adopted);
  }).join();
  EXPECT_NE(adopted, before) << "the warm font map became the thread's default";
  EXPECT_GT(cold.cx, 0);
  // Equal sizes show that the adopted map measures exactly as a cold one.
  EXPECT_EQ(warm.cx, cold.cx);
  EXPECT_EQ(warm.cy, cold.cy);
}
