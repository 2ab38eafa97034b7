// The wke calls: checks of the view handle and of the addresses, then the view's engine.
#include "platform/web/wke.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <set>

#include "platform/web/wke_engine.h"
#include "platform/web/wke_headless.h"
#include "platform/web/wke_view.h"
#include "platform/win32/codepage.h"

namespace {

// All process-wide state of the wke calls. installed holds an engine handed over before
// initialisation, and wkeInitializeEx moves it into running. views is the registry Live checks;
// bindings and bridgeHosts are shared by every view, and each change to them is pushed to every
// view.
struct EngineState {
  std::unique_ptr<IWkeEngine> installed;
  std::unique_ptr<IWkeEngine> running;
  bool highDpi = false;
  std::set<CWkeView*> views;
  std::vector<WkeBinding> bindings;
  std::vector<std::wstring> bridgeHosts;
};

EngineState& State() {
  // A function-local static is made on first use, so the state exists whatever order static
  // objects are initialised in.
  static EngineState state;
  return state;
}

// A handle the program still holds may name a view already destroyed: every call checks it.
CWkeView* Live(wkeWebView view) {
  // A handle not in the registry (destroyed or never made) gives null, and so does a view already
  // asked to destroy itself.
  if (!view || !State().views.count(view)) return nullptr;
  return view->IsDestroying() ? nullptr : view;
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  return s.size() >= n && Lower(s.substr(0, n)) == prefix;
}

// A host as a page's address names it: a name of letters, digits, '-', '_' and '.', or an
// IPv6 address in brackets. Anything else (wildcards, '/') could widen what a host stands for.
bool IsHostName(const std::wstring& host) {
  // A bracketed host passes when every character between '[' and the closing ']' is a lower-case
  // hex digit, ':' or '.': "[::1]" passes, "[::G]" does not; "[]" falls through and fails the name
  // check.
  if (host.size() > 2 && host.front() == L'[' && host.back() == L']')
    return host.find_first_not_of(L"0123456789abcdef:.", 1) == host.size() - 1;
  if (host.empty()) return false;
  for (wchar_t c : host)
    if (!(c < 0x80 && (std::iswalnum(c) || c == L'-' || c == L'_' || c == L'.'))) return false;
  return true;
}

// An address that never leaves this computer: 127.x.x.x written out, or [::1]. A name such as
// "localhost" is not one: what it resolves to is not ours to vouch for.
bool IsLoopbackAddress(const std::wstring& host) {
  if (host == L"[::1]") return true;
  // Only digits and dots may appear, so the scan below never meets a sign or a blank.
  if (host.find_first_not_of(L"0123456789.") != std::wstring::npos) return false;
  unsigned parts[4];
  wchar_t end;
  // Exactly four numbers must be read: any character left over fills end and makes the count 5, so
  // "127.0.0.1." fails, and since %3u stops at three digits "127.0.0.1234" leaves '4' for end and
  // fails too.
  if (std::swscanf(host.c_str(), L"%3u.%3u.%3u.%3u%lc", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
    return false;
  return parts[0] == 127 && parts[1] <= 255 && parts[2] <= 255 && parts[3] <= 255;
}

// ---- Script values: undefined, null, booleans and integers are written into the value
// itself; strings and other numbers are kept by the call and the value names them.
enum : int64_t { kUndefined = 0, kNull = 1, kBool = 2, kInt = 3, kStringRef = 4, kNumberRef = 5 };

// The tag takes the top byte and the payload the bits below: jsInt(-1) is Make(3, 0xFFFFFFFF),
// that is 0x03000000FFFFFFFF.
jsValue Make(int64_t tag, uint64_t payload) { return static_cast<jsValue>((static_cast<uint64_t>(tag) << 56) | payload); }
int64_t TagOf(jsValue v) { return static_cast<int64_t>(static_cast<uint64_t>(v) >> 56); }
// Read back as 32 bits and cast to int32_t in WkeValueOf, the payload restores a negative integer:
// 0xFFFFFFFF gives -1.
uint32_t PayloadOf(jsValue v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); }

// Stores the value in the call's made list and returns its index tagged as string or, for any
// other kind, number; the index means something only to the same es. With no es nothing can be
// kept and undefined is returned.
jsValue Keep(jsExecState es, WkeScriptValue value) {
  if (!es) return jsUndefined();
  const int64_t tag = value.kind == WkeScriptValue::String ? kStringRef : kNumberRef;
  es->made.push_back(std::move(value));
  return Make(tag, es->made.size() - 1);
}

std::string NumberText(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
  // Whole numbers under 1e15 in magnitude print as integers: 3.0 gives "3", and -0 gives "0".
  if (n == std::floor(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
  // The shortest form that reads back as the same number, as the page language writes it.
  char buf[40];
  // Tries 15, 16 and then 17 significant digits and keeps the first text that strtod reads back
  // unchanged: 0.1 stops at 15 ("0.1"), while 0.1+0.2 needs 17 ("0.30000000000000004").
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, n);
    if (std::strtod(buf, nullptr) == n) break;
  }
  return buf;
}

std::string TextOf(const WkeScriptValue& v) {
  switch (v.kind) {
    case WkeScriptValue::Undefined: return "undefined";
    case WkeScriptValue::Null: return "null";
    case WkeScriptValue::Boolean: return v.boolean ? "true" : "false";
    case WkeScriptValue::Number: return NumberText(v.number);
    case WkeScriptValue::String: return v.text;
  }
  // A kind outside the switch gives empty text.
  return {};
}

double NumberOf(const WkeScriptValue& v) {
  switch (v.kind) {
    case WkeScriptValue::Boolean: return v.boolean ? 1 : 0;
    case WkeScriptValue::Number: return v.number;
    case WkeScriptValue::String: {
      // As the script language converts text: blanks around a decimal number; empty is 0.
      std::string t = v.text;
      const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
      t.erase(t.begin(), std::find_if(t.begin(), t.end(), notBlank));
      t.erase(std::find_if(t.rbegin(), t.rend(), notBlank).base(), t.end());
      if (t.empty()) return 0;
      char* end = nullptr;
      const double n = std::strtod(t.c_str(), &end);
      // Any character left after the number makes it NaN: " 12 " gives 12, "12px" gives NaN.
      return end && *end == '\0' ? n : NAN;
    }
    // Null converts to 0; undefined and any other kind to NaN.
    default: return v.kind == WkeScriptValue::Null ? 0 : NAN;
  }
}

}  // namespace

// ---- Engines

void WkeInstallEngine(std::unique_ptr<IWkeEngine> engine) { State().installed = std::move(engine); }

IWkeEngine* WkeRunningEngine() { return State().running.get(); }

const std::vector<WkeBinding>& WkeBindings() { return State().bindings; }

// Undoes Make: inline kinds are rebuilt from the payload and kept kinds are copied out of
// es->made. A missing es, an index past the end of made, undefined or an unknown tag gives the
// default-constructed value.
WkeScriptValue WkeValueOf(jsExecState es, jsValue value) {
  switch (TagOf(value)) {
    case kNull: return WkeScriptValue::MakeNull();
    case kBool: return WkeScriptValue::Bool(PayloadOf(value) != 0);
    case kInt: return WkeScriptValue::Num(static_cast<int32_t>(PayloadOf(value)));
    case kStringRef:
    case kNumberRef:
      if (es && PayloadOf(value) < es->made.size()) return es->made[PayloadOf(value)];
      return {};
    default: return {};
  }
}

std::wstring WkeUrlHost(const std::wstring& url) {
  size_t start = 0;
  if (StartsWithNoCase(url, L"http://")) start = 7;
  else if (StartsWithNoCase(url, L"https://")) start = 8;
  else return {};
  const size_t end = url.find_first_of(L"/?#\\", start);
  std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  const size_t at = authority.rfind(L'@');
  if (at != std::wstring::npos) authority.erase(0, at + 1);
  std::wstring host;
  // A bracketed IPv6 host keeps its brackets and ends at the first ']': "[::1]:80" gives "[::1]",
  // and a missing ']' gives empty.
  if (!authority.empty() && authority[0] == L'[') {
    const size_t close = authority.find(L']');
    if (close == std::wstring::npos) return {};
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(L':'));
  }
  // A blank or control character anywhere in the host refuses the whole address.
  for (wchar_t c : host)
    if (std::iswspace(c) || std::iswcntrl(c)) return {};
  return Lower(host);
}

// Only the first call does anything, and the settings are not read. An engine installed beforehand
// is used, otherwise a headless one, and high DPI asked for earlier is applied now.
void wkeInitializeEx(const wkeSettings*) {
  EngineState& s = State();
  if (s.running) return;
  s.running = s.installed ? std::move(s.installed) : std::make_unique<CWkeHeadlessEngine>();
  if (s.highDpi) s.running->EnableHighDpi();
}

bool wkeIsInitialize() { return State().running != nullptr; }

void wkeEnableHighDPISupport() {
  // Remembered, so an engine started later gets it too; the views then re-read their settings.
  State().highDpi = true;
  if (IWkeEngine* e = WkeRunningEngine()) e->EnableHighDpi();
  for (CWkeView* v : State().views) v->SettingsChanged();
}

void wkeShutdown() {
  EngineState& s = State();
  // A copy of the registry is walked because wkeDestroyWebView erases from it; the views go before
  // the engine that made them.
  for (CWkeView* v : std::set<CWkeView*>(s.views)) wkeDestroyWebView(v);
  s.running.reset();
  // Resetting these lets a later wkeInitializeEx start as fresh as the first.
  s.highDpi = false;
  s.bindings.clear();
  s.bridgeHosts.clear();
}

void wkeSetBridgeHosts(const std::vector<std::wstring>& hostsOrAddresses) {
  std::vector<std::wstring> hosts;
  for (const std::wstring& entry : hostsOrAddresses) {
    // An entry may be a full address, reduced to its host, or a bare host, lowered. Anything that
    // is not a plain host name, such as "*.example.com" or an ftp address (whose host comes back
    // empty), is dropped without notice.
    std::wstring host = entry.find(L"://") != std::wstring::npos ? WkeUrlHost(entry) : Lower(entry);
    if (IsHostName(host)) hosts.push_back(host);
  }
  State().bridgeHosts = std::move(hosts);
  // The new list replaces the old one, and every view, walked over a copy of the registry, is
  // told.
  for (CWkeView* v : std::set<CWkeView*>(State().views)) v->BridgeHostsChanged();
}

std::vector<std::wstring> WkeBridgeOrigins() {
  std::vector<std::wstring> origins;
  for (const std::wstring& host : State().bridgeHosts) {
    origins.push_back(L"https://" + host);
    if (IsLoopbackAddress(host)) origins.push_back(L"http://" + host);
  }
  return origins;
}

bool wkeIsBridgePage(const wchar_t* url) {
  if (!url) return false;
  const std::wstring host = WkeUrlHost(url);
  if (host.empty()) return false;
  const std::wstring origin = (StartsWithNoCase(url, L"https://") ? L"https://" : L"http://") + host;
  const auto origins = WkeBridgeOrigins();
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

// Only http and https addresses with a nonempty host can be loaded.
bool wkeIsLoadableUrl(const wchar_t* url) { return url && !WkeUrlHost(url).empty(); }

// ---- Views

wkeWebView wkeCreateWebView() {
  IWkeEngine* engine = WkeRunningEngine();
  // Without a running engine (before wkeInitializeEx) no view is made and null is returned.
  CWkeView* view = engine ? engine->CreateView() : nullptr;
  if (view) State().views.insert(view);
  return view;
}

void wkeDestroyWebView(wkeWebView view) {
  if (!Live(view)) return;
  // The view leaves the registry before it is asked to destroy itself, so every later call with
  // its handle is refused.
  State().views.erase(view);
  view->RequestDestroy();
}

void wkeSetHandle(wkeWebView view, HWND hwnd) {
  if (Live(view)) view->handle = hwnd;
}

HWND wkeGetHandle(wkeWebView view) { return Live(view) ? view->handle : nullptr; }

void wkeSetTransparent(wkeWebView view, bool transparent) {
  if (!Live(view)) return;
  view->transparent = transparent;
  view->SettingsChanged();
}

void wkeSetNavigationToNewWindowEnable(wkeWebView view, bool enable) {
  if (Live(view)) view->newWindows = enable;
}

void wkeSetCookieJarFullPath(wkeWebView view, const wchar_t* path) {
  if (!Live(view) || !path) return;
  view->cookiePath = path;
  view->SettingsChanged();
}

void wkeSetLocalStorageFullPath(wkeWebView view, const wchar_t* path) {
  if (!Live(view) || !path) return;
  view->storagePath = path;
  view->SettingsChanged();
}

void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings) {
  if (!Live(view) || !settings) return;
  view->background = settings->bgColor;
  // Any alpha byte below 0xFF makes the view transparent: 0x80FFFFFF does, 0xFFFFFFFF does not.
  view->transparent = (settings->bgColor >> 24) != 0xFF;
  view->SettingsChanged();
}

void wkeLoadURLW(wkeWebView view, const wchar_t* url) {
  if (!Live(view)) return;
  const std::wstring address = url ? url : L"";
  if (address.empty()) return;  // nothing to load, nothing to report
  if (!wkeIsLoadableUrl(address.c_str())) {
    // Refused: the program hears of it as of any failed load.
    view->ReportLoadFailed(address, L"refused address", WKE_LOADING_FAILED);
    return;
  }
  view->StartLoad(address);
}

void wkeStopLoading(wkeWebView view) {
  if (Live(view)) view->StopLoading();
}

bool wkeIsLoadingSucceeded(wkeWebView view) { return Live(view) && view->LoadSucceeded(); }

const wchar_t* wkeGetURLW(wkeWebView view) { return Live(view) ? view->Url().c_str() : L""; }

int wkeContentsWidth(wkeWebView view) { return Live(view) ? view->ContentsWidth() : 0; }
int wkeContentsHeight(wkeWebView view) { return Live(view) ? view->ContentsHeight() : 0; }

void wkeResize(wkeWebView view, int width, int height) {
  if (!Live(view)) return;
  // Negative sizes are clamped to 0, and an unchanged size returns early, so the engine hears of
  // no resize.
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == view->Width() && height == view->Height()) return;
  view->SetSize(width, height);
  view->Resize(width, height);
}

int wkeGetWidth(wkeWebView view) { return Live(view) ? view->Width() : 0; }
int wkeGetHeight(wkeWebView view) { return Live(view) ? view->Height() : 0; }

cairo_surface_t* wkeGetViewDC(wkeWebView view) { return Live(view) ? view->Picture() : nullptr; }

wkeRect wkeGetCaret(wkeWebView view) { return Live(view) ? view->Caret() : wkeRect{}; }

// A dead handle reports the plain pointer cursor.
int wkeGetCursorInfoType(wkeWebView view) { return Live(view) ? view->CursorType() : WkeCursorInfoPointer; }

// ---- Input

bool wkeFireMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags) {
  return Live(view) && view->MouseInput(message, x, y, flags);
}

bool wkeFireMouseWheelEvent(wkeWebView view, int x, int y, int delta, unsigned flags) {
  return Live(view) && view->WheelInput(x, y, delta, flags);
}

bool wkeFireKeyDownEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey) {
  // Key down, key up and characters all go through KeyInput and are told apart by the window
  // message passed with them.
  return Live(view) && view->KeyInput(WM_KEYDOWN, virtualKeyCode, flags, systemKey);
}

bool wkeFireKeyUpEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey) {
  return Live(view) && view->KeyInput(WM_KEYUP, virtualKeyCode, flags, systemKey);
}

bool wkeFireKeyPressEvent(wkeWebView view, unsigned charCode, unsigned flags, bool systemKey) {
  return Live(view) && view->KeyInput(WM_CHAR, charCode, flags, systemKey);
}

void wkeSetFocus(wkeWebView view) {
  if (Live(view)) view->FocusChanged(true);
}

void wkeKillFocus(wkeWebView view) {
  if (Live(view)) view->FocusChanged(false);
}

// ---- Callbacks

#define QX_WKE_CALLBACK_SETTER(Name, Type, field)                       \
  void Name(wkeWebView view, Type callback, void* param) {              \
    if (!Live(view)) return;                                           \
    view->callbacks.field = callback;                                  \
    view->callbacks.field##Param = param;                              \
  }

// Each setter stores the callback and its param in the fields named field and fieldParam of a live
// view; a null callback is stored the same way.
QX_WKE_CALLBACK_SETTER(wkeOnLoadUrlFail, wkeLoadUrlFailCallback, loadUrlFail)
QX_WKE_CALLBACK_SETTER(wkeOnLoadingFinish, wkeLoadingFinishCallback, loadingFinish)
QX_WKE_CALLBACK_SETTER(wkeOnCreateView, wkeCreateViewCallback, createView)
QX_WKE_CALLBACK_SETTER(wkeOnPaintUpdated, wkePaintUpdatedCallback, paintUpdated)
QX_WKE_CALLBACK_SETTER(wkeOnCursorChanged, wkeCursorChangedCallback, cursorChanged)
QX_WKE_CALLBACK_SETTER(wkeOnLoadUrlBegin, wkeLoadUrlBeginCallback, loadUrlBegin)
QX_WKE_CALLBACK_SETTER(wkeOnLoadUrlEnd, wkeLoadUrlEndCallback, loadUrlEnd)
QX_WKE_CALLBACK_SETTER(wkeOnURLChanged, wkeURLChangedCallback, urlChanged)

#undef QX_WKE_CALLBACK_SETTER

// ---- Scripts

jsValue wkeRunJSW(wkeWebView view, const wchar_t* script) {
  // The script runs, but its result never reaches the caller: the return is always undefined.
  if (Live(view) && script) view->RunScript(script);
  return jsUndefined();
}

namespace {
void Bind(WkeBinding binding) {
  // A script name: letters, digits, '_' and '$', not starting with a digit. Anything else
  // could not be called by a page and must never reach the scripts the engine writes.
  const std::string& n = binding.name;
  // "save$1" is accepted; "1save" and "my-fn" are dropped without notice.
  if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return;
  for (unsigned char c : n)
    if (!std::isalnum(c) && c != '_' && c != '$') return;
  auto& bindings = State().bindings;
  // A name bound again replaces the earlier binding in place and keeps its position; every view is
  // then told.
  const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const WkeBinding& b) { return b.name == n; });
  if (it != bindings.end()) *it = std::move(binding);
  else bindings.push_back(std::move(binding));
  for (CWkeView* v : std::set<CWkeView*>(State().views)) v->BindingsChanged();
}
}  // namespace

void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int argCount) {
  if (!name || !fn) return;
  WkeBinding b;
  b.name = name;
  // withParam and plain are the two kinds of function; each binding call fills only one of them.
  b.withParam = fn;
  b.param = param;
  b.argCount = argCount;
  Bind(std::move(b));
}

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount) {
  if (!name || !fn) return;
  WkeBinding b;
  b.name = name;
  b.plain = fn;
  b.argCount = argCount;
  Bind(std::move(b));
}

int jsArgCount(jsExecState es) { return es ? static_cast<int>(es->args.size()) : 0; }

jsValue jsArg(jsExecState es, int index) {
  // No es or an index out of range gives undefined, as a missing argument does in script.
  if (!es || index < 0 || static_cast<size_t>(index) >= es->args.size()) return jsUndefined();
  const WkeScriptValue& v = es->args[static_cast<size_t>(index)];
  switch (v.kind) {
    case WkeScriptValue::Undefined: return jsUndefined();
    case WkeScriptValue::Null: return jsNull();
    case WkeScriptValue::Boolean: return jsBoolean(v.boolean);
    // Numbers and strings are copied into made, so each jsArg call adds an entry; even an integer
    // number is kept rather than written into the value.
    default: return Keep(es, v);
  }
}

wkeWebView jsGetWebView(jsExecState es) { return es ? es->view : nullptr; }

// Converts as the script's Number() does: true gives 1, null 0, "" 0 and undefined NaN.
double jsToDouble(jsExecState es, jsValue value) { return NumberOf(WkeValueOf(es, value)); }

int jsToInt(jsExecState es, jsValue value) {
  // ToInt32 of the script language: truncated toward zero, modulo 2^32; NaN and infinities are 0.
  const double n = jsToDouble(es, value);
  if (!std::isfinite(n)) return 0;
  // 4294967297.5 truncates to 4294967297 and the modulo gives 1; -1.7 truncates to -1, fmod keeps
  // -1, adding 2^32 gives 4294967295, and the cast reads that back as -1.
  const double m = std::fmod(std::trunc(n), 4294967296.0);
  const auto u = static_cast<uint32_t>(static_cast<int64_t>(m < 0 ? m + 4294967296.0 : m));
  return static_cast<int32_t>(u);
}

// Only strings held through Keep count; integers and numbers are never strings.
bool jsIsString(jsValue value) { return TagOf(value) == kStringRef; }

const char* jsToTempString(jsExecState es, jsValue value) {
  if (!es) return "";
  // The text is held in es->temps, so the pointer is not the caller's to free.
  es->temps.push_back(TextOf(WkeValueOf(es, value)));
  return es->temps.back().c_str();
}

const wchar_t* jsToTempStringW(jsExecState es, jsValue value) {
  if (!es) return L"";
  // The UTF-8 text is widened through the UTF-8 code page.
  es->wideTemps.push_back(DecodeCodePage(CP_UTF8, TextOf(WkeValueOf(es, value))));
  return es->wideTemps.back().c_str();
}

// A null pointer becomes the empty string.
jsValue jsString(jsExecState es, const char* utf8) { return Keep(es, WkeScriptValue::Str(utf8 ? utf8 : "")); }

jsValue jsStringW(jsExecState es, const wchar_t* text) {
  return Keep(es, WkeScriptValue::Str(EncodeCodePage(CP_UTF8, text ? text : L"")));
}

// Integers, booleans, undefined and null are written into the value itself and need no es.
jsValue jsInt(int value) { return Make(kInt, static_cast<uint32_t>(value)); }
jsValue jsBoolean(bool value) { return Make(kBool, value ? 1 : 0); }
jsValue jsUndefined() { return Make(kUndefined, 0); }
jsValue jsNull() { return Make(kNull, 0); }
