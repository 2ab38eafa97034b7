/*
 * Implements the part every view shares: script values, the reports engines send to the program's
 * callbacks, page calls of bound functions, and lifetime. Each report first checks destroying_ and
 * then holds the view, so a callback that destroys the view cannot free it mid-report. The
 * deletion happens when the last hold ends. RequestDestroy clears the callbacks, so nothing
 * reaches the program once destruction is asked.
 */
#include "platform/web/wke_view.h"

#include <cmath>
#include <cstdio>

#include "platform/web/wke_engine.h"
#include "platform/win32/codepage.h"

// ---- Script values

WkeScriptValue WkeScriptValue::Str(std::string utf8) {
  WkeScriptValue v;
  v.kind = String;
  v.text = std::move(utf8);
  return v;
}

WkeScriptValue WkeScriptValue::Num(double value) {
  WkeScriptValue v;
  v.kind = Number;
  v.number = value;
  return v;
}

WkeScriptValue WkeScriptValue::Bool(bool value) {
  WkeScriptValue v;
  v.kind = Boolean;
  v.boolean = value;
  return v;
}

WkeScriptValue WkeScriptValue::MakeNull() {
  WkeScriptValue v;
  v.kind = Null;
  return v;
}

std::string WkeScriptValue::ToScriptLiteral() const {
  switch (kind) {
    case Undefined: return "undefined";
    case Null: return "null";
    case Boolean: return boolean ? "true" : "false";
    case Number: {
      // Infinities become NaN too.
      if (!std::isfinite(number)) return "NaN";
      char buf[40];
      // 17 significant digits read back to the same double; 0.1 becomes 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", number);
      return buf;
    }
    case String: break;
  }
  // A JSON string: quotes, backslashes and control characters escaped, and the two line
  // separators that end a line inside a script.
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Compared as unsigned bytes so UTF-8 bytes of 0x80 and above are not negative; multi-byte
    // sequences pass through unchanged apart from the two separators.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '<') {
      out += "\\u003c";  // never "</script>" inside a page's script
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool WkeScriptValue::operator==(const WkeScriptValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Boolean: return boolean == o.boolean;
    case Number: return number == o.number;
    case String: return text == o.text;
    // Undefined equals undefined and null equals null.
    default: return true;
  }
}

// ---- View state

void CWkeView::SetSize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

// ---- Reports

void CWkeView::ReportUrlChanged(const std::wstring& url) {
  if (destroying_) return;
  Hold hold(this);
  url_ = url;
  if (callbacks.urlChanged) callbacks.urlChanged(this, callbacks.urlChangedParam, url.c_str());
}

void CWkeView::ReportLoadFailed(const std::wstring& url, const std::wstring& reason, wkeLoadingResult result) {
  if (destroying_) return;
  Hold hold(this);
  succeeded_ = false;
  if (callbacks.loadUrlFail) callbacks.loadUrlFail(this, callbacks.loadUrlFailParam, url.c_str());
  // Checked again because the fail callback may have destroyed the view; the loading-finished
  // report is then skipped.
  if (destroying_) return;
  if (callbacks.loadingFinish)
    callbacks.loadingFinish(this, callbacks.loadingFinishParam, url.c_str(),
                            result == WKE_LOADING_SUCCEEDED ? WKE_LOADING_FAILED : result, reason.c_str());
}

void CWkeView::ReportLoadSucceeded(const std::wstring& url, int contentsWidth, int contentsHeight) {
  if (destroying_) return;
  Hold hold(this);
  succeeded_ = true;
  contentsWidth_ = contentsWidth < 0 ? 0 : contentsWidth;
  contentsHeight_ = contentsHeight < 0 ? 0 : contentsHeight;
  if (callbacks.loadingFinish)
    callbacks.loadingFinish(this, callbacks.loadingFinishParam, url.c_str(), WKE_LOADING_SUCCEEDED, L"");
}

void CWkeView::ReportResourceBegin(const std::string& url) {
  if (destroying_) return;
  Hold hold(this);
  // The answer would cancel the resource; loads are never cancelled from here.
  if (callbacks.loadUrlBegin) callbacks.loadUrlBegin(this, callbacks.loadUrlBeginParam, url.c_str());
}

void CWkeView::ReportResourceEnd(const std::string& url) {
  if (destroying_) return;
  Hold hold(this);
  if (callbacks.loadUrlEnd) callbacks.loadUrlEnd(this, callbacks.loadUrlEndParam, url.c_str());
}

void CWkeView::ReportPaint(int x, int y, int cx, int cy) {
  if (destroying_) return;
  Hold hold(this);
  if (callbacks.paintUpdated) callbacks.paintUpdated(this, callbacks.paintUpdatedParam, x, y, cx, cy);
}

void CWkeView::ReportCursorChanged() {
  if (destroying_) return;
  Hold hold(this);
  if (callbacks.cursorChanged) callbacks.cursorChanged(this, callbacks.cursorChangedParam);
}

bool CWkeView::ReportNewWindow(const std::wstring& url) {
  if (destroying_) return false;
  Hold hold(this);
  // With no callback, the address opens in place only when new windows are disabled; a callback
  // decides alone, and only by returning this view.
  bool inPlace = !newWindows;
  if (callbacks.createView) inPlace = callbacks.createView(this, callbacks.createViewParam, url.c_str()) == this;
  // Checked after the callback, which may destroy the view, and refused for any address the
  // engines do not load.
  return inPlace && !destroying_ && wkeIsLoadableUrl(url.c_str());
}

bool CWkeView::DispatchCall(const std::wstring& pageUrl, const std::string& name,
                            const std::vector<WkeScriptValue>& args) {
  // Non-bridge pages are refused before any binding is looked at. Value bindings are never called
  // this way, and the first notice with the name wins.
  if (destroying_ || !wkeIsBridgePage(pageUrl.c_str())) return false;
  for (const WkeBinding& b : WkeBindings()) {
    if (b.name != name || b.IsValue()) continue;
    Hold hold(this);
    jsExecStateRec es;
    es.view = this;
    es.args = args;
    // The result is dropped: a notice's call has already returned undefined to the page.
    b.Call(&es);
    return true;
  }
  return false;
}

std::vector<std::pair<std::string, WkeScriptValue>> CWkeView::ReadyValues() {
  std::vector<std::pair<std::string, WkeScriptValue>> out;
  Hold hold(this);
  // Iterates a copy, so a function that binds another during its call cannot invalidate the loop.
  for (const WkeBinding& b : std::vector<WkeBinding>(WkeBindings())) {
    if (!b.IsValue()) continue;
    jsExecStateRec es;
    es.view = this;
    // Converted while the call's state still exists, because a jsValue is valid only during the
    // call that produced it.
    const WkeScriptValue value = WkeValueOf(&es, b.Call(&es));
    out.emplace_back(b.name, value);
  }
  return out;
}

std::vector<std::string> CWkeView::NoticeNames() const {
  std::vector<std::string> out;
  for (const WkeBinding& b : WkeBindings())
    if (!b.IsValue()) out.push_back(b.name);
  return out;
}

// ---- Lifetime

CWkeView::Hold::~Hold() {
  // The last hold to end deletes a view whose destruction was asked while it was held.
  if (--view_->holds_ == 0 && view_->destroying_) delete view_;
}

void CWkeView::RequestDestroy() {
  if (destroying_) return;
  destroying_ = true;
  callbacks = Callbacks{};
  // While the view is held, the deletion waits for the last hold to end.
  if (holds_ == 0) delete this;
}
