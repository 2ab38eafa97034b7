// The web engine as the program calls it: the "wke" interface. A view is an off-screen web page
// of a given size; the program loads addresses into it, paints its picture, forwards the
// user's mouse and keyboard input to it, and learns about loads through callbacks. Pages talk
// to the program through script functions the program binds by name; the program runs scripts
// in a page.
//
// Two engines implement it (see wke_engine.h): WebKitGTK on a display (platform_web_gtk), and
// a headless engine for tests that records what the program asks and lets the test play the
// page's part. Everything runs on the UI thread; callbacks come on it too.
//
// Safety rules that hold in every engine:
// - Only http and https addresses are loaded. Any other address (file:, data:, javascript:,
//   about:, ...) is refused and reported as a failed load.
// - Only a bridge page reaches the program: an https page of one of the service hosts
//   (wkeSetBridgeHosts), or a plain http page of one only when that host is a loopback address
//   (127.x.x.x, [::1]): anyone on the path of plain http could write the page. Only bridge pages
//   get the bound functions and the values; calls from any other page are dropped. Whether a page
//   is one is decided anew for every page the view shows, however it got there, by the address
//   of the document shown: a load under way counts only once its page has replaced it.
// - Pages never open windows of their own: a request for one goes to the create-view callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

typedef struct _cairo_surface cairo_surface_t;

class CWkeView;
typedef CWkeView* wkeWebView;

struct jsExecStateRec;
// The call of a bound function: its view, its arguments and the values made during the call.
typedef jsExecStateRec* jsExecState;
// A script value; valid during the call that produced it.
typedef int64_t jsValue;

// Engine settings (none is needed: the address of the structure may be null).
struct wkeSettings {
  unsigned mask = 0;
};

struct wkeViewSettings {
  int size = 0;               // sizeof, as callers fill it
  unsigned int bgColor = 0;   // ARGB: alpha in the top byte, then red, green, blue
};

struct wkeRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

enum wkeLoadingResult { WKE_LOADING_SUCCEEDED = 0, WKE_LOADING_FAILED = 1, WKE_LOADING_CANCELED = 2 };

// Key flags of the keyboard calls (as the Windows key messages carry them in lParam's high word).
inline constexpr unsigned WKE_EXTENDED = 0x0100;
inline constexpr unsigned WKE_REPEAT = 0x4000;

// The pointer shape the page wants (wkeGetCursorInfoType).
enum wkeCursorInfoType {
  WkeCursorInfoPointer = 0,
  WkeCursorInfoCross = 1,
  WkeCursorInfoHand = 2,
  WkeCursorInfoIBeam = 3,
  WkeCursorInfoWait = 4,
  WkeCursorInfoHelp = 5,
  WkeCursorInfoEastResize = 6,
  WkeCursorInfoNorthResize = 7,
  WkeCursorInfoNorthEastResize = 8,
  WkeCursorInfoNorthWestResize = 9,
  WkeCursorInfoSouthResize = 10,
  WkeCursorInfoSouthEastResize = 11,
  WkeCursorInfoSouthWestResize = 12,
  WkeCursorInfoWestResize = 13,
  WkeCursorInfoNorthSouthResize = 14,
  WkeCursorInfoEastWestResize = 15,
  WkeCursorInfoNorthEastSouthWestResize = 16,
  WkeCursorInfoNorthWestSouthEastResize = 17,
  WkeCursorInfoRowResize = 18,
  WkeCursorInfoColumnResize = 19,
  WkeCursorInfoMove = 29,
};

// ---- Callbacks (each view has one of each; param is handed back unchanged)

// The page (its main document) could not be loaded: refused address, network failure, an
// answer with an HTTP error status (400 and above), or a load stopped before it finished.
typedef void (*wkeLoadUrlFailCallback)(wkeWebView view, void* param, const wchar_t* url);
// A load ended; the loading-finished report follows a failure report too.
typedef void (*wkeLoadingFinishCallback)(wkeWebView view, void* param, const wchar_t* url, wkeLoadingResult result,
                                         const wchar_t* failedReason);
// The page asks for a new window. Returning the same view opens the address in it (when it is
// an http or https address); anything else drops the request.
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView view, void* param, const wchar_t* url);
// The view's picture changed in the given rectangle (view pixels).
typedef void (*wkePaintUpdatedCallback)(wkeWebView view, void* param, int x, int y, int cx, int cy);
// The page's pointer shape changed (wkeGetCursorInfoType has the new one): an engine whose page
// answers the pointer later than the mouse message that moved it tells it this way.
typedef void (*wkeCursorChangedCallback)(wkeWebView view, void* param);
// A resource of the page starts loading; returning true would cancel it (the engines ignore it:
// loads are never cancelled from here).
typedef bool (*wkeLoadUrlBeginCallback)(wkeWebView view, void* param, const char* url);
typedef void (*wkeLoadUrlEndCallback)(wkeWebView view, void* param, const char* url);
typedef void (*wkeURLChangedCallback)(wkeWebView view, void* param, const wchar_t* url);

// Bound script functions. The plain form is bound with jsBindFunction, the form with a
// parameter with wkeJsBindFunction; both are bound for every view. The result goes back to the
// page only for functions bound with no arguments (see wkeJsBindFunction).
typedef jsValue (*jsNativeFunction)(jsExecState es);
typedef jsValue (*wkeJsNativeFunction)(jsExecState es, void* param);

// ---- Engine

// Starts the installed engine (wke_engine.h), or the headless one when none is installed.
void wkeInitializeEx(const wkeSettings* settings);
bool wkeIsInitialize();
// Pages are drawn at the screen's scale (the engine's zoom follows the system DPI).
void wkeEnableHighDPISupport();
// Ends the engine; views still alive are destroyed, bound functions and service hosts are
// forgotten.
void wkeShutdown();

// The service hosts, whose pages may read the values and call the bound functions: host names,
// or base addresses from which the host is taken ("https://user.example.com/api/" means
// "user.example.com"; the scheme given there does not matter). Matched exactly, without regard
// to case; replaces the previous list. Empty: no page may call.
void wkeSetBridgeHosts(const std::vector<std::wstring>& hostsOrAddresses);
// Whether the page at this address is a bridge page (see the rules above).
bool wkeIsBridgePage(const wchar_t* url);
// Whether the engines load this address at all (http or https with a host).
bool wkeIsLoadableUrl(const wchar_t* url);

// ---- Views

// A new view, or null when no engine is running or it cannot make one.
wkeWebView wkeCreateWebView();
void wkeDestroyWebView(wkeWebView view);
// The window the view belongs to (dialogs of the page are owned by it); null: none.
void wkeSetHandle(wkeWebView view, HWND hwnd);
HWND wkeGetHandle(wkeWebView view);
void wkeSetTransparent(wkeWebView view, bool transparent);
// A page's request for a new window goes to the create-view callback. Without a callback it
// opens in the view itself when this is false (the default is true: then it is dropped).
void wkeSetNavigationToNewWindowEnable(wkeWebView view, bool enable);
// Where cookies are kept (a file) and where local storage is kept (the engine keeps it in a
// folder named after that file with ".storage" appended). The first view that loads a page
// fixes the storage of the whole process; before any path is given, pages keep nothing on disk.
void wkeSetCookieJarFullPath(wkeWebView view, const wchar_t* path);
void wkeSetLocalStorageFullPath(wkeWebView view, const wchar_t* path);
void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings);

void wkeLoadURLW(wkeWebView view, const wchar_t* url);
void wkeStopLoading(wkeWebView view);
// Whether the last load that ended ended well.
bool wkeIsLoadingSucceeded(wkeWebView view);
// The address of the page shown (empty before the first page).
const wchar_t* wkeGetURLW(wkeWebView view);

// The page's content size (view pixels), as measured when its last load finished.
int wkeContentsWidth(wkeWebView view);
int wkeContentsHeight(wkeWebView view);
void wkeResize(wkeWebView view, int width, int height);
int wkeGetWidth(wkeWebView view);
int wkeGetHeight(wkeWebView view);
// The view's picture: an ARGB32 (premultiplied) Cairo image surface of the view's size, owned
// by the view and valid until the next call into the engine. Null before the view has a size.
cairo_surface_t* wkeGetViewDC(wkeWebView view);
// Where the text caret of the focused field is (view pixels); empty when there is none.
wkeRect wkeGetCaret(wkeWebView view);
int wkeGetCursorInfoType(wkeWebView view);

// ---- Input (points in view pixels; flags MK_* for the mouse, WKE_REPEAT/WKE_EXTENDED for
// keys). Each returns whether the engine took the input.
bool wkeFireMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags);
inline bool wkeMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags) {
  return wkeFireMouseEvent(view, message, x, y, flags);
}
bool wkeFireMouseWheelEvent(wkeWebView view, int x, int y, int delta, unsigned flags);
bool wkeFireKeyDownEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey);
bool wkeFireKeyUpEvent(wkeWebView view, unsigned virtualKeyCode, unsigned flags, bool systemKey);
bool wkeFireKeyPressEvent(wkeWebView view, unsigned charCode, unsigned flags, bool systemKey);
void wkeSetFocus(wkeWebView view);
void wkeKillFocus(wkeWebView view);

// ---- Callbacks
void wkeOnLoadUrlFail(wkeWebView view, wkeLoadUrlFailCallback callback, void* param);
void wkeOnLoadingFinish(wkeWebView view, wkeLoadingFinishCallback callback, void* param);
void wkeOnCreateView(wkeWebView view, wkeCreateViewCallback callback, void* param);
void wkeOnPaintUpdated(wkeWebView view, wkePaintUpdatedCallback callback, void* param);
void wkeOnCursorChanged(wkeWebView view, wkeCursorChangedCallback callback, void* param);
void wkeOnLoadUrlBegin(wkeWebView view, wkeLoadUrlBeginCallback callback, void* param);
void wkeOnLoadUrlEnd(wkeWebView view, wkeLoadUrlEndCallback callback, void* param);
void wkeOnURLChanged(wkeWebView view, wkeURLChangedCallback callback, void* param);

// ---- Scripts

// Runs a script in the view's page. It runs after the call returns; the result is undefined.
jsValue wkeRunJSW(wkeWebView view, const wchar_t* script);

// Binds a function that pages call by name, for every view (a later binding of a name replaces
// the earlier one). Pages get the function at their next load; pages already shown get it at
// once.
//
// Functions bound with argCount 0 are values the page reads: the engine calls them when a page
// starts loading and the page's calls return that value at once. Every other function is a
// notice: the page's call returns undefined right away and the function runs afterwards with
// the page's arguments.
void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int argCount);
void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount);

// Within a bound function:
int jsArgCount(jsExecState es);
jsValue jsArg(jsExecState es, int index);  // undefined past the last argument
wkeWebView jsGetWebView(jsExecState es);
int jsToInt(jsExecState es, jsValue value);
double jsToDouble(jsExecState es, jsValue value);
bool jsIsString(jsValue value);
// The value as text, valid until the bound function returns.
const wchar_t* jsToTempStringW(jsExecState es, jsValue value);
const char* jsToTempString(jsExecState es, jsValue value);  // UTF-8
jsValue jsString(jsExecState es, const char* utf8);
jsValue jsStringW(jsExecState es, const wchar_t* text);
jsValue jsInt(int value);
jsValue jsBoolean(bool value);
jsValue jsUndefined();
jsValue jsNull();
