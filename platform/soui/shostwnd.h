// SHostWnd: a native (message-core) window that hosts a tree of SWindows built from a layout
// resource, renders it with Cairo into its own surface and turns its window messages into the
// windows' mouse, keyboard, focus, timer and paint messages.
//
// A layout is a <SOUI> element with the host's attributes (title, width, height, minsize,
// resizable, translucent, appWnd, toolWindow, trCtx), optional local <skin> and <style>
// sections, and a <root> element that becomes the root window. A host whose width or height
// is -1 takes its content's size, and follows it whenever the content is laid out again
// (until the attribute is set to a fixed size).
//
// The message map (HandleWindowMessage) is virtual: a derived host handles what it wants first
// and chains to SHostWnd::HandleWindowMessage for the rest, as with any message map.
#pragma once

#include <map>
#include <memory>

#include <pugixml.hpp>

#include "platform/soui/shost_backend.h"
#include "platform/soui/smsgloop.h"
#include "platform/soui/spools.h"
#include "platform/soui/stooltip.h"
#include "platform/soui/swindow.h"
#include "platform/soui/swnd_container_impl.h"
#include "platform/win32/window.h"

namespace SOUI {

// The host's own attributes, from the layout's <SOUI> element.
struct SHostWndAttr {
  SStringW title;
  SLayoutSize width{-1.f};
  SLayoutSize height{-1.f};
  SLayoutSize minWidth{0.f};
  SLayoutSize minHeight{0.f};
  BOOL resizable = FALSE;
  BOOL translucent = FALSE;
  BOOL appWnd = TRUE;
  BOOL toolWindow = FALSE;
  BOOL sendWheel2Hover = TRUE;
  SStringW trCtx;

  // Returns E_FAIL for names that are not host attributes.
  HRESULT SetAttribute(const SStringW& name, const SStringW& value);
};

class SDropTargetDispatcher;

class SHostWnd : public IWindowProc, public SwndContainerImpl {
 public:
  // layoutId: the layout resource ("LAYOUT:XML_MAINWND"); empty: an empty root.
  explicit SHostWnd(const SStringW& layoutId = SStringW());
  ~SHostWnd() override;
  SHostWnd(const SHostWnd&) = delete;
  SHostWnd& operator=(const SHostWnd&) = delete;

  // Creates the native window (owner may be null). A zero size takes the layout's size. The
  // layout is loaded while WM_CREATE is handled; WM_INITDIALOG is the caller's to send.
  HWND Create(HWND owner, DWORD style = WS_POPUP | WS_CLIPCHILDREN, DWORD exStyle = 0, int x = 0, int y = 0,
              int cx = 0, int cy = 0);
  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT

  const SStringW& GetLayoutId() const { return layoutId_; }
  SWindow* GetRoot() const { return root_; }
  SHostWndAttr& GetHostAttr() { return attr_; }
  SWindow* FindChildByName(const SStringW& name, int depth = -1) const;
  SWindow* FindChildByID(int id, int depth = -1) const;
  template <class T>
  T* FindChildByName2(const SStringW& name, int depth = -1) const {
    T* found = sobj_cast<T>(FindChildByName(name, depth));
    if (!found) LogTypedLookupFailure(T::GetClassName(), name, depth);
    return found;
  }
  template <class T>
  T* FindChildByID2(int id, int depth = -1) const {
    return sobj_cast<T>(FindChildByID(id, depth));
  }

  // ---- The native window (thin calls on m_hWnd)
  BOOL ShowWindow(int cmdShow) { return ::ShowWindow(m_hWnd, cmdShow); }
  BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
  RECT GetWindowRect() const;
  RECT GetClientRect() const;
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageW(m_hWnd, msg, wp, lp); }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessageW(m_hWnd, msg, wp, lp); }
  BOOL SetWindowText(const SStringW& text) { return ::SetWindowTextW(m_hWnd, text.c_str()); }
  // Centres the window over another window (null or the desktop: the screen), inside the screen.
  void CenterWindow(HWND reference = nullptr);

  // ---- Message map
  // The host's message map; returns whether it handled the message (result in result).
  virtual BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }
  // The event hook: events raised by the host's windows that their subscribers let bubble.
  virtual BOOL HandleEvent(EventArgs* evt) { return FALSE; }
  // Builds the window tree from the layout's <SOUI> element; width and height of 0 take the
  // layout's size.
  virtual BOOL InitFromLayout(pugi::xml_node layout, int width, int height);
  // The loop whose message filters the host's tooltip joins.
  virtual SMessageLoop* GetMsgLoop();

  // ---- Rendering
  // Lays out what needs it, paints what is dirty, and returns the surface.
  SRenderTarget& Render();
  // Renders and writes the whole surface as PNG.
  bool SaveSnapshot(const std::string& path);
  // Translucent hosts fade as a whole with this opacity.
  void SetLayerAlpha(BYTE alpha);
  BYTE GetLayerAlpha() const { return layerAlpha_; }
  BOOL IsTranslucent() const { return attr_.translucent; }
  const SStringW& GetCursorName() const { return cursor_; }
  IToolTip* GetToolTip() const { return tooltip_; }
  void SetToolTip(IToolTip* tip) { tooltip_ = tip; }

  // ---- ISwndContainer
  HWND GetHostHwnd() const override { return m_hWnd; }
  int GetScale() const override { return scale_; }
  void SetScale(int scale);
  SStringW GetTranslatorContext() const override { return attr_.trCtx; }
  void OnInvalidate(const RECT& rc) override;
  void OnRelayoutRequested() override {}
  BOOL OnFireEvent(EventArgs& evt) override { return HandleEvent(&evt); }
  bool SetWindowTimer(SWindow* wnd, UINT_PTR id, UINT elapseMs) override;
  void KillWindowTimer(SWindow* wnd, UINT_PTR id) override;
  void SetCursorName(const SStringW& cursor) override;

 protected:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) final;
  void BeforeDispatch() override { UpdateLayout(); }
  void OnHoverChanged(SWindow* hover, POINT pt) override;
  void OnHoverMoved(SWindow* hover, POINT pt) override;
  void OnCaptureChanged(bool captured) override;

  // Handlers of the default message map.
  virtual LRESULT OnCreate(CREATESTRUCTW* cs);
  virtual void OnDestroy();
  virtual void OnSize(UINT type, int cx, int cy);
  void UpdateLayout();

  IToolTip* tooltip_ = nullptr;

 private:
  class SRootWindow;
  void ReleaseTree();

  SStringW layoutId_;
  SHostWndAttr attr_;
  SAutoRefPtr<SSkinPool> skinPool_;
  SAutoRefPtr<SStylePool> stylePool_;
  std::unique_ptr<SRenderTarget> rt_;
  RECT dirty_{};
  int scale_ = 100;
  bool autoWidth_ = false;  // the host follows its content's size
  bool autoHeight_ = false;
  BYTE layerAlpha_ = 255;
  SStringW cursor_ = L"arrow";
  BOOL msgHandled_ = FALSE;
  IToolTipFactory* tooltipFactory_ = nullptr;
  SStringW tipText_;  // the tip last handed to the tooltip, and its area
  RECT tipRect_{};
  IHostBackend* backend_ = nullptr;
  // Registered as the native window's drop target while the window lives.
  SDropTargetDispatcher* dropDispatcher_ = nullptr;
  // Native timer ids handed out for window timers: id -> (window, its own id).
  std::map<UINT_PTR, std::pair<SWindow*, UINT_PTR>> timers_;
  UINT_PTR nextTimerId_ = 0x7F000000;
};

}  // namespace SOUI
