// Engines behind the wke calls. A program installs the engine it wants before wkeInitializeEx
// (the WebKitGTK engine when a display is open); without one, wkeInitializeEx starts the
// headless engine. The bound functions and the service hosts are kept here for every engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/web/wke.h"

class IWkeEngine {
 public:
  virtual ~IWkeEngine() = default;
  // A new view, or null when the engine cannot make one.
  virtual CWkeView* CreateView() = 0;
  // Pages are to be drawn at the screen's scale from now on.
  virtual void EnableHighDpi() {}
};

// Installs the engine that the next wkeInitializeEx starts (replacing one installed before and
// not yet started). The engine lives until wkeShutdown.
void WkeInstallEngine(std::unique_ptr<IWkeEngine> engine);
// The running engine, or null.
IWkeEngine* WkeRunningEngine();

// A function bound for pages.
struct WkeBinding {
  std::string name;
  jsNativeFunction plain = nullptr;
  wkeJsNativeFunction withParam = nullptr;
  void* param = nullptr;
  unsigned int argCount = 0;

  jsValue Call(jsExecState es) const { return plain ? plain(es) : withParam(es, param); }
  // Functions bound without arguments are values the page reads (see wkeJsBindFunction).
  bool IsValue() const { return argCount == 0; }
};
// The bound functions, in the order they were first bound.
const std::vector<WkeBinding>& WkeBindings();

// A value made or received during a call, as a script value.
struct WkeScriptValue;
WkeScriptValue WkeValueOf(jsExecState es, jsValue value);

// The host of an http or https address, lower-cased; empty for anything else.
std::wstring WkeUrlHost(const std::wstring& url);

// Where bridge pages are: scheme and host ("https://user.example.com", and "http://127.0.0.1"
// for a loopback service host); a page is a bridge page when its address has one of them, on
// any port.
std::vector<std::wstring> WkeBridgeOrigins();
