/*
 * Drives an offscreen WebKitGTK page for a CWkeView: it builds the page lazily, turns
 * Windows-style mouse, wheel, key and focus messages into GDK events, and hands back a cairo
 * picture of what the page drew. The engine owns one web context that all views share, plus a
 * table that maps GDK cursors to WkeCursorInfo values. Each view follows a load through the
 * "load-changed" and "load-failed" signals, using its flags and loadSeq_ so that each load reports
 * exactly one success or failure. Page scripts reach the program only through a relay that runs in
 * an isolated world, and only on pages whose origin is on the bridge allow-list.
 */
#include "platform/web/gtk/wke_gtk_engine.h"

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/web/gtk/wke_gtk_im.h"
#include "platform/web/gtk/wke_gtk_keys.h"
#include "platform/web/wke_view.h"
#include "platform/win32/codepage.h"
#include "platform/win32/window.h"

namespace {

// The world and handler names must match the "messageHandlers" name in kRelayScript and the
// "script-message-received::" signal detail that EnsurePage connects; the handler is registered in
// this world, so only scripts running in this world can post to it.
constexpr char kBridgeWorld[] = "qxbridge";
constexpr char kBridgeHandler[] = "qxbridge";

// The relay of page calls: it lives in an isolated world of the top frame only, so no page
// script (and no other frame) can reach the message handler; the page's functions reach it by
// an event on the top document. Like the functions, it goes only into bridge pages: any page
// could send the event.
constexpr char kRelayScript[] =
    "document.addEventListener('qxbridge-call', function (e) {"
    "  if (typeof e.detail === 'string') window.webkit.messageHandlers.qxbridge.postMessage(e.detail);"
    "}, true);";

// Both helpers convert through the UTF-8 code page; a null text gives an empty wide string rather
// than a crash.
std::string Utf8(const std::wstring& text) { return EncodeCodePage(CP_UTF8, text); }
std::wstring Wide(const char* text) { return text ? DecodeCodePage(CP_UTF8, text) : std::wstring(); }

bool HasScheme(const char* uri, const char* scheme) {
  const size_t n = std::strlen(scheme);
  return uri && g_ascii_strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

class CWkeGtkEngine;

class CWkeGtkView : public CWkeView {
 public:
  // The engine is not owned; views only use it for the shared context, the zoom and the cursor
  // table.
  explicit CWkeGtkView(CWkeGtkEngine* engine) : engine_(engine) {}
  ~CWkeGtkView() override;

  void StartLoad(const std::wstring& url) override;
  void StopLoading() override;
  void RunScript(const std::wstring& script) override;
  void Resize(int width, int height) override;
  cairo_surface_t* Picture() override;
  bool MouseInput(UINT message, int x, int y, UINT flags) override;
  bool WheelInput(int x, int y, int delta, UINT flags) override;
  bool KeyInput(UINT message, UINT code, UINT flags, bool systemKey) override;
  void FocusChanged(bool focused) override;
  wkeRect Caret() const override;
  int CursorType() const override { return cursor_; }
  void SettingsChanged() override;
  void BindingsChanged() override;
  void BridgeHostsChanged() override;

 private:
  // The page is made when it is first needed, so that the storage given after the view was
  // made is known to it.
  bool EnsurePage();
  // Pushes the background colour and the engine's zoom into the page and marks the picture for
  // redrawing; it does nothing until the page exists.
  void ApplyLook();
  // Rebuilds the user scripts from the bridge allow-list; when intoShownPage is true, the
  // definitions are also run in the document already shown.
  void RebuildScripts(bool intoShownPage);
  std::string DefinitionsScript();
  // Builds the GDK state from mouse flags plus the modifiers that KeyInput has tracked.
  GdkModifierType ModifierState(UINT mouseFlags) const;
  // Delivers a synthetic event to the page's widget and frees the event in every case.
  void Send(GdkEvent* event);
  void SendKey(bool press, guint keyval, GdkModifierType state);

  // Static GObject signal handlers; each gets the view as its user data. The destructor
  // disconnects them by that data, so none of them runs after the view is gone.
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void OnUriChanged(GObject*, GParamSpec*, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // no engine menu over the program's windows
  }
  static void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer self);
  static void OnResourceEnded(WebKitWebResource* resource, gpointer self);
  // A failed resource is closed the same way as a finished one, so it leaves resources_ and gets a
  // resource-end report.
  static void OnResourceFailed(WebKitWebResource* resource, GError*, gpointer self) { OnResourceEnded(resource, self); }
  // Marks the picture dirty and reports the damaged area.
  static gboolean OnDamage(GtkWidget*, GdkEventExpose* event, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  // The page process answers a pointer move after the move has been handled: its new shape
  // comes as a change of the page window's cursor.
  static void OnCursorNotify(GObject*, GParamSpec*, gpointer self);
  static void OnContentSize(GObject* source, GAsyncResult* result, gpointer self);

  // offscreen_ owns web_ as its child; both hold their own references (ref_sink) and are released
  // in the destructor.
  CWkeGtkEngine* engine_;
  GtkWidget* offscreen_ = nullptr;
  GtkWidget* web_ = nullptr;
  GdkWindow* cursorWindow_ = nullptr;  // the page's window, watched for cursor changes
  WebKitUserContentManager* content_ = nullptr;
  WebKitInputMethodContext* im_ = nullptr;
  // Cancelled in the destructor so that a pending content-size query does not call back into a
  // freed view.
  GCancellable* cancellable_ = nullptr;
  // Resources that have started and not yet finished or failed; each entry holds a reference and
  // has handlers connected.
  std::vector<WebKitWebResource*> resources_;

  // Cached rendering of the page, recreated when the view size changes and redrawn only while
  // pictureDirty_ is set.
  cairo_surface_t* picture_ = nullptr;
  bool pictureDirty_ = true;

  std::wstring loadUrl_;       // the address the current load was started with
  // The address of the document the view shows: set when a load commits, so that while a new
  // load is only requested (or redirected, or fails, or is stopped) the old document, which
  // keeps running, is still judged by its own address.
  std::wstring committedUrl_;
  bool stopRequested_ = false;  // the program stopped the load: its cancellation is reported
  bool swallowEnd_ = false;     // the end of a load that another one replaced
  bool failed_ = false;         // the current load failed
  // Incremented on each load start; a content-size answer tagged with an older value is dropped.
  guint64 loadSeq_ = 0;

  UINT heldKeys_ = 0;  // MK_SHIFT, MK_CONTROL, and 0x20 for Alt, from the keys forwarded
  // Keyvals whose press went to the page; a release is sent only for these, and an auto-repeated
  // press is stored only once.
  std::vector<guint> pressedKeyvals_;
  // Last reported cursor type; OnCursorNotify reports only when this changes.
  int cursor_ = WkeCursorInfoPointer;
};

// One engine serves many views: the web context, the cookie file, the zoom and the cursor table
// are shared by all of them.
class CWkeGtkEngine : public IWkeEngine {
 public:
  ~CWkeGtkEngine() override {
    // The cursors were created by gdk_cursor_new_from_name in CursorTypeOf and are owned here.
    for (auto& c : cursors_) g_object_unref(c.first);
    if (context_) g_object_unref(context_);
  }
  CWkeView* CreateView() override { return new CWkeGtkView(this); }
  // Zoom is the screen scale percent divided by 100, for example 150 gives 1.5; the percent is
  // clamped to at least 1.
  void EnableHighDpi() override { zoom_ = std::max(1, SOUI::SGtkBackend::GetScreenScalePercent()) / 100.0; }
  double Zoom() const { return zoom_; }

  // The context is made on the first call, so the storage path given then decides for good whether
  // data persists; later calls can only change the cookie file.
  WebKitWebContext* Context(const std::wstring& cookiePath, const std::wstring& storagePath) {
    if (!context_) {
      WebKitWebsiteDataManager* data = nullptr;
      if (storagePath.empty()) {
        // With no storage path, data lives only in memory; persistent_ stays false and cookie
        // files are then ignored.
        data = webkit_website_data_manager_new_ephemeral();
      } else {
        // For example, a storage path of "/data/app" gives the base directory "/data/app.storage"
        // and the cache directory "/data/app.storage/cache".
        const std::string dir = Utf8(storagePath) + ".storage";
        const std::string cache = dir + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", dir.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
        persistent_ = true;
      }
      context_ = webkit_web_context_new_with_website_data_manager(data);
      // The context keeps its own reference to the data manager, so the local one is dropped here.
      g_object_unref(data);
      webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    SetCookieFile(cookiePath);
    return context_;
  }

  void SetCookieFile(const std::wstring& path) {
    // A repeated or empty path is skipped, so the cookie storage is not reset on each
    // SettingsChanged call.
    if (!context_ || !persistent_ || path.empty() || path == cookieFile_) return;
    cookieFile_ = path;
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context_);
    webkit_cookie_manager_set_persistent_storage(cookies, Utf8(path).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  // The page's pointer shape: WebKit sets named cursors, which GDK keeps one of per name.
  int CursorTypeOf(GdkCursor* cursor) {
    if (!cursor) return WkeCursorInfoPointer;
    // The table is built once, from the display of the first real cursor seen; a name the display
    // cannot create is left out, and its type is then never reported.
    if (cursors_.empty()) {
      static const struct {
        const char* name;
        int type;
      } kNames[] = {
          {"crosshair", WkeCursorInfoCross},         {"pointer", WkeCursorInfoHand},
          {"text", WkeCursorInfoIBeam},              {"vertical-text", WkeCursorInfoIBeam},
          {"wait", WkeCursorInfoWait},               {"progress", WkeCursorInfoWait},
          {"help", WkeCursorInfoHelp},               {"e-resize", WkeCursorInfoEastResize},
          {"n-resize", WkeCursorInfoNorthResize},    {"ne-resize", WkeCursorInfoNorthEastResize},
          {"nw-resize", WkeCursorInfoNorthWestResize}, {"s-resize", WkeCursorInfoSouthResize},
          {"se-resize", WkeCursorInfoSouthEastResize}, {"sw-resize", WkeCursorInfoSouthWestResize},
          {"w-resize", WkeCursorInfoWestResize},     {"ns-resize", WkeCursorInfoNorthSouthResize},
          {"ew-resize", WkeCursorInfoEastWestResize}, {"nesw-resize", WkeCursorInfoNorthEastSouthWestResize},
          {"nwse-resize", WkeCursorInfoNorthWestSouthEastResize}, {"row-resize", WkeCursorInfoRowResize},
          {"col-resize", WkeCursorInfoColumnResize}, {"move", WkeCursorInfoMove},
          {"all-scroll", WkeCursorInfoMove},
      };
      GdkDisplay* display = gdk_cursor_get_display(cursor);
      for (const auto& n : kNames)
        if (GdkCursor* c = gdk_cursor_new_from_name(display, n.name)) cursors_.emplace_back(c, n.type);
    }
    // Cursors are compared by pointer, which works because GDK returns the same object for a name
    // on a display; any unknown cursor counts as the plain pointer.
    for (const auto& c : cursors_)
      if (c.first == cursor) return c.second;
    return WkeCursorInfoPointer;
  }

 private:
  WebKitWebContext* context_ = nullptr;
  bool persistent_ = false;
  std::wstring cookieFile_;
  double zoom_ = 1.0;
  std::vector<std::pair<GdkCursor*, int>> cursors_;
};

// ---- The page

bool CWkeGtkView::EnsurePage() {
  // Later calls reuse the page; once the view is being destroyed, no new page is made.
  if (web_) return true;
  if (IsDestroying()) return false;
  content_ = webkit_user_content_manager_new();
  // Scripts may not open windows on their own; the remaining windows a page opens come through
  // OnCreate and load in this view.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "javascript-can-open-windows-automatically",
      FALSE, "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE, nullptr);
  // The context is asked for here, so the cookie and storage paths set on the view before its
  // first load are the ones that take effect.
  web_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine_->Context(cookiePath, storagePath),
                                 "user-content-manager", content_, "settings", settings, nullptr));
  g_object_unref(settings);
  // Takes ownership of the floating reference; the offscreen window adds its own reference when it
  // gets the widget as a child.
  g_object_ref_sink(web_);
  cancellable_ = g_cancellable_new();

  im_ = qx_wke_im_context_new();
  webkit_web_view_set_input_method_context(WEBKIT_WEB_VIEW(web_), im_);

  // The handler lives in kBridgeWorld, so messages come only from the relay script that
  // RebuildScripts puts in that world.
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kBridgeHandler, kBridgeWorld);
  g_signal_connect(content_, "script-message-received::qxbridge", G_CALLBACK(OnScriptMessage), this);

  g_signal_connect(web_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(web_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(web_, "notify::uri", G_CALLBACK(OnUriChanged), this);
  g_signal_connect(web_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(web_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(web_, "resource-load-started", G_CALLBACK(OnResourceStarted), this);
  g_signal_connect(web_, "run-file-chooser", G_CALLBACK(OnRunFileChooser), this);
  g_signal_connect(web_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

  // A hidden toplevel hosts the page, so GTK lays it out and draws it without any visible window;
  // the page is drawn into picture_ by Picture.
  offscreen_ = gtk_offscreen_window_new();
  g_object_ref_sink(offscreen_);
  gtk_container_add(GTK_CONTAINER(offscreen_), web_);
  g_signal_connect(offscreen_, "damage-event", G_CALLBACK(OnDamage), this);
  const int w = std::max(1, Width()), h = std::max(1, Height());
  gtk_widget_set_size_request(web_, w, h);
  gtk_window_set_default_size(GTK_WINDOW(offscreen_), w, h);
  // Showing the window realizes the page widget; only after that does it have a GdkWindow to watch
  // for cursor changes and to draw from.
  gtk_widget_show_all(offscreen_);
  // A reference is kept so that the watched window outlives any signal that is still pending until
  // the destructor disconnects it.
  if ((cursorWindow_ = gtk_widget_get_window(web_))) {
    g_object_ref(cursorWindow_);
    g_signal_connect(cursorWindow_, "notify::cursor", G_CALLBACK(OnCursorNotify), this);
  }

  // Both steps need web_ and content_, so they run only after the page has been built.
  ApplyLook();
  RebuildScripts(false);
  return true;
}

CWkeGtkView::~CWkeGtkView() {
  // Cancelling first makes a content-size query still in flight finish as cancelled, and
  // OnContentSize then does not touch this view.
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  // Handlers are disconnected before each unref, so a resource that finishes later cannot call
  // into the destroyed view.
  for (WebKitWebResource* r : resources_) {
    g_signal_handlers_disconnect_by_data(r, this);
    g_object_unref(r);
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (cursorWindow_) {
    g_signal_handlers_disconnect_by_data(cursorWindow_, this);
    g_object_unref(cursorWindow_);
  }
  if (web_) {
    g_signal_handlers_disconnect_by_data(web_, this);
    // Stops loading before the last reference of the view is dropped, so no load keeps running.
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(web_));
    g_object_unref(web_);
  }
  // Only this object's handlers are removed now; the widget itself goes on the idle callback,
  // which drops the reference taken by ref_sink.
  if (offscreen_) {
    g_signal_handlers_disconnect_by_data(offscreen_, this);
    // Destroyed from the main loop: the view may go away inside one of the page's signals.
    g_idle_add(
        [](gpointer w) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(w));
          g_object_unref(w);
          return G_SOURCE_REMOVE;
        },
        offscreen_);
  }
  if (im_) g_object_unref(im_);
  if (picture_) cairo_surface_destroy(picture_);
}

void CWkeGtkView::ApplyLook() {
  if (!web_) return;
  // Transparent: what the page leaves unpainted shows the window below.
  unsigned int argb = background;
  if (!transparent) argb |= 0xFF000000u;
  else if ((argb >> 24) == 0xFF) argb &= 0x00FFFFFFu;
  const GdkRGBA rgba{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                     (argb >> 24) / 255.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(web_), &rgba);
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(web_), engine_->Zoom());
  pictureDirty_ = true;
}

// The cookie file may have changed with the other settings; it only takes effect when the context
// is persistent.
void CWkeGtkView::SettingsChanged() {
  engine_->SetCookieFile(cookiePath);
  ApplyLook();
}

// ---- Bound functions

std::string CWkeGtkView::DefinitionsScript() {
  // The functions reach the relay by a DOM event instead of calling the handler, since the handler
  // is only visible in the isolated world. Arguments that JSON.stringify cannot encode, such as
  // cyclic objects, drop the call.
  std::string s =
      "(function () {"
      "  var send = function (name, args) {"
      "    var detail;"
      "    try { detail = JSON.stringify({n: name, a: args}); } catch (e) { return; }"
      "    document.dispatchEvent(new CustomEvent('qxbridge-call', {detail: detail}));"
      "  };";
  // Each notice name becomes a window function that sends its name and its arguments as an array;
  // for a name foo, calling foo(1, 'a') sends {n: 'foo', a: [1, 'a']}.
  for (const std::string& name : NoticeNames())
    s += "  window." + name + " = function () { send('" + name + "', Array.prototype.slice.call(arguments)); };";
  // Each ready value becomes a function returning the value as a script literal, frozen as it was
  // when the script was built.
  for (const auto& [name, value] : ReadyValues()) {
    s += "  window." + name + " = function () { return " + value.ToScriptLiteral() + "; };";
  }
  s += "})();";
  return s;
}

// content_ exists only after EnsurePage, so calls made before the first load do nothing;
// EnsurePage and StartLoad rebuild the scripts later.
void CWkeGtkView::RebuildScripts(bool intoShownPage) {
  if (!content_) return;
  webkit_user_content_manager_remove_all_scripts(content_);
  // The relay, the functions and the values go only into bridge pages. The engine matches every
  // document it starts against the allow-list, so a page reached by a link or a redirect is
  // judged by its own address. An empty list would mean every page: then there is no script at
  // all.
  const std::vector<std::wstring> origins = WkeBridgeOrigins();
  std::vector<std::string> patterns;
  for (const std::wstring& origin : origins) patterns.push_back(Utf8(origin) + "/*");
  if (patterns.empty()) return;
  // A null-terminated array of pointers into patterns; it must not outlive patterns, which stays
  // alive until the end of the function.
  std::vector<const gchar*> allow;
  for (const std::string& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  // The relay runs in the isolated world, while the definitions below run in the page's own world,
  // where page scripts can call them.
  WebKitUserScript* relay = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                             allow.data(), nullptr);
  webkit_user_content_manager_add_script(content_, relay);
  webkit_user_script_unref(relay);
  const std::string definitions = DefinitionsScript();
  WebKitUserScript* defs = webkit_user_script_new(definitions.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(content_, defs);
  webkit_user_script_unref(defs);
  // The values go into the document shown now when it is a bridge page. A new document can
  // commit in the page's process before the script gets there: the script checks the document
  // it runs in (a page cannot redefine its own location).
  if (!intoShownPage || !web_ || !wkeIsBridgePage(committedUrl_.c_str())) return;
  // The guard returns early unless the document's protocol and hostname equal one of the origins;
  // with two origins, it tests o against the first literal and against the second.
  std::string guarded = "(function () { var o = location.protocol + '//' + location.hostname; if (";
  for (size_t i = 0; i < origins.size(); ++i)
    guarded += (i ? " && o !== " : "o !== ") + WkeScriptValue::Str(Utf8(origins[i])).ToScriptLiteral();
  guarded += ") return; " + definitions + " })();";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(web_), guarded.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void CWkeGtkView::BindingsChanged() { RebuildScripts(true); }
void CWkeGtkView::BridgeHostsChanged() { RebuildScripts(false); }

// Called for each postMessage the relay forwards; the payload is the JSON text that
// DefinitionsScript's send built.
void CWkeGtkView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  // The relay only forwards strings, so anything else is ignored.
  if (!jsc_value_is_string(message)) return;
  char* json = jsc_value_to_string(message);
  JSCValue* call = jsc_value_new_from_json(jsc_value_get_context(message), json);
  g_free(json);
  // Malformed JSON or a value that is not an object ends the call without dispatching it.
  if (!call || !jsc_value_is_object(call)) {
    if (call) g_object_unref(call);
    return;
  }
  std::string name;
  std::vector<WkeScriptValue> args;
  JSCValue* n = jsc_value_object_get_property(call, "n");
  // A missing or non-string name leaves name empty; the call is still dispatched.
  if (jsc_value_is_string(n)) {
    char* text = jsc_value_to_string(n);
    name = text;
    g_free(text);
  }
  g_object_unref(n);
  JSCValue* a = jsc_value_object_get_property(call, "a");
  if (jsc_value_is_array(a)) {
    JSCValue* length = jsc_value_object_get_property(a, "length");
    // At most 64 arguments are read; a longer array is cut off, and a length that is not a number
    // converts to 0, which reads none.
    const int count = std::min(jsc_value_to_int32(length), 64);
    g_object_unref(length);
    for (int i = 0; i < count; ++i) {
      JSCValue* v = jsc_value_object_get_property_at_index(a, static_cast<guint>(i));
      if (jsc_value_is_string(v)) {
        char* text = jsc_value_to_string(v);
        args.push_back(WkeScriptValue::Str(text));
        g_free(text);
      } else if (jsc_value_is_number(v)) {
        args.push_back(WkeScriptValue::Num(jsc_value_to_double(v)));
      } else if (jsc_value_is_boolean(v)) {
        args.push_back(WkeScriptValue::Bool(jsc_value_to_boolean(v)));
      } else if (jsc_value_is_null(v)) {
        args.push_back(WkeScriptValue::MakeNull());
      } else if (jsc_value_is_object(v)) {
        char* text = jsc_value_to_json(v, 0);
        args.push_back(WkeScriptValue::Str(text ? text : ""));
        g_free(text);
      } else {
        // Any other type, such as undefined or a function, becomes a default-constructed value and
        // keeps its place in the list.
        args.emplace_back();
      }
      g_object_unref(v);
    }
  }
  g_object_unref(a);
  g_object_unref(call);
  // The caller is the document shown: the last one committed. The view's address is already
  // that of a load only requested, while the document that is being left still runs.
  self->DispatchCall(self->committedUrl_, name, args);
}

// ---- Loading

void CWkeGtkView::StartLoad(const std::wstring& url) {
  if (!EnsurePage()) return;
  // Rebuilt before loading, so the new document gets the allow-list and values as they are at this
  // moment.
  RebuildScripts(false);  // a page that starts now reads the values as they are now
  loadUrl_ = url;
  // The load just requested has not been stopped by the program; OnLoadChanged resets this flag
  // again when the engine starts the load.
  stopRequested_ = false;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_), Utf8(url).c_str());
}

// When nothing is loading there is no load to cancel, so the flag is not set and no later
// cancellation is reported as the program's own.
void CWkeGtkView::StopLoading() {
  if (!web_ || !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web_))) return;
  // Marks the coming cancellation as the program's, so OnLoadFailed reports it as
  // WKE_LOADING_CANCELED instead of swallowing it as a replaced load.
  stopRequested_ = true;
  webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(web_));
}

void CWkeGtkView::OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  // A new load starts clean: the failure and swallow flags of the previous load must not affect
  // it, and the sequence bump makes its size query ignore earlier answers.
  if (event == WEBKIT_LOAD_STARTED) {
    self->failed_ = false;
    self->stopRequested_ = false;
    self->swallowEnd_ = false;
    ++self->loadSeq_;
    return;
  }
  // From this point on, script calls are credited to the new document; OnScriptMessage uses
  // committedUrl_ for that.
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(web);  // the final address, after any redirect
    self->committedUrl_ = Wide(uri);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The replaced load was cancelled by a newer one, and WebKit still sends FINISHED for it; that
  // FINISHED is dropped once.
  if (self->swallowEnd_) {
    self->swallowEnd_ = false;
    return;
  }
  if (self->failed_) return;  // reported by the failure
  // An error answer of the server is no page to show: it is reported as a failed load.
  if (WebKitWebResource* main = webkit_web_view_get_main_resource(web)) {
    WebKitURIResponse* response = webkit_web_resource_get_response(main);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    // For example, a 404 answer is reported as a failure with the text "HTTP 404"; a missing
    // response gives a status of 0 and counts as success.
    if (status >= 400) {
      self->failed_ = true;
      const char* uri = webkit_web_view_get_uri(web);
      self->ReportLoadFailed(uri ? Wide(uri) : self->loadUrl_, L"HTTP " + std::to_wstring(status),
                             WKE_LOADING_FAILED);
      return;
    }
  }
  // Finished: measure the page, then report.
  struct Query {
    CWkeGtkView* view;
    guint64 seq;
  };
  // The sequence number travels with the query so that a load started before the answer arrives
  // makes the answer stale; OnContentSize frees the query.
  auto* query = new Query{self, self->loadSeq_};
  static const char kSize[] =
      "JSON.stringify([Math.max(document.documentElement ? document.documentElement.scrollWidth : 0,"
      " document.body ? document.body.scrollWidth : 0),"
      " Math.max(document.documentElement ? document.documentElement.scrollHeight : 0,"
      " document.body ? document.body.scrollHeight : 0)])";
  // The larger of the root and body scroll sizes is measured, in CSS pixels; cancellable_ ties the
  // query to this view's life.
  webkit_web_view_evaluate_javascript(web, kSize, -1, nullptr, nullptr, self->cancellable_, OnContentSize, query);
}

// This struct must keep the same layout as the one in OnLoadChanged, because the pointer is passed
// between the two.
void CWkeGtkView::OnContentSize(GObject* source, GAsyncResult* result, gpointer p) {
  struct Query {
    CWkeGtkView* view;
    guint64 seq;
  };
  auto* query = static_cast<Query*>(p);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Only a cancellation means the view was destroyed; any other error still reports, with a size
  // of 0 by 0.
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  CWkeGtkView* self = cancelled ? nullptr : query->view;  // cancelled: the view is gone
  const guint64 seq = query->seq;
  delete query;
  int width = 0, height = 0;
  if (value) {
    char* text = jsc_value_to_string(value);
    // Text that does not parse leaves the missing dimension at 0.
    if (text) std::sscanf(text, "[%d,%d]", &width, &height);
    g_free(text);
    g_object_unref(value);
  }
  // A newer load, or a failure found in the meantime, makes this answer moot.
  if (!self || seq != self->loadSeq_ || self->failed_) return;
  Hold hold(self);
  const double zoom = self->engine_->Zoom();
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(self->web_));
  // CSS sizes are scaled by the zoom and rounded; for example, a width of 801 at zoom 1.5 gives
  // 1201.5 plus 0.5, which truncates to 1202.
  self->ReportLoadSucceeded(uri ? Wide(uri) : self->loadUrl_, static_cast<int>(width * zoom + 0.5),
                            static_cast<int>(height * zoom + 0.5));
}

gboolean CWkeGtkView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  // A cancellation that the program did not request means another load replaced this one; the
  // FINISHED that follows is then swallowed.
  if (cancelled && !self->stopRequested_) {
    // Another load replaced this one; that load reports its own end.
    self->swallowEnd_ = true;
    return TRUE;
  }
  self->failed_ = true;
  // Cleared so that the next cancellation is judged afresh.
  self->stopRequested_ = false;
  self->ReportLoadFailed(uri ? Wide(uri) : self->loadUrl_, Wide(error ? error->message : ""),
                         cancelled ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED);
  return TRUE;  // no engine error page: the program shows its own
}

// Called when the page's process dies; the picture is marked dirty, since the page can no longer
// draw what was shown.
void CWkeGtkView::OnWebProcessTerminated(WebKitWebView* web, WebKitWebProcessTerminationReason, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  self->pictureDirty_ = true;
  self->committedUrl_.clear();  // no document is left
  // When a finished and successful load was showing, the program is not told; a load in progress,
  // or a document that had not succeeded, is reported as failed.
  if (!webkit_web_view_is_loading(web) && self->LoadSucceeded()) return;
  self->failed_ = true;
  self->ReportLoadFailed(self->loadUrl_, L"the page's process ended", WKE_LOADING_FAILED);
}

void CWkeGtkView::OnUriChanged(GObject* web, GParamSpec*, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(web));
  const std::wstring url = Wide(uri);
  // Reported only when the address differs from the view's current one, so repeated notifications
  // with the same URI are silent.
  if (url != self->Url()) self->ReportUrlChanged(url);
}

GtkWidget* CWkeGtkView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::wstring url = Wide(request ? webkit_uri_request_get_uri(request) : nullptr);
  // The program decides: when it accepts, the target loads in this same view rather than in a new
  // window.
  if (self->ReportNewWindow(url)) wkeLoadURLW(self, url.c_str());
  return nullptr;  // never a window of the engine's own
}

// Returning FALSE leaves the decision to WebKit's default handling, which lets the navigation go
// ahead; response decisions are always left to it.
gboolean CWkeGtkView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // A request with no URI has a null uri, matches no scheme and is ignored below.
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Pages go only to web addresses (frames also to their own blank, data and blob documents);
  // local files and other programs' schemes stay out of reach.
  if (HasScheme(uri, "http") || HasScheme(uri, "https") || HasScheme(uri, "about") || HasScheme(uri, "data") ||
      HasScheme(uri, "blob"))
    return FALSE;
  // Any other scheme, such as file, is refused; TRUE tells WebKit the decision has been made.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void CWkeGtkView::OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  // A reference is kept until "finished" or "failed" arrives, because the end report needs the
  // resource's URI.
  g_object_ref(resource);
  self->resources_.push_back(resource);
  g_signal_connect(resource, "finished", G_CALLBACK(OnResourceEnded), self);
  g_signal_connect(resource, "failed", G_CALLBACK(OnResourceFailed), self);
  const char* uri = webkit_web_resource_get_uri(resource);
  self->ReportResourceBegin(uri ? uri : "");
}

void CWkeGtkView::OnResourceEnded(WebKitWebResource* resource, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  Hold hold(self);
  auto& list = self->resources_;
  const auto it = std::find(list.begin(), list.end(), resource);
  // A resource that is not in the list has already been ended, which stops a second report for the
  // same resource.
  if (it == list.end()) return;
  list.erase(it);
  g_signal_handlers_disconnect_by_data(resource, self);
  const char* uri = webkit_web_resource_get_uri(resource);
  // The URI is copied because the string belongs to the resource, and the resource may be freed by
  // the unref just below.
  const std::string url = uri ? uri : "";
  g_object_unref(resource);
  self->ReportResourceEnd(url);
}

// The request is answered when the chooser closes; returning TRUE keeps WebKit from showing its
// own dialog.
gboolean CWkeGtkView::OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  // The chooser belongs to the program's window that holds the view (or the active one).
  HWND owner = self->handle ? self->handle : ::GetActiveWindow();
  GtkWindow* parent = nullptr;
  if (SOUI::SGtkBackend* backend = SOUI::SGtkBackend::Instance()) parent = backend->GetGtkWindow(owner);
  // The native chooser opens a file; whether several files may be picked, and the MIME filter,
  // come from the page's request.
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  // Both the request and the chooser stay alive until the response handler unrefs them; a
  // cancelled or closed dialog cancels the request.
  g_object_ref(request);
  // The unary + turns the capture-less lambda into a plain function pointer, which G_CALLBACK
  // needs.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer r) {
                     auto* req = static_cast<WebKitFileChooserRequest*>(r);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       std::vector<const gchar*> files;
                       for (GSList* n = names; n; n = n->next) files.push_back(static_cast<const gchar*>(n->data));
                       files.push_back(nullptr);
                       webkit_file_chooser_request_select_files(req, files.data());
                       g_slist_free_full(names, g_free);
                     } else {
                       webkit_file_chooser_request_cancel(req);
                     }
                     g_object_unref(req);
                     g_object_unref(dialog);
                   }),
                   request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// ---- Picture

gboolean CWkeGtkView::OnDamage(GtkWidget*, GdkEventExpose* event, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  // FALSE lets the offscreen window's own handling of the damage go on.
  self->pictureDirty_ = true;
  const GdkRectangle& a = event->area;
  self->ReportPaint(a.x, a.y, a.width, a.height);
  return FALSE;
}

void CWkeGtkView::Resize(int width, int height) {
  // Marked dirty even before the page exists, so the first picture is drawn at the new size.
  pictureDirty_ = true;
  if (!web_) return;
  // GTK needs a size of at least 1 by 1, so a size of 0 or less becomes 1.
  const int w = std::max(1, width), h = std::max(1, height);
  gtk_widget_set_size_request(web_, w, h);
  gtk_window_resize(GTK_WINDOW(offscreen_), w, h);
  // Allocated now rather than at GTK's next layout: a load started next is laid out at this size.
  gtk_container_check_resize(GTK_CONTAINER(offscreen_));
}

// Returns the cached surface, redrawn only when dirty; null when there is no page or the view has
// no area. The view keeps ownership of the surface.
cairo_surface_t* CWkeGtkView::Picture() {
  if (!web_ || Width() <= 0 || Height() <= 0) return nullptr;
  // A view resized since the last call gets a new surface of the new size, which must be drawn in
  // full.
  if (picture_ && (cairo_image_surface_get_width(picture_) != Width() ||
                   cairo_image_surface_get_height(picture_) != Height())) {
    cairo_surface_destroy(picture_);
    picture_ = nullptr;
  }
  if (!picture_) {
    picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width(), Height());
    pictureDirty_ = true;
  }
  // An unrealized widget cannot draw; the flag then stays set, so the next call tries again.
  if (pictureDirty_ && gtk_widget_get_realized(web_)) {
    pictureDirty_ = false;
    // A size given since the last layout of the offscreen window is laid out first.
    gtk_container_check_resize(GTK_CONTAINER(offscreen_));
    cairo_t* cr = cairo_create(picture_);
    // The surface is cleared to transparent first, so the areas a transparent page leaves
    // unpainted do not keep old pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    gtk_widget_draw(web_, cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture_);
  }
  return picture_;
}

// ---- Scripts the program runs

void CWkeGtkView::RunScript(const std::wstring& script) {
  // Runs the script without waiting for it and ignores its result; before the first load there is
  // no page, and the script is dropped.
  if (!web_) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(web_), Utf8(script).c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// ---- Input

GdkModifierType CWkeGtkView::ModifierState(UINT mouseFlags) const {
  // Shift and Ctrl count when they come from either the mouse flags or the forwarded keys; Alt
  // comes only from the forwarded keys.
  const UINT keys = mouseFlags | heldKeys_;
  guint state = 0;
  if (keys & MK_SHIFT) state |= GDK_SHIFT_MASK;
  if (keys & MK_CONTROL) state |= GDK_CONTROL_MASK;
  if (heldKeys_ & 0x20) state |= GDK_MOD1_MASK;
  if (mouseFlags & MK_LBUTTON) state |= GDK_BUTTON1_MASK;
  if (mouseFlags & MK_MBUTTON) state |= GDK_BUTTON2_MASK;
  if (mouseFlags & MK_RBUTTON) state |= GDK_BUTTON3_MASK;
  return static_cast<GdkModifierType>(state);
}

void CWkeGtkView::Send(GdkEvent* event) {
  // Until the page widget is realized it has no window, and the event is dropped.
  GdkWindow* window = web_ ? gtk_widget_get_window(web_) : nullptr;
  if (!window) {
    gdk_event_free(event);
    return;
  }
  Hold hold(this);
  // A reference is added because gdk_event_free drops the one the event holds on its window.
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  const bool key = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
  // WebKit reads the device of an event, so a keyboard event gets the seat's keyboard and a mouse
  // event gets its pointer.
  if (GdkDevice* device = key ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat))
    gdk_event_set_device(event, device);
  gtk_widget_event(web_, event);
  gdk_event_free(event);
}

bool CWkeGtkView::MouseInput(UINT message, int x, int y, UINT flags) {
  if (!web_) return false;
  // Event times are in milliseconds from the monotonic clock.
  const auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  const GdkModifierType state = ModifierState(flags);
  auto button = [&](GdkEventType type, guint number) {
    GdkEvent* e = gdk_event_new(type);
    e->button.time = time;
    e->button.x = x, e->button.y = y;
    // The root coordinates repeat the view coordinates, since no screen position is known here.
    e->button.x_root = x, e->button.y_root = y;
    e->button.button = number;
    e->button.state = state;
    Send(e);
  };
  switch (message) {
    case WM_MOUSEMOVE: {
      GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
      e->motion.time = time;
      e->motion.x = x, e->motion.y = y;
      e->motion.x_root = x, e->motion.y_root = y;
      e->motion.state = state;
      Send(e);
      break;
    }
    case WM_LBUTTONDOWN: button(GDK_BUTTON_PRESS, 1); break;
    case WM_MBUTTONDOWN: button(GDK_BUTTON_PRESS, 2); break;
    case WM_RBUTTONDOWN: button(GDK_BUTTON_PRESS, 3); break;
    // GDK reports a double click as a press followed by a 2BUTTON_PRESS, so both are sent; the
    // Windows message stands for the second press.
    case WM_LBUTTONDBLCLK: button(GDK_BUTTON_PRESS, 1), button(GDK_2BUTTON_PRESS, 1); break;
    case WM_MBUTTONDBLCLK: button(GDK_BUTTON_PRESS, 2), button(GDK_2BUTTON_PRESS, 2); break;
    case WM_RBUTTONDBLCLK: button(GDK_BUTTON_PRESS, 3), button(GDK_2BUTTON_PRESS, 3); break;
    case WM_LBUTTONUP: button(GDK_BUTTON_RELEASE, 1); break;
    case WM_MBUTTONUP: button(GDK_BUTTON_RELEASE, 2); break;
    case WM_RBUTTONUP: button(GDK_BUTTON_RELEASE, 3); break;
    case WM_MOUSELEAVE: {
      GdkEvent* e = gdk_event_new(GDK_LEAVE_NOTIFY);
      e->crossing.time = time;
      // The leave position lies outside the page, so hover effects end.
      e->crossing.x = -1, e->crossing.y = -1;
      e->crossing.mode = GDK_CROSSING_NORMAL;
      e->crossing.detail = GDK_NOTIFY_ANCESTOR;
      Send(e);
      break;
    }
    default: return false;
  }
  return true;
}

bool CWkeGtkView::WheelInput(int x, int y, int delta, UINT flags) {
  if (!web_ || delta == 0) return false;
  // One scroll event is sent per wheel notch; for example, a delta of 240 sends 2 and a delta of
  // 60 sends 1. A positive delta scrolls up.
  const int steps = std::max(1, std::abs(delta) / WHEEL_DELTA);
  for (int i = 0; i < steps; ++i) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    e->scroll.x = x, e->scroll.y = y;
    e->scroll.x_root = x, e->scroll.y_root = y;
    e->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    e->scroll.state = ModifierState(flags);
    Send(e);
  }
  return true;
}

void CWkeGtkView::SendKey(bool press, guint keyval, GdkModifierType state) {
  GdkEvent* e = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  e->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  e->key.keyval = keyval;
  e->key.state = state;
  // The hardware keycode is derived from the keyval, because WebKit reads it when it builds the
  // key codes it gives to scripts.
  e->key.hardware_keycode = wkegtk::HardwareKeycode(keyval);
  Send(e);
}

bool CWkeGtkView::KeyInput(UINT message, UINT code, UINT flags, bool systemKey) {
  if (!web_) return false;
  // The Shift, Ctrl and Alt keys are only tracked in heldKeys_ and are never sent as keys of their
  // own.
  const UINT modifierBit = code == VK_SHIFT ? MK_SHIFT : code == VK_CONTROL ? MK_CONTROL : code == VK_MENU ? 0x20 : 0;
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    const bool down = message == WM_KEYDOWN;
    if (modifierBit) {
      heldKeys_ = down ? (heldKeys_ | modifierBit) : (heldKeys_ & ~modifierBit);
      return true;
    }
    // Keys without a character go to the page as keys; character keys arrive as WM_CHAR,
    // except with Ctrl or Alt held, when they are shortcuts.
    const bool shortcut = (heldKeys_ & (MK_CONTROL | 0x20)) != 0;
    // A key with no keyval is consumed without being sent.
    const guint keyval = wkegtk::KeyvalForVirtualKey(code, shortcut);
    if (!keyval) return true;
    if (down) {
      SendKey(true, keyval, ModifierState(0));
      // A repeated press while the key is held sends another press but does not add a second
      // entry, so a single release clears it.
      if (std::find(pressedKeyvals_.begin(), pressedKeyvals_.end(), keyval) == pressedKeyvals_.end())
        pressedKeyvals_.push_back(keyval);
    } else {
      // A release whose press never reached the page, for example one that started before focus
      // came, is not sent.
      const auto it = std::find(pressedKeyvals_.begin(), pressedKeyvals_.end(), keyval);
      if (it != pressedKeyvals_.end()) {
        pressedKeyvals_.erase(it);
        SendKey(false, keyval, ModifierState(0));
      }
    }
    return true;
  }
  if (message != WM_CHAR) return false;
  // Control characters and Ctrl combinations were already sent as keys by the WM_KEYDOWN path, so
  // they are consumed here without a second send.
  if (code < 0x20 || code == 0x7F || (heldKeys_ & MK_CONTROL)) return true;  // sent as keys
  const guint keyval = gdk_unicode_to_keyval(code);
  // The character already includes what the modifiers did, so Ctrl and Alt are removed; Shift
  // stays.
  const auto state = static_cast<GdkModifierType>(ModifierState(0) & ~(GDK_CONTROL_MASK | GDK_MOD1_MASK));
  SendKey(true, keyval, state);
  SendKey(false, keyval, state);
  return true;
}

// Focus moves both the GTK focus and the page's idea of focus, so its caret and key handling
// follow.
void CWkeGtkView::FocusChanged(bool focused) {
  if (!web_) return;
  if (focused) gtk_widget_grab_focus(web_);
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.in = focused;
  GdkWindow* window = gtk_widget_get_window(web_);
  if (!window) {
    gdk_event_free(e);
    return;
  }
  e->focus_change.window = GDK_WINDOW(g_object_ref(window));
  e->focus_change.send_event = TRUE;
  Hold hold(this);
  gtk_widget_send_focus_change(web_, e);
  gdk_event_free(e);
  // Keys released while the view was not focused are never seen; forgetting them keeps Ctrl, Shift
  // or Alt from staying held afterwards.
  if (!focused) {
    heldKeys_ = 0;
    pressedKeyvals_.clear();
  }
}

// The caret rectangle the page last gave its input method, used to place candidate windows; empty
// before the page exists.
wkeRect CWkeGtkView::Caret() const {
  if (!im_) return {};
  const GdkRectangle r = qx_wke_im_context_get_caret(QX_WKE_IM_CONTEXT(im_));
  return wkeRect{r.x, r.y, r.width, r.height};
}

void CWkeGtkView::OnCursorNotify(GObject*, GParamSpec*, gpointer p) {
  auto* self = static_cast<CWkeGtkView*>(p);
  const int cursor = self->engine_->CursorTypeOf(gdk_window_get_cursor(self->cursorWindow_));
  // Only a change of type is reported, so repeated cursor sets of the same shape stay silent.
  if (cursor == self->cursor_) return;
  self->cursor_ = cursor;
  self->ReportCursorChanged();
}

}  // namespace

std::unique_ptr<IWkeEngine> CreateWkeGtkEngine() {
  // Without a GDK display no page can be built, and no engine is made.
  if (!gdk_display_get_default()) return nullptr;
  return std::make_unique<CWkeGtkEngine>();
}
