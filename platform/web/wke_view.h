// What every engine's view shares: the state the wke calls set, the program's callbacks, and
// the reports through which an engine tells the program about its page (loads, picture,
// address, new-window requests, calls of bound functions). Engines derive from CWkeView and
// implement the operations that touch a real page.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/wke.h"

// A script value as it crosses between a page and the program.
struct WkeScriptValue {
  enum Kind { Undefined, Null, Boolean, Number, String };
  Kind kind = Undefined;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8

  static WkeScriptValue Str(std::string utf8);
  static WkeScriptValue Num(double value);
  static WkeScriptValue Bool(bool value);
  static WkeScriptValue MakeNull();
  // The value written as a script literal (JSON syntax; strings escaped).
  std::string ToScriptLiteral() const;
  bool operator==(const WkeScriptValue& o) const;
};

// One call of a bound function.
struct jsExecStateRec {
  wkeWebView view = nullptr;
  std::vector<WkeScriptValue> args;
  std::vector<WkeScriptValue> made;  // values made by jsString and read back by the engine
  std::deque<std::wstring> wideTemps;
  std::deque<std::string> temps;
};

class CWkeView {
 public:
  CWkeView() = default;
  virtual ~CWkeView() = default;
  CWkeView(const CWkeView&) = delete;
  CWkeView& operator=(const CWkeView&) = delete;

  // ---- What an engine does with its page
  // Loads an address already found loadable.
  virtual void StartLoad(const std::wstring& url) = 0;
  virtual void StopLoading() = 0;
  virtual void RunScript(const std::wstring& script) = 0;
  virtual void Resize(int width, int height) = 0;
  virtual cairo_surface_t* Picture() = 0;
  // message: WM_MOUSEMOVE, the button messages, WM_MOUSELEAVE.
  virtual bool MouseInput(UINT message, int x, int y, UINT flags) = 0;
  virtual bool WheelInput(int x, int y, int delta, UINT flags) = 0;
  // message: WM_KEYDOWN, WM_KEYUP or WM_CHAR.
  virtual bool KeyInput(UINT message, UINT code, UINT flags, bool systemKey) = 0;
  virtual void FocusChanged(bool focused) = 0;
  virtual wkeRect Caret() const { return {}; }
  virtual int CursorType() const { return WkeCursorInfoPointer; }
  // Settings changed since the view was made (transparency, background, storage, zoom).
  virtual void SettingsChanged() {}
  // The set of bound functions changed: pages shown should get the new ones.
  virtual void BindingsChanged() {}
  // The service hosts changed: pages from now on are judged by the new ones.
  virtual void BridgeHostsChanged() {}

  // ---- State kept for the wke calls
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);
  HWND handle = nullptr;
  bool transparent = false;
  unsigned int background = 0xFFFFFFFF;  // ARGB
  bool newWindows = true;
  std::wstring cookiePath;
  std::wstring storagePath;
  const std::wstring& Url() const { return url_; }
  bool LoadSucceeded() const { return succeeded_; }
  int ContentsWidth() const { return contentsWidth_; }
  int ContentsHeight() const { return contentsHeight_; }

  // ---- The program's callbacks
  struct Callbacks {
    wkeLoadUrlFailCallback loadUrlFail = nullptr;
    void* loadUrlFailParam = nullptr;
    wkeLoadingFinishCallback loadingFinish = nullptr;
    void* loadingFinishParam = nullptr;
    wkeCreateViewCallback createView = nullptr;
    void* createViewParam = nullptr;
    wkePaintUpdatedCallback paintUpdated = nullptr;
    void* paintUpdatedParam = nullptr;
    wkeCursorChangedCallback cursorChanged = nullptr;
    void* cursorChangedParam = nullptr;
    wkeLoadUrlBeginCallback loadUrlBegin = nullptr;
    void* loadUrlBeginParam = nullptr;
    wkeLoadUrlEndCallback loadUrlEnd = nullptr;
    void* loadUrlEndParam = nullptr;
    wkeURLChangedCallback urlChanged = nullptr;
    void* urlChangedParam = nullptr;
  };
  Callbacks callbacks;

  // ---- Reports from the engine
  void ReportUrlChanged(const std::wstring& url);
  // The page failed (or was stopped): the failure report, then the loading-finished report.
  void ReportLoadFailed(const std::wstring& url, const std::wstring& reason, wkeLoadingResult result);
  // The page loaded, with its content size.
  void ReportLoadSucceeded(const std::wstring& url, int contentsWidth, int contentsHeight);
  void ReportResourceBegin(const std::string& url);
  void ReportResourceEnd(const std::string& url);
  void ReportPaint(int x, int y, int cx, int cy);
  void ReportCursorChanged();
  // A page asks for a new window at url: true when it is to open in this view.
  bool ReportNewWindow(const std::wstring& url);
  // A page at pageUrl calls a bound function. False (and nothing runs) when the page is not on
  // a service host or nothing is bound under the name.
  bool DispatchCall(const std::wstring& pageUrl, const std::string& name, const std::vector<WkeScriptValue>& args);
  // The values of the functions bound without arguments, for a bridge page that starts now.
  std::vector<std::pair<std::string, WkeScriptValue>> ReadyValues();
  // The names of the functions bound with arguments.
  std::vector<std::string> NoticeNames() const;

  // ---- Lifetime. While an engine is inside a report (Hold), a destroy request waits until it
  // has left, so that engine code never runs on a deleted view.
  class Hold {
   public:
    explicit Hold(CWkeView* view) : view_(view) { ++view_->holds_; }
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CWkeView* view_;
  };
  // Deletes the view now, or when the last Hold ends. Callbacks stop at once.
  void RequestDestroy();
  bool IsDestroying() const { return destroying_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::wstring url_;
  bool succeeded_ = false;
  int contentsWidth_ = 0;
  int contentsHeight_ = 0;
  int holds_ = 0;
  bool destroying_ = false;
};
