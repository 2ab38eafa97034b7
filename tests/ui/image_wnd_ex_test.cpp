// The image control: pictures loaded in the background from a loopback web server or a local
// file, cut to a disc, repainted when the host forwards the ready message; failures that leave
// the placeholder; cancellation when the control goes away; the attributes.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../support/http_server.h"
#include "../support/temp_dir.h"
#include "platform/soui/shostwnd.h"
#include "test_skins.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

// Pixel checks compare colours exactly: this is the solid colour of the "placeholder" skin
// registered in SetUp, so seeing it means no picture covers that point.
constexpr COLORREF kPlaceholder = RGBA(0x80, 0x80, 0x80, 0xFF);
constexpr COLORREF kRed = RGBA(0xFF, 0, 0, 0xFF);
constexpr COLORREF kWhite = RGBA(0xFF, 0xFF, 0xFF, 0xFF);

// The part of the window that shows the control forwards the ready message to it.
class ImageHost : public SHostWnd {
 public:
  // Only the ready message with id 0 is taken over. It is counted, its lParam is kept, and it is
  // passed on to the child named "img". Every other message goes to the base class.
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id = 0) override {
    if (msg == WM_IMAGEWND_LOADED && id == 0) {
      ++ready;
      lastOwner = lp;
      // The tests check the control's repaint after a load, and that repaint follows this
      // forwarded message.
      if (SWindow* img = FindChildByName(L"img")) img->SSendMessage(msg, wp, lp);
      result = 0;
      return TRUE;
    }
    return SHostWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
  }
  // The number of ready messages seen. The failure cases expect 0, and the repeated-address cases
  // expect exactly one per completed load.
  int ready = 0;
  LPARAM lastOwner = 0;
};

class ImageWndEx : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A 40x40 solid skin that the markup built in Open refers to by name.
    uitest::AddColorSkin(*app_, L"placeholder", 40, 40, {kPlaceholder});
  }
  void TearDown() override {
    // The host and its controls are released before the base fixture's teardown, in reverse order
    // of creation.
    host_.reset();
    UiTest::TearDown();
  }
  // Each call replaces the previous host, so a loop gets a new control every round. The control
  // covers pixels 10 to 49 of a white 100x100 window, which makes (30,30) its centre and (11,11)
  // its corner. The first Render paints the placeholder before any load.
  SImageWndEx* Open(const SStringW& attrs) {
    host_ = std::make_unique<ImageHost>();
    EXPECT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, 100, 100));
    host_->GetRoot()->SetAttribute(L"colorBkgnd", L"#FFFFFF");
    host_->GetRoot()->CreateChildrenFromXml(L"<imgex name='img' pos='10,10' size='40,40' skin='placeholder' " + attrs +
                                            L"/>");
    host_->ShowWindow(SW_SHOWNORMAL);
    host_->Render();
    return host_->FindChildByName2<SImageWndEx>(L"img");
  }
  // Pumps until the condition holds (the loads run on another thread); false after 20 s.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      uitest::Pump();
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uitest::Pump();
    return true;
  }
  // Failed loads send no ready message, so completion is judged by the pool's task list being
  // empty.
  static bool Idle(SImageWndEx* img) { return img->GetPool().Tasks().GetCount() == 0; }
  COLORREF PixelAt(int x, int y) {
    // Passing false adopts the reference the snapshot returns instead of adding another.
    SAutoRefPtr<SBitmap> shot(host_->Render().Snapshot(), false);
    return shot->PixelAt(x, y);
  }
  std::unique_ptr<ImageHost> host_;
};

// /text answers 200 with plain text, and /picture-404 sends valid PNG bytes under status 404. Each
// of these, and an unknown path, gives the failure cases a different way to be refused.
qxtest::HttpResponse Serve(const qxtest::HttpRequest& r, const std::string& png) {
  if (r.target == "/avatar.png" || r.target == "/wide.png") return {200, png, {{"Content-Type", "image/png"}}};
  if (r.target == "/text") return {200, "hello, not a picture", {{"Content-Type", "text/plain"}}};
  if (r.target == "/picture-404") return {404, png, {{"Content-Type", "image/png"}}};
  return {404, "missing"};
}

}  // namespace

TEST_F(ImageWndEx, LoadsFromTheLoopbackServerCutToACircleAndRepaints) {
  // The picture is the control's size. The disc's centre (20,20) is therefore red, and its corner
  // (0,0) falls outside the disc.
  const std::string png = uitest::PngBytes(40, 40, kRed);
  qxtest::HttpServer server([&](const qxtest::HttpRequest& r) { return Serve(r, png); });
  SImageWndEx* img = Open(L"shape='circle' filter='high'");
  ASSERT_TRUE(img);
  EXPECT_EQ(PixelAt(30, 30), kPlaceholder);

  img->LoadUrl(SStringW(pugi::as_wide(server.Url("/avatar.png"))));
  ASSERT_TRUE(PumpUntil([&] { return host_->ready > 0; }));
  EXPECT_EQ(host_->ready, 1);
  // The ready message's lParam identifies the control that finished.
  EXPECT_EQ(host_->lastOwner, reinterpret_cast<LPARAM>(img));
  EXPECT_TRUE(img->GetPictureRecord()->HasFlags(CASyncBitmap::kLoaded));
  SAutoRefPtr<SBitmap> picture(img->GetPictureRecord()->GetPicture(), false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(GetAValue(picture->PixelAt(0, 0)), 0) << "outside the disc is transparent";
  EXPECT_EQ(picture->PixelAt(20, 20), kRed);
  // The forwarded message repainted the control: the picture over the placeholder, which still
  // shows in the corners.
  EXPECT_EQ(PixelAt(30, 30), kRed);
  // (11,11) lies about 26.9 pixels from the centre (30,30), beyond the disc's radius of 20. The
  // transparent corner therefore lets the placeholder show.
  EXPECT_EQ(PixelAt(11, 11), kPlaceholder);
  // A load that succeeds is not retried.
  EXPECT_EQ(server.Requests().size(), 1u);

  // An empty address removes the picture at once: the placeholder shows.
  img->LoadUrl(L"");
  // An empty address takes effect without pumping.
  EXPECT_FALSE(img->GetPictureRecord()->GetPicture());
  EXPECT_EQ(PixelAt(30, 30), kPlaceholder);
}

TEST_F(ImageWndEx, FailedLoadsLeaveThePlaceholder) {
  const std::string png = uitest::PngBytes(40, 40, kRed);
  // One pixel wider than kMaxImageSide and 2 high, so only the size rules the picture out.
  const std::string wide = uitest::PngBytes(kMaxImageSide + 1, 2, kRed);
  qxtest::HttpServer server([&](const qxtest::HttpRequest& r) {
    // /wide.png is answered with no Content-Type header, and every other path goes through Serve.
    return r.target == "/wide.png" ? qxtest::HttpResponse(200, wide) : Serve(r, png);
  });
  struct Case {
    std::string address;
    size_t requests;  // two retries, each a download and its fallback
  } cases[] = {
      {server.Url("/missing"), 4},
      {server.Url("/picture-404"), 4},
      {server.Url("/text"), 4},
      {server.Url("/wide.png"), 4},
      {"file://127.0.0.1/tmp/a.png", 0},
      {"ftp://127.0.0.1/a.png", 0},
  };
  // The running request total, so each case checks only its own increase.
  size_t seen = 0;
  for (const Case& c : cases) {
    SImageWndEx* img = Open(L"url_retries='2'");
    img->LoadUrl(SStringW(pugi::as_wide(c.address)));
    // Waits for the pool to empty, because failures send no ready message.
    ASSERT_TRUE(PumpUntil([&] { return Idle(img); })) << c.address;
    EXPECT_EQ(host_->ready, 0) << c.address;
    EXPECT_FALSE(img->GetPictureRecord()->HasFlags(CASyncBitmap::kLoaded)) << c.address;
    EXPECT_FALSE(img->GetPictureRecord()->GetPicture()) << c.address;
    EXPECT_EQ(PixelAt(30, 30), kPlaceholder) << c.address;
    EXPECT_EQ(server.Requests().size() - seen, c.requests) << c.address;
    seen = server.Requests().size();
  }
}

TEST_F(ImageWndEx, LocalFilesAndRepeatedAddresses) {
  qxtest::TempDir dir;
  // The path has a space and a subdirectory.
  const auto file = dir.Write("a b/pic.png", uitest::PngBytes(8, 8, kRed));
  const SStringW address = SStringW(L"file://") + SStringW(file.wstring());
  // Two loads of the same address. With "1" only one ready message arrives, while "true" and "0"
  // both give two.
  for (auto [changeLoad, loads] : {std::pair{L"1", 1}, {L"true", 2}, {L"0", 2}}) {
    SImageWndEx* img = Open(SStringW(L"url_changeLoad='") + changeLoad + L"'");
    img->LoadUrl(address);
    img->LoadUrl(address);
    ASSERT_TRUE(PumpUntil([&] { return Idle(img) && host_->ready == loads; })) << changeLoad;
    EXPECT_EQ(PixelAt(30, 30), kRed);
    // The address comes back exactly as it was given.
    EXPECT_EQ(img->GetUrl(), address);
  }
  // A file that is no picture fails like a download.
  const auto junk = dir.Write("junk.png", "not a picture");
  SImageWndEx* img = Open(L"");
  // The scheme is in capitals here. The test checks only that no ready message follows.
  img->LoadUrl(SStringW(L"FILE://") + SStringW(junk.wstring()));
  ASSERT_TRUE(PumpUntil([&] { return Idle(img); }));
  EXPECT_EQ(host_->ready, 0);
}

TEST_F(ImageWndEx, ClosingTheControlCancelsItsTransferAtOnce) {
  // The server holds its answer until the test lets it go, after the control is gone: a control
  // that waited for the answer would keep the server waiting into its own time-out.
  std::mutex m;
  std::condition_variable cv;
  // asked tells the test the request is inside the handler. released lets the handler answer.
  // timedOut records that its 20-second wait ran out.
  bool released = false, timedOut = false, asked = false;
  qxtest::HttpServer server([&](const qxtest::HttpRequest&) {
    std::unique_lock<std::mutex> lock(m);
    asked = true;
    cv.notify_all();
    // The handler blocks here until the test sets released, or until 20 s pass.
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; })) timedOut = true;
    return qxtest::HttpResponse(200, uitest::PngBytes(4, 4, kRed));
  });
  SImageWndEx* img = Open(L"");
  img->LoadUrl(SStringW(pugi::as_wide(server.Url("/slow.png"))));
  {
    std::unique_lock<std::mutex> lock(m);
    // Ensures the transfer is underway before the control is destroyed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return asked; }));
  }
  host_.reset();  // destroys the control, its pool and its running load
  {
    std::lock_guard<std::mutex> lock(m);
    // Released only after the reset has returned.
    released = true;
  }
  cv.notify_all();
  uitest::Pump();
  std::lock_guard<std::mutex> lock(m);
  // Had destroying the control waited for the answer, the reset would have blocked until the
  // handler's wait expired, and timedOut would be true.
  EXPECT_FALSE(timedOut);
}

TEST_F(ImageWndEx, Attributes) {
  SImageWndEx* img = Open(L"");
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT result;
  } cases[] = {
      {L"filter", L"high", S_OK},        {L"filter", L"HIGH", E_FAIL},     {L"Filter", L"low", S_OK},
      {L"shape", L"Circle", E_FAIL},     {L"shape", L"circle", S_OK},      {L"url_toconn", L"0x10", S_FALSE},
      {L"URL_TORECV", L"2500", S_FALSE}, {L"url_retries", L"5", S_FALSE},  {L"url_tosend", L"7", S_FALSE},
      {L"keepSkinRatio", L"FALSE", S_OK}, {L"wndShapeChange", L"yes", S_OK},
  };
  // Names are accepted in any case ("Filter", "URL_TORECV"). Values are not: "HIGH" and "Circle"
  // give E_FAIL. The load settings answer S_FALSE.
  for (const Case& c : cases) EXPECT_EQ(img->SetAttribute(c.name, c.value), c.result) << U8(c.name) << "=" << U8(c.value);
  // Level 1 comes from the later "low".
  EXPECT_EQ(img->GetFilterLevel(), 1) << "a refused value changes nothing";
  EXPECT_EQ(img->GetShape(), ImageShape::Circle);
  // "0x10" is read as hexadecimal: 16.
  EXPECT_EQ(img->GetLoadSettings().connectTimeoutMs, 16);
  EXPECT_EQ(img->GetLoadSettings().receiveTimeoutMs, 2500);
  EXPECT_EQ(img->GetLoadSettings().retries, 5);
  EXPECT_EQ(img->GetLoadSettings().sendTimeoutMs, 7);
  EXPECT_TRUE(img->MatchesTag(L"imgex") && img->MatchesTag(L"img") && img->MatchesTag(L"window"));

  // "wndShapeChange" with the circle clips the placeholder to a disc.
  EXPECT_EQ(PixelAt(11, 11), kWhite);
  EXPECT_EQ(PixelAt(30, 30), kPlaceholder);
}

TEST_F(ImageWndEx, SkinKeepsItsRatio) {
  // A 2:1 skin for a square 100x100 control.
  uitest::AddColorSkin(*app_, L"wide", 200, 100, {kRed});
  host_ = std::make_unique<ImageHost>();
  ASSERT_TRUE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, 200, 200));
  host_->GetRoot()->SetAttribute(L"colorBkgnd", L"#FFFFFF");
  host_->GetRoot()->CreateChildrenFromXml(
      L"<imgex name='img' pos='0,0' size='100,100' skin='wide' keepSkinRatio='1'/>"
      L"<imgex name='small' pos='100,100' size='100,100' skin='placeholder' keepSkinRatio='1'/>");
  host_->Render();
  auto* img = host_->FindChildByName2<SImageWndEx>(L"img");
  // Fitting 200x100 into 100x100 gives a 100x50 rectangle centred vertically: top = (100 - 50) / 2
  // = 25.
  const RECT fit = img->SkinRectKeepingRatio();
  EXPECT_EQ(fit.left, 0);
  EXPECT_EQ(fit.top, 25);
  EXPECT_EQ(fit.right, 100);
  EXPECT_EQ(fit.bottom, 75);
  // (50,10) is above the fitted rectangle, and (50,30) is inside it.
  EXPECT_EQ(PixelAt(50, 10), kWhite);
  EXPECT_EQ(PixelAt(50, 30), kRed);
  // A skin that fits keeps its own size, centred.
  const RECT own = host_->FindChildByName2<SImageWndEx>(L"small")->SkinRectKeepingRatio();
  // The 40x40 placeholder centred in the control at (100,100): 100 + (100 - 40) / 2 = 130.
  EXPECT_EQ(own.left, 130);
  EXPECT_EQ(own.right - own.left, 40);
}
