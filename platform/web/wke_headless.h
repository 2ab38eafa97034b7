// The headless engine: views without pages, for tests. A view records what the program asks
// of it (loads, stops, scripts, input, focus, size) and the test plays the page's part: it
// ends loads, changes the address, reports a new picture or resources, asks for a new window
// and calls bound functions as a page on a given address would (the service-host rule holds).
// Its picture is a plain colour the test chooses.
#pragma once

#include <string>
#include <vector>

#include "platform/web/wke_engine.h"
#include "platform/web/wke_view.h"

class CWkeHeadlessView : public CWkeView {
 public:
  struct Input {
    UINT message = 0;  // WM_MOUSEMOVE..., WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYUP, WM_CHAR
    int x = 0;
    int y = 0;
    UINT flags = 0;
    int code = 0;  // wheel delta, key code or character
    bool systemKey = false;
  };
  struct Load {
    std::wstring url;
    // What a page that starts now reads from the functions bound without arguments: nothing
    // unless it is a bridge page.
    std::vector<std::pair<std::string, WkeScriptValue>> readyValues;
  };

  // ---- What the program asked
  std::vector<Load> loads;  // every address handed to the engine, in order
  std::vector<std::wstring> scripts;
  std::vector<Input> input;
  int stops = 0;
  bool focused = false;
  // Whether a load was started and has not ended (nor been stopped).
  bool loading = false;
  // What the next input call answers (the engine "took" it).
  bool takesInput = true;

  // ---- The page's part
  // Ends the current load: with success (the address becomes the page's, the content size is
  // reported), or as failed.
  void FinishLoad(int contentsWidth = 0, int contentsHeight = 0);
  void FailLoad(const std::wstring& reason = L"failed");
  void ChangeUrl(const std::wstring& url) { ReportUrlChanged(url); }
  void BeginResource(const std::string& url) { ReportResourceBegin(url); }
  void EndResource(const std::string& url) { ReportResourceEnd(url); }
  // The picture changes: the new colour (ARGB) and the part reported.
  void Repaint(unsigned int argb, int x, int y, int cx, int cy);
  // The page asks for a window at url; returns whether it opened in this view (then it loads).
  bool OpenWindow(const std::wstring& url);
  // A call of a bound function by the page shown at pageUrl; false when refused.
  bool CallFunction(const std::wstring& pageUrl, const std::string& name, const std::vector<WkeScriptValue>& args = {}) {
    return DispatchCall(pageUrl, name, args);
  }
  int cursorType = WkeCursorInfoPointer;
  wkeRect caret{};
  unsigned int pictureColor = 0;  // ARGB of the picture (transparent at first)

  // CWkeView
  ~CWkeHeadlessView() override;
  void StartLoad(const std::wstring& url) override;
  void StopLoading() override;
  void RunScript(const std::wstring& script) override { scripts.push_back(script); }
  void Resize(int width, int height) override {}
  cairo_surface_t* Picture() override;
  bool MouseInput(UINT message, int x, int y, UINT flags) override;
  bool WheelInput(int x, int y, int delta, UINT flags) override;
  bool KeyInput(UINT message, UINT code, UINT flags, bool systemKey) override;
  void FocusChanged(bool focused) override { this->focused = focused; }
  wkeRect Caret() const override { return caret; }
  int CursorType() const override { return cursorType; }

 private:
  std::wstring pending_;
  cairo_surface_t* picture_ = nullptr;
};

class CWkeHeadlessEngine : public IWkeEngine {
 public:
  // The live views this engine made, oldest first (views destroyed since are gone).
  static std::vector<CWkeHeadlessView*> Views();
  static CWkeHeadlessView* LastView();
  // While set, the engine cannot make views.
  static void RefuseViews(bool refuse);
  static bool HighDpi();

  // A new engine makes views again and has no high-DPI support until asked.
  CWkeHeadlessEngine();
  CWkeView* CreateView() override;
  void EnableHighDpi() override;
};
