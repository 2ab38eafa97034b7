// SWkeWebkit ("wkeWebkit"): a web page inside a window of the toolkit. The control owns one
// view of the web engine (platform/web/wke.h), paints the view's picture, forwards the mouse,
// wheel, keyboard and focus to it, keeps cookies and local storage in the data folder, and
// watches every load of a web address with a time-out of 31 seconds. Load results reach the
// control's users twice: as the event "on_wkenotify" with a notify code, and as message 1158 to
// the host window (wParam 0 loaded, -9999 failed, -9998 timed out; lParam the control).
//
// Attributes: "url" (loads the address; with "url_changeLoad" set, the same address again does
// nothing), "url_changeLoad", "corner" (rounded corners of the page and the background) and
// "caption_height" (a band at the top where a press moves the host window; default 40).
#pragma once

#include "platform/soui/swindow.h"
#include "platform/web/wke.h"

namespace SOUI {

// Notify codes of EventWkeNotify.
enum WkeNotifyCode {
  kWkeNotifyNewView = 0,       // a page asked for a new window: it opens in place
  kWkeNotifyLoaded = 1,        // a load finished well
  kWkeNotifyLoadFailed = 2,
  kWkeNotifyResourceBegin = 3,
  kWkeNotifyResourceEnd = 4,
  kWkeNotifyPainted = 5,       // the page's picture changed
  kWkeNotifyUrlChanged = 6,
  kWkeNotifyTimedOut = 7,
};

// Message to the host window with the result of a load.
inline constexpr UINT UM_WKE_LOAD_RESULT = 1158;
inline constexpr int kWkeLoadOk = 0;
inline constexpr int kWkeLoadFailed = -9999;
inline constexpr int kWkeLoadTimedOut = -9998;

class EventWkeNotify : public EventArgs {
  SOUI_EVENT_CLASS(EventWkeNotify, 32071414, L"on_wkenotify")
 public:
  int nCode = 0;
};

class SWkeWebkit : public SWindow {
  SOUI_CLASS_NAME(SWkeWebkit, SWindow, L"wkeWebkit", Window)

 public:
  SWkeWebkit();

  // The control that shows a view, or null.
  static SWkeWebkit* FromWebView(wkeWebView view);

  // The engine's view (null until the control is created, while it is hidden and has no address,
  // or when the engine made none);
  // callers may run scripts in it (wkeRunJSW) and give it its window (wkeSetHandle).
  wkeWebView GetWebView() const { return view_; }
  // The address last set through "url".
  const SStringW& GetUrl() const { return url_; }
  // The corner radius set through "corner".
  int GetCorner() const { return corner_; }
  // Loads the address set through "url" (making the view of a control that has none yet).
  void LoadUrl();
  // The page's content size in the control's pixels (the engine's size over the ratio of the
  // system DPI to the control's scale).
  SIZE GetContentSize();
  void FireNotify(int code);
  // Time-out watching of loads (on at first). Off, a slow page is never timed out.
  void EnableLoadTimeout(bool enable) { timeoutEnabled_ = enable; }
  bool IsLoadTimeoutEnabled() const { return timeoutEnabled_; }
  bool IsLoadWatched() const { return loadWatched_; }

  // One frame of the load watch (10 ms): after 31 seconds of frames a watched load is stopped
  // and reported as timed out.
  void OnNextFrame();

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL UpdateCursor(POINT pt) override;
  UINT GetDialogCode() const override { return SC_WANTALLKEYS; }
  SIZE MeasureContent(int widthHint, int heightHint) override;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void ApplyScale(int scale) override;

 protected:
  ~SWkeWebkit() override;
  // The control's window part is made once it is built from its element, or, for a hidden
  // control without an address, when it is first shown or given one.
  void OnInitFinished(pugi::xml_node node) override;
  void OnShowWindow(BOOL show) override;
  // Returns 1 when no view could be made (the control then stays without a page).
  LRESULT OnCreate();
  void OnDestroy() override;
  void OnPaint(SRenderTarget& rt) override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(UINT type, SIZE size) override;

 private:
  // Engine pixels per control pixel: the system DPI percentage over the control's scale.
  double Ratio() const;
  POINT ToView(POINT pt) const;
  void ResizeView();
  bool OnMouse(UINT msg, WPARAM wp, LPARAM lp);
  bool OnKey(UINT msg, WPARAM wp, LPARAM lp);
  void StartWatchTimer();
  void StopWatchTimer();
  void ReportToHost(int result);
  // The end of a load: stops the watch; false when the load was reported as timed out already.
  bool EndLoad();

  static void OnEngineLoadFailed(wkeWebView view, void* param, const wchar_t* url);
  static void OnEngineLoadingFinish(wkeWebView view, void* param, const wchar_t* url, wkeLoadingResult result,
                                    const wchar_t* reason);
  static wkeWebView OnEngineCreateView(wkeWebView view, void* param, const wchar_t* url);
  static void OnEnginePaintUpdated(wkeWebView view, void* param, int x, int y, int cx, int cy);
  static void OnEngineCursorChanged(wkeWebView view, void* param);
  static bool OnEngineLoadUrlBegin(wkeWebView view, void* param, const char* url);
  static void OnEngineLoadUrlEnd(wkeWebView view, void* param, const char* url);
  static void OnEngineUrlChanged(wkeWebView view, void* param, const wchar_t* url);

  wkeWebView view_ = nullptr;
  SStringW url_;
  bool urlChangeLoad_ = false;
  int corner_ = 0;
  SLayoutSize captionHeight_{40.f, SLayoutSize::dp};
  bool timeoutEnabled_ = true;
  bool loadWatched_ = false;
  bool timedOut_ = false;
  unsigned ticks_ = 0;
  bool dragging_ = false;
  POINT dragLast_{};  // screen point of the last drag step
  bool created_ = false;
  bool initFinished_ = false;
};

}  // namespace SOUI
