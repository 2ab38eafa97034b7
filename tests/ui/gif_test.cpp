// GIF skin and player: frames and their delays decoded from GIFs the test makes, the player's
// timing on the driven clock (a delay of 0 shows for 90 ms), pausing while hidden, and the
// "src" and "skin" attributes.
#include <list>

#include <Magick++.h>
#include <gtest/gtest.h>

#include "platform/win32/tick.h"
#include "ui/controls/gif_player.h"
#include "ui/controls/skin_gif.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

// A GIF of solid frames in the given colours, each with its delay (hundredths of a second).
std::string MakeGif(const std::vector<std::pair<const char*, int>>& frames, size_t size = 12) {
  // The comma expression runs Magick's one-time setup on the first call only, because a
  // function-local static is initialised once; the bool exists just to carry that call.
  static const bool init = (Magick::InitializeMagick(nullptr), true);
  (void)init;
  // Every frame goes into one list so the later write can join them into a single animated GIF.
  std::list<Magick::Image> list;
  for (const auto& [colour, delay] : frames) {
    Magick::Image f(Magick::Geometry(size, size), Magick::Color(colour));
    // The delay is in hundredths of a second, so 10 here is read back later as 100 ms.
    f.animationDelay(static_cast<size_t>(delay));
    // Setting the format on each frame makes the blob come out as GIF bytes rather than any
    // default format.
    f.magick("GIF");
    list.push_back(f);
  }
  Magick::Blob blob;
  // The final true joins all frames into one multi-frame file; without it only a single image
  // would be written.
  Magick::writeImages(list.begin(), list.end(), &blob, true);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// Loads the bytes into a new skin, puts it in the application's pool, drops the local reference,
// and hands back the skin the pool now finds under that name.
SSkinGif* AddGifSkin(SApplication& app, const wchar_t* name, const std::string& bytes) {
  auto* skin = new SSkinGif();
  skin->SetName(name);
  skin->LoadFromMemory(bytes.data(), bytes.size());
  app.GetSkinPool().AddSkin(skin);
  skin->Release();
  return static_cast<SSkinGif*>(app.GetSkin(name));
}

}  // namespace

using GifSkin = UiTest;

TEST_F(GifSkin, FramesAndDelaysOfAGif) {
  const std::string gif = MakeGif({{"red", 10}, {"lime", 0}, {"blue", 50}});
  // Frame delays come back raw, in hundredths, in frame order; the zero stays zero here.
  EXPECT_EQ(ReadGifFrameDelays(gif.data(), gif.size()), (std::vector<int>{10, 0, 50}));
  const auto frames = DecodeGifFrames(gif.data(), gif.size());
  ASSERT_EQ(frames.size(), 3u);
  // The three frames were made red, lime and blue, and lime is pure green, so each frame must be
  // one colour channel at full strength.
  const COLORREF colours[] = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), RGBA(0, 0, 255, 255)};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].bitmap->Size().cx, 12);
    // The point (5, 5) lies well inside the 12 by 12 solid frames, so any pixel there shows the
    // frame's colour.
    EXPECT_EQ(frames[i].bitmap->PixelAt(5, 5), colours[i]) << i;
  }
  SSkinGif skin;
  EXPECT_EQ(skin.LoadFromMemory(gif.data(), gif.size()), 3);
  // The skin turns hundredths into milliseconds: 10 becomes 100 and 50 becomes 500, while 0 stays
  // 0.
  EXPECT_EQ(skin.GetFrameDelay(0), 100);
  EXPECT_EQ(skin.GetFrameDelay(1), 0);
  EXPECT_EQ(skin.GetFrameDelay(2), 500);
  EXPECT_EQ(skin.GetSkinSize().cx, 12);

  // A still picture is one frame; bytes that are no picture, or a cut GIF header, are none.
  std::string png;
  // A PNG from the program's own resources serves as the still picture.
  ASSERT_TRUE(app_->LoadRawBuffer(L"PNG:ic_export_success", png));
  EXPECT_EQ(skin.LoadFromMemory(png.data(), png.size()), 1);
  EXPECT_EQ(skin.GetFrameDelay(0), 0);
  // 13 is the length of the text passed, so the whole string is offered as picture bytes.
  EXPECT_EQ(skin.LoadFromMemory("not a picture", 13), 0);
  // The failed load leaves no size behind, even though the PNG loaded just before had one.
  EXPECT_EQ(skin.GetSkinSize().cx, 0);
  // Only the first 20 bytes of the good GIF are passed, which gives no frame delays at all.
  EXPECT_TRUE(ReadGifFrameDelays(gif.data(), 20).empty());
}

TEST_F(GifSkin, SrcNamesAResourceWithOrWithoutItsType) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<skin><gif name='a' src='GIF:SKIN_GIF_LOADING'/><gif name='b' src='SKIN_GIF_LOADING'/>"
      "<gif name='c' src='LAYOUT:no_such_picture'/></skin>"));
  // Three skins count as loaded, the third one included although its resource is not there.
  EXPECT_EQ(app_->GetSkinPool().LoadSkins(doc.child("skin")), 3) << "a src that names nothing is still accepted";
  for (const wchar_t* name : {L"a", L"b"}) {
    auto* skin = sobj_cast<SSkinGif>(app_->GetSkin(name));
    ASSERT_TRUE(skin);
    // Both spellings of src must reach the same loading animation: 12 frames, 80 ms at frame 3, 80
    // px wide.
    EXPECT_EQ(skin->GetFrameCount(), 12) << U8(name);
    EXPECT_EQ(skin->GetFrameDelay(3), 80);
    EXPECT_EQ(skin->GetSkinSize().cx, 80);
  }
  // The skin whose src named nothing exists but has no frames.
  EXPECT_EQ(sobj_cast<SSkinGif>(app_->GetSkin(L"c"))->GetFrameCount(), 0);
  EXPECT_TRUE(app_->GetSkin(L"a")->MatchesTag(L"skinani"));
  // The name is looked up in lower case.
  EXPECT_TRUE(sobj_cast<SSkinGif>(app_->GetSkin(L"skin_gif_loading"))) << "the program's own loading skin";
}

TEST_F(GifSkin, PlayerShowsEachFrameForItsDelayAndPausesWhileHidden) {
  // From here the clock stands at 0 and moves only when the test advances it, so frame changes
  // fall on exact times.
  EnableTestClock(0);
  AddGifSkin(*app_, L"test_gif", MakeGif({{"red", 10}, {"lime", 0}, {"blue", 50}}));
  SHostWnd host(L"LAYOUT:gif_host");
  ASSERT_TRUE(host.Create(nullptr));
  auto* player = host.FindChildByName2<SGifPlayer>(L"player");
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->IsOnTimeline());
  host.Render();
  EXPECT_EQ(player->GetWindowRect().right - player->GetWindowRect().left, 12) << "sized to the skin";

  std::vector<std::pair<int, int>> changes;  // (time, frame now shown)
  int shown = player->GetCurrentFrame();
  // Delays are 100, 0 and 500 ms, and a 0 is shown for 90 ms: frame 1 at 100, frame 2 at 190 (100
  // + 90), back to frame 0 at 690 (190 + 500), frame 1 again at 790.
  for (int t = 10; t <= 800; t += 10) {
    AdvanceTestClock(10);
    uitest::Pump();
    // Only changes are recorded, each with the time and the frame then shown.
    if (player->GetCurrentFrame() != shown) changes.emplace_back(t, shown = player->GetCurrentFrame());
  }
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{100, 1}, {190, 2}, {690, 0}, {790, 1}}));
  SAutoRefPtr<SBitmap> shot(host.Render().Snapshot(), false);
  // At 800 ms frame 1, the lime one, is shown, so the point inside the player must be pure green.
  EXPECT_EQ(shot->PixelAt(15, 15), RGBA(0, 255, 0, 255)) << "the frame shown is drawn";

  // Hidden, the player leaves the timeline, so the 1000 ms that pass next must not move it off
  // frame 1.
  player->SetVisible(FALSE);
  EXPECT_FALSE(player->IsOnTimeline());
  AdvanceTestClock(1000);
  uitest::Pump();
  EXPECT_EQ(player->GetCurrentFrame(), 1);
  player->SetVisible(TRUE);
  EXPECT_TRUE(player->IsOnTimeline());
  // Nine steps of 10 ms give the 90 ms that frame 1's zero delay lasts, after which frame 2
  // follows.
  for (int t = 0; t < 90; t += 10) {
    AdvanceTestClock(10);
    uitest::Pump();
  }
  EXPECT_EQ(player->GetCurrentFrame(), 2) << "it goes on from the frame it had reached";
  // Hands timing back to the normal clock so later tests do not run on the driven one.
  DisableTestClock();
}

TEST_F(GifSkin, PlayerSkinAttribute) {
  AddGifSkin(*app_, L"test_gif", MakeGif({{"red", 10}, {"lime", 10}}));
  AddGifSkin(*app_, L"still_gif", MakeGif({{"red", 10}}));
  SHostWnd host(L"LAYOUT:gif_host");
  ASSERT_TRUE(host.Create(nullptr));
  auto* player = host.FindChildByName2<SGifPlayer>(L"player");
  SSkinAni* animated = player->GetAniSkin();
  // An unknown skin name is refused and the player keeps its animated skin.
  EXPECT_EQ(player->SetAttribute(L"skin", L"no_such_skin"), E_FAIL);
  EXPECT_EQ(player->GetAniSkin(), animated);
  EXPECT_EQ(player->SetAttribute(L"skin", L"gs_btn_blue"), S_FALSE) << "not an animation: accepted, no effect";
  EXPECT_EQ(player->GetAniSkin(), animated);

  // A one-frame skin is drawn but never animated.
  EXPECT_EQ(player->SetAttribute(L"skin", L"still_gif"), S_OK);
  EXPECT_EQ(player->GetCurrentFrame(), 0);
  player->SetVisible(FALSE);
  player->SetVisible(TRUE);
  // Hiding and showing again would put an animation back on the timeline; a single frame is not
  // put there.
  EXPECT_FALSE(player->IsOnTimeline());
  SAutoRefPtr<SBitmap> shot(host.Render().Snapshot(), false);
  // The one frame, red, is drawn at the same point where the lime frame was checked.
  EXPECT_EQ(shot->PixelAt(15, 15), RGBA(255, 0, 0, 255));
}
