/*
 * Binds a native window to a SWindow tree built from an XML layout, and makes the host that tree's
 * container. WindowProc passes every message to HandleWindowMessage: WM_CREATE loads the layout,
 * sizes the window, and sets up drag and drop and a tooltip, while WM_DESTROY undoes all of that
 * and releases the tree. Invalidated areas collect in one dirty rectangle, which Render repaints
 * into an offscreen target on demand after updating the layout. Shows, moves, titles, enabling,
 * capture, cursor and alpha are passed on to the host backend that Create fetched from the
 * application. Window timers share the host's native timers through a map from native id to
 * (window, id).
 */
#include "platform/soui/shostwnd.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/sdrop_dispatcher.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {

// Returns the bounding box of both rectangles, ignoring an empty first one, so the cleared dirty
// area takes the first invalidation as it is. For example, {0,0,10,10} with {20,0,30,5} gives
// {0,0,30,10}.
RECT Union(const RECT& a, const RECT& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// WM_MOUSELEAVE is dispatched by its own case in HandleWindowMessage, not through this range.
bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

}  // namespace

// The root of a host's tree: it knows its host, so that the scale message sent to it reaches
// the host's scale.
class SHostWnd::SRootWindow : public SWindow {
  SOUI_CLASS_NAME(SRootWindow, SWindow, L"root", Window)
 public:
  explicit SRootWindow(SHostWnd* host) : host_(host) {}
  // The host's scale_ is set before the tree rescales, so the host's own pixel conversions
  // (minimum size, tooltip) see the new value.
  void ApplyScale(int scale) override {
    host_->scale_ = scale;
    SWindow::ApplyScale(scale);
  }

 private:
  SHostWnd* host_;
};

// Matches names case-insensitively on a lowered copy. An unknown name gives E_FAIL, which differs
// from the E_INVALIDARG of a malformed size. Text and boolean values are stored without checks.
HRESULT SHostWndAttr::SetAttribute(const SStringW& attr, const SStringW& value) {
  const SStringW name = SStringW(attr).MakeLower();
  if (name == L"title") title = value;
  else if (name == L"width") return width.Parse(value) ? S_OK : E_INVALIDARG;
  else if (name == L"height") return height.Parse(value) ? S_OK : E_INVALIDARG;
  else if (name == L"size") {
    // Needs exactly two items: "300,200" sets width 300 and height 200.
    const auto parts = SplitList(value);
    return parts.size() == 2 && width.Parse(parts[0]) && height.Parse(parts[1]) ? S_OK : E_INVALIDARG;
  } else if (name == L"minsize") {
    const auto parts = SplitList(value);
    return parts.size() == 2 && minWidth.Parse(parts[0]) && minHeight.Parse(parts[1]) ? S_OK : E_INVALIDARG;
  } else if (name == L"resizable") resizable = ParseBool(value);
  else if (name == L"translucent") translucent = ParseBool(value);
  else if (name == L"appwnd") appWnd = ParseBool(value);
  else if (name == L"toolwindow") toolWindow = ParseBool(value);
  else if (name == L"sendwheel2hover") sendWheel2Hover = ParseBool(value);
  else if (name == L"trctx") trCtx = value;
  else return E_FAIL;
  return S_OK;
}

// Without an application, scale_ keeps its initial value.
SHostWnd::SHostWnd(const SStringW& layoutId) : layoutId_(layoutId) {
  if (SApplication* app = SApplication::getSingletonPtr()) scale_ = app->GetDefaultScale();
}

// The native window is destroyed first, so OnDestroy runs while the object is whole. ReleaseTree
// then covers a host that never got a window; after OnDestroy it finds nothing left to release.
SHostWnd::~SHostWnd() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  ReleaseTree();
}

HWND SHostWnd::Create(HWND owner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  SApplication& app = SApplication::getSingleton();
  // The backend is fetched before CreateWindowW, because the title and size set during WM_CREATE
  // already send messages that report to it.
  backend_ = app.GetHostBackend();
  WindowCreateInfo info;
  info.className = app.GetHostClassName().ToStd();
  info.style = style;
  info.exStyle = exStyle;
  info.rect = RECT{x, y, x + cx, y + cy};
  info.parent = owner;
  info.proc = this;
  const HWND hwnd = CreateWindowW(info);
  // A window created visible is reported as shown right after OnHostCreated.
  if (hwnd && backend_) {
    backend_->OnHostCreated(this);
    if (::IsWindowVisible(hwnd)) backend_->OnHostShow(this, true);
  }
  return hwnd;
}

SWindow* SHostWnd::FindChildByName(const SStringW& name, int depth) const {
  if (!root_) return nullptr;
  // An empty name never matches the root.
  if (root_->GetName() == name && !name.IsEmpty()) return root_;
  return root_->FindChildByName(name, depth);
}

SWindow* SHostWnd::FindChildByID(int id, int depth) const {
  if (!root_) return nullptr;
  if (root_->GetID() == id) return root_;
  return root_->FindChildByID(id, depth);
}

RECT SHostWnd::GetWindowRect() const {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  return rc;
}

RECT SHostWnd::GetClientRect() const {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  return rc;
}

void SHostWnd::CenterWindow(HWND reference) {
  // Centres over the reference window, or over the screen when there is none, then clamps the
  // position to the screen. With a 1920-wide screen, an owner spanning 1800..1900 and a dialog 400
  // wide: x = 1800 + (100 - 400) / 2 = 1650, clamped to 1920 - 400 = 1520.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT ref = area;
  if (reference && reference != GetDesktopWindow() && ::IsWindow(reference)) ::GetWindowRect(reference, &ref);
  const RECT me = GetWindowRect();
  const int w = me.right - me.left, h = me.bottom - me.top;
  int x = ref.left + (ref.right - ref.left - w) / 2, y = ref.top + (ref.bottom - ref.top - h) / 2;
  x = std::max<int>(area.left, std::min<int>(x, area.right - w));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Layout

BOOL SHostWnd::InitFromLayout(pugi::xml_node layout, int width, int height) {
  SApplication& app = SApplication::getSingleton();
  // The results are ignored, so unknown or malformed attributes of the layout element are skipped.
  for (pugi::xml_attribute a : layout.attributes()) attr_.SetAttribute(XmlToW(a.name()), XmlToW(a.value()));
  // Pools local to this layout are pushed before the tree is built from XML, so the tree can use
  // them; ReleaseTree pops them.
  if (pugi::xml_node skins = layout.child("skin")) {
    skinPool_.Attach(new SSkinPool());
    app.PushSkinPool(skinPool_);
    skinPool_->LoadSkins(skins);
  }
  if (pugi::xml_node styles = layout.child("style")) {
    stylePool_.Attach(new SStylePool());
    stylePool_->Init(styles);
    app.PushStylePool(stylePool_);
  }
  auto* root = new SRootWindow(this);
  SetRootWindow(root);
  // The container is set before InitFromXml creates the children.
  root->SetContainer(this);
  root->InitFromXml(layout.child("root"));

  const int s = scale_;
  // An axis follows the content only when neither the caller nor the layout fixed it.
  autoWidth_ = width <= 0 && attr_.width.IsWrapContent();
  autoHeight_ = height <= 0 && attr_.height.IsWrapContent();
  if (width <= 0) width = attr_.width.IsSpecial() ? -1 : attr_.width.ToPixels(s);
  if (height <= 0) height = attr_.height.IsSpecial() ? -1 : attr_.height.ToPixels(s);
  if (width < 0 || height < 0) {
    // Measured once for both axes; a fixed axis is passed along so the content can wrap to it.
    const SIZE want = root->GetDesiredSize(width, height);
    if (width < 0) width = want.cx;
    if (height < 0) height = want.cy;
  }
  // The minimum size wins over both the caller and the layout: cx 100 with minsize "200,150" gives
  // 200.
  width = std::max(width, attr_.minWidth.ToPixels(s));
  height = std::max(height, attr_.minHeight.ToPixels(s));
  ::SetWindowTextW(m_hWnd, tr(app.ResolveString(attr_.title), attr_.trCtx).c_str());
  LONG_PTR exStyle = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  if (attr_.translucent) exStyle |= WS_EX_LAYERED;
  if (attr_.toolWindow) exStyle |= WS_EX_TOOLWINDOW;
  // appwnd is ignored for tool windows.
  if (attr_.appWnd && !attr_.toolWindow) exStyle |= WS_EX_APPWINDOW;
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle);
  if (attr_.resizable)
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_THICKFRAME | WS_MAXIMIZEBOX);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The root is also moved explicitly, so it gets the final size whether or not the resize
  // produced a WM_SIZE.
  root->Move(RECT{0, 0, width, height});
  return TRUE;
}

void SHostWnd::UpdateLayout() {
  if (!root_) return;
  // A host sized to its content ("-1" width or height) follows its content's size.
  const bool wrapW = autoWidth_ && attr_.width.IsWrapContent(), wrapH = autoHeight_ && attr_.height.IsWrapContent();
  if ((wrapW || wrapH) && root_->IsLayoutDirty() && m_hWnd) {
    const RECT rc = GetClientRect();
    // The fixed axis is measured against the current client extent, so wrapping text can grow the
    // other axis.
    const SIZE want = root_->GetDesiredSize(wrapW ? -1 : rc.right, wrapH ? -1 : rc.bottom);
    const int w = std::max<int>(wrapW ? want.cx : rc.right, attr_.minWidth.ToPixels(scale_));
    const int h = std::max<int>(wrapH ? want.cy : rc.bottom, attr_.minHeight.ToPixels(scale_));
    if (w != rc.right || h != rc.bottom)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Runs after any resize, so children are placed inside the new size.
  root_->UpdateLayout();
}

void SHostWnd::SetScale(int scale) {
  // With a tree, the scale travels as UM_SETSCALE to the root, whose ApplyScale stores it here.
  // Without a tree it is stored for InitFromLayout.
  if (root_) root_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  else scale_ = scale;
}

// ---- Rendering

void SHostWnd::OnInvalidate(const RECT& rc) {
  // Areas accumulate until Render paints them; the backend is told only once a native window
  // exists.
  dirty_ = Union(dirty_, rc);
  if (backend_ && m_hWnd) backend_->OnHostInvalidate(this, rc);
}

SRenderTarget& SHostWnd::Render() {
  const RECT client = GetClientRect();
  // Kept at least 1×1, so a client of zero size still has a surface. A new or resized target has
  // lost its pixels, so all of it becomes dirty.
  const int w = std::max<int>(1, client.right), h = std::max<int>(1, client.bottom);
  if (!rt_ || rt_->Width() != w || rt_->Height() != h) {
    if (rt_) rt_->Resize(w, h);
    else rt_ = std::make_unique<SRenderTarget>(w, h);
    dirty_ = RECT{0, 0, w, h};
  }
  UpdateLayout();
  if (dirty_.right > dirty_.left && dirty_.bottom > dirty_.top) {
    rt_->PushClipRect(dirty_);
    // Transparent black for translucent hosts, so the alpha survives; white otherwise. Clearing
    // and painting stay inside the dirty clip, and pixels outside it are kept from earlier
    // renders.
    rt_->Clear(attr_.translucent ? RGBA(0, 0, 0, 0) : RGBA(255, 255, 255, 255));
    if (root_) root_->PaintTree(*rt_, dirty_);
    rt_->PopClip();
    dirty_ = RECT{};
  }
  return *rt_;
}

// Paints any pending area first.
bool SHostWnd::SaveSnapshot(const std::string& path) { return Render().SavePng(path); }

void SHostWnd::SetLayerAlpha(BYTE alpha) {
  // The value is stored even without a window; the backend hears of it only once a native window
  // exists.
  layerAlpha_ = alpha;
  if (backend_ && m_hWnd) backend_->OnHostAlpha(this, alpha);
}

void SHostWnd::SetCursorName(const SStringW& cursor) {
  // A repeated cursor name is not passed on to the backend.
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (backend_ && m_hWnd) backend_->OnHostCursor(this, cursor);
}

void SHostWnd::OnHoverChanged(SWindow* hover, POINT pt) {
  // Over no window the cursor reverts to the arrow.
  if (hover) hover->UpdateCursor(pt);
  else SetCursorName(L"arrow");
  if (!tooltip_) return;
  SStringW text;
  RECT rc{};
  if (hover && hover->QueryTooltip(pt, text, rc)) {
    // The tip is keyed by the hovered window's address. Its text and rectangle are remembered so
    // that OnHoverMoved can tell when they change.
    tooltip_->UpdateTip(TIPID{reinterpret_cast<ULONG_PTR>(hover), 0}, rc, text, scale_);
    tipText_ = text, tipRect_ = rc;
  } else {
    tooltip_->ClearTip();
    tipText_.Empty(), tipRect_ = RECT{};
  }
}

void SHostWnd::OnHoverMoved(SWindow* hover, POINT pt) {
  // A window made of parts (a list's rows) may show another cursor or tip under the pointer.
  hover->UpdateCursor(pt);
  if (!tooltip_) return;
  SStringW text;
  RECT rc{};
  if (!hover->QueryTooltip(pt, text, rc)) text.Empty(), rc = RECT{};
  // Moving inside one part keeps the tip unchanged; a different text or rectangle redoes the hover
  // change.
  if (text == tipText_ && rc.left == tipRect_.left && rc.top == tipRect_.top && rc.right == tipRect_.right &&
      rc.bottom == tipRect_.bottom)
    return;
  OnHoverChanged(hover, pt);
}

void SHostWnd::OnCaptureChanged(bool captured) {
  if (!m_hWnd) return;
  // Releases native capture only when this host holds it, so another window's capture is left
  // alone.
  if (captured) ::SetCapture(m_hWnd);
  else if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (backend_) backend_->OnHostCapture(this, captured);
}

// ---- Timers of windows: each gets a native timer of the host.

bool SHostWnd::SetWindowTimer(SWindow* wnd, UINT_PTR id, UINT elapseMs) {
  if (!m_hWnd) return false;
  UINT_PTR native = 0;
  // The same (window, id) reuses its native id, so setting it again restarts that timer. New
  // native ids only count upward.
  for (const auto& [n, owner] : timers_)
    if (owner.first == wnd && owner.second == id) native = n;
  if (!native) native = nextTimerId_++;
  timers_[native] = {wnd, id};
  return ::SetTimer(m_hWnd, native, elapseMs, nullptr) != 0;
}

void SHostWnd::KillWindowTimer(SWindow* wnd, UINT_PTR id) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    // An id of 0 kills every timer of the window.
    if (it->second.first == wnd && (id == 0 || it->second.second == id)) {
      if (m_hWnd) ::KillTimer(m_hWnd, it->first);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Messages

SMessageLoop* SHostWnd::GetMsgLoop() { return SApplication::getSingleton().GetMsgLoop(); }

LRESULT SHostWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // m_hWnd is set this early because WM_CREATE's handlers already call native functions on it.
  if (msg == WM_NCCREATE) m_hWnd = hwnd;
  LRESULT result = 0;
  const BOOL handled = HandleWindowMessage(hwnd, msg, wp, lp, result, 0);
  // The backend is told after the handlers have run; m_hWnd is then cleared, so later calls see no
  // window.
  if (msg == WM_NCDESTROY) {
    if (backend_) backend_->OnHostDestroyed(this);
    m_hWnd = nullptr;
    return 0;
  }
  return handled ? result : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT SHostWnd::OnCreate(CREATESTRUCTW* cs) {
  SApplication& app = SApplication::getSingleton();
  pugi::xml_document doc;
  pugi::xml_node layout;
  if (!layoutId_.IsEmpty()) {
    if (!app.LoadXmlDocument(doc, layoutId_)) return -1;
    layout = doc.document_element();
  }
  // An empty layoutId gives a null node, which still builds an empty root. Returning -1 makes
  // creation fail.
  if (!InitFromLayout(layout, cs ? cs->cx : 0, cs ? cs->cy : 0)) return -1;
  dropDispatcher_ = new SDropTargetDispatcher(this, m_hWnd);
  ::RegisterDragDrop(m_hWnd, dropDispatcher_);
  tooltipFactory_ = app.GetToolTipFactory();
  // GetMsgLoop is virtual: a modal dialog gets its nested loop here, and OnDestroy later removes
  // the filter from that same loop.
  if (tooltipFactory_ && (tooltip_ = tooltipFactory_->CreateToolTip(m_hWnd)))
    if (SMessageLoop* loop = GetMsgLoop()) loop->AddMessageFilter(tooltip_);
  return 0;
}

void SHostWnd::OnDestroy() {
  // Drag and drop is revoked before the dispatcher is detached and released, so no drop reaches a
  // host being torn down.
  if (dropDispatcher_) {
    ::RevokeDragDrop(m_hWnd);
    dropDispatcher_->Detach();
    dropDispatcher_->Release();
    dropDispatcher_ = nullptr;
  }
  if (tooltip_) {
    if (SMessageLoop* loop = GetMsgLoop()) loop->RemoveMessageFilter(tooltip_);
    if (tooltipFactory_) tooltipFactory_->DestroyToolTip(tooltip_);
    tooltip_ = nullptr;
  }
  ReleaseTree();
  SApplication* app = SApplication::getSingletonPtr();
  // Destroying the application's main window ends its message loop.
  if (app && app->GetMainWnd() == m_hWnd) PostQuitMessage(0);
}

void SHostWnd::ReleaseTree() {
  if (SWindow* root = root_) {
    // The root is destroyed while still attached; then the host drops its reference to it.
    root->DestroyWindow();
    SetRootWindow(nullptr);
    root->Release();
  }
  for (const auto& [native, owner] : timers_)
    if (m_hWnd) ::KillTimer(m_hWnd, native);
  timers_.clear();
  if (SApplication* app = SApplication::getSingletonPtr()) {
    if (skinPool_) app->PopSkinPool(skinPool_);
    if (stylePool_) app->PopStylePool(stylePool_);
  }
  skinPool_ = nullptr;
  stylePool_ = nullptr;
}

void SHostWnd::OnSize(UINT type, int cx, int cy) {
  // A minimised window keeps the root at its last size instead of laying it out to nothing.
  if (type == SIZE_MINIMIZED || !root_) return;
  root_->Move(RECT{0, 0, cx, cy});
}

BOOL SHostWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId != 0) return FALSE;
  // A message counts as handled unless a case clears msgHandled_. Cases that only observe a
  // message clear it, so WindowProc still hands it to DefWindowProcW.
  msgHandled_ = TRUE;
  result = 0;
  if (IsMouseMessage(msg)) {
    if (tooltip_) {
      MSG m{hwnd, msg, wp, lp, 0, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}};
      // The tooltip sees each mouse message before the tree does.
      tooltip_->RelayEvent(&m);
    }
    DispatchMouse(msg, wp, lp, result);
    return TRUE;
  }
  switch (msg) {
    case WM_CREATE: result = OnCreate(reinterpret_cast<CREATESTRUCTW*>(lp)); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      if (backend_) backend_->OnHostSizeKind(this, static_cast<UINT>(wp));
      break;
    case WM_ACTIVATE:
      if (backend_ && LOWORD(wp) != WA_INACTIVE) backend_->OnHostActivate(this);
      msgHandled_ = FALSE;
      break;
    case WM_MOUSELEAVE: DispatchMouseLeave(); break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (!DispatchKey(msg, wp, lp, result)) {
        // VK_F1 + 3 is F4. An unhandled Alt+F4 becomes SC_CLOSE, then WM_CLOSE.
        if (msg == WM_SYSKEYDOWN && wp == VK_F1 + 3) ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
        else msgHandled_ = FALSE;
      }
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before comparing.
      switch (wp & 0xFFF0) {
        case SC_CLOSE: ::SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ::ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ::ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ::ShowWindow(hwnd, SW_RESTORE); break;
        default: msgHandled_ = FALSE;
      }
      break;
    // By default, closing destroys the window; SHostDialog ends its dialog instead.
    case WM_CLOSE: ::DestroyWindow(hwnd); break;
    case WM_TIMER: {
      const auto it = timers_.find(wp);
      // Timers unknown to the map go to the default procedure.
      if (it == timers_.end()) {
        msgHandled_ = FALSE;
        break;
      }
      // The reference keeps the target alive even if its handler kills the timer or destroys the
      // window.
      SAutoRefPtr<SWindow> target(it->second.first);
      target->SSendMessage(WM_TIMER, it->second.second);
      break;
    }
    case WM_SHOWWINDOW:
      if (backend_) backend_->OnHostShow(this, wp != 0);
      // Being shown invalidates the whole tree, so the next Render repaints it all.
      if (wp && root_) root_->Invalidate();
      msgHandled_ = FALSE;
      break;
    case WM_WINDOWPOSCHANGED:
      if (backend_) {
        backend_->OnHostMoved(this, GetWindowRect());
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        // The z-order is reported only when it took part in the change.
        if (pos && !(pos->flags & SWP_NOZORDER)) backend_->OnHostZOrder(this, pos->hwndInsertAfter);
      }
      msgHandled_ = FALSE;
      break;
    case WM_SETTEXT:
      if (backend_) backend_->OnHostTitle(this, SStringW(reinterpret_cast<LPCWSTR>(lp)));
      msgHandled_ = FALSE;
      break;
    case WM_ENABLE:
      if (backend_) backend_->OnHostEnabled(this, wp != 0);
      msgHandled_ = FALSE;
      break;
    default: msgHandled_ = FALSE; break;
  }
  return msgHandled_;
}

}  // namespace SOUI
