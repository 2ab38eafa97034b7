// SWindow: the toolkit's window, a lightweight element drawn inside a host window. Windows
// form a tree; each has a name and an id for lookup, text, user data, state bits (hover,
// pushed, checked, disabled, hidden), a skin and colours, a font, layout parameters, events
// with subscribers, and a message map (HandleMessage) through which the host hands it mouse,
// keyboard, focus, timer and paint messages.
//
// Behaviour that every control shares lives here: clicks raise the command event (10000),
// hover and leave raise 9000 and 9001 and switch the hover state, a focusable window takes the
// focus when pressed, text is drawn with the window's font, colour and alignment.
#pragma once

#include <vector>

#include <pugixml.hpp>

#include "platform/soui/sattr.h"
#include "platform/soui/sevents.h"
#include "platform/soui/slayout.h"
#include "platform/soui/sobject.h"
#include "platform/soui/srender.h"
#include "platform/soui/sskin.h"
#include "platform/soui/swnd_container.h"

namespace SOUI {

// State bits of a window.
inline constexpr DWORD WndState_Normal = 0x00;
inline constexpr DWORD WndState_Hover = 0x01;
inline constexpr DWORD WndState_PushDown = 0x02;
inline constexpr DWORD WndState_Check = 0x04;
inline constexpr DWORD WndState_Invisible = 0x08;
inline constexpr DWORD WndState_Disable = 0x10;

// Dialog codes: which keys a focused window wants for itself (the rest go to accelerators
// and the host).
inline constexpr UINT SC_WANTARROWS = 0x0001;
inline constexpr UINT SC_WANTTAB = 0x0002;
inline constexpr UINT SC_WANTRETURN = 0x0004;
inline constexpr UINT SC_WANTCHARS = 0x0008;
inline constexpr UINT SC_WANTALLKEYS = 0xFFFF;
inline constexpr UINT SC_WANTSYSKEY = 0x80000000;

// GetWindow relations.
enum { GSW_FIRSTCHILD = 0, GSW_LASTCHILD, GSW_PREVSIBLING, GSW_NEXTSIBLING, GSW_PARENT, GSW_OWNER };

// The toolkit's message that sets a new scale (percent, wParam) on a window tree.
inline constexpr UINT UM_SETSCALE = 2024;

// Modifier bits of accelerators.
inline constexpr UINT kAccelCtrl = 1, kAccelShift = 2, kAccelAlt = 4;
// "esc", "enter", "n", "f4", "ctrl+s", "alt+f4", "shift+tab": false when not a key.
bool ParseAccelKey(const SStringW& text, UINT& vk, UINT& modifiers);
// "FindChildByName2 Failed, no window of class [..] with name of [..] was found within [..] levels"
void LogTypedLookupFailure(LPCWSTR className, const SStringW& name, int depth);

class SWindow : public SObject {
  SOUI_CLASS_NAME(SWindow, SObject, L"window", Window)

 public:
  SWindow();

  // ---- Identity and data
  int GetID() const { return id_; }
  void SetID(int id) { id_ = id; }
  const SStringW& GetName() const { return name_; }
  void SetName(const SStringW& name) { name_ = name; }
  ULONG_PTR GetUserData() const { return userData_; }
  ULONG_PTR SetUserData(ULONG_PTR data);

  // The shown text is the translation of the raw text (the raw text when it has none). Controls
  // that keep text of their own (the edit) answer with it.
  virtual SStringW GetWindowText(BOOL raw = FALSE) const { return raw ? textRaw_ : text_; }
  virtual void SetWindowText(const SStringW& text);
  SStringW GetToolTipText() const { return tip_; }
  void SetToolTipText(const SStringW& tip);

  // ---- Tree
  SWindow* GetParent() const { return parent_; }
  // The owner receives the events this window's subscribers let bubble, in place of the
  // container (a drop-down list owned by its combo box lives in another host).
  SWindow* GetOwner() const { return owner_; }
  void SetOwner(SWindow* owner) { owner_ = owner; }
  SWindow* GetRoot();
  int GetChildrenCount() const { return static_cast<int>(children_.size()); }
  SWindow* GetChild(int index) const;  // by position in the child order, or null
  SWindow* GetWindow(int relation) const;
  // Inserts a window (taking over the caller's reference) after another child, or last.
  void InsertChild(SWindow* child, SWindow* after = nullptr);
  // Unlinks a child without destroying it; the caller gets its reference.
  BOOL RemoveChild(SWindow* child);
  // Destroys a child and everything below it.
  BOOL DestroyChild(SWindow* child);
  void DestroyAllChildren();
  // Destroys this window (through its parent).
  BOOL DestroyWindow();

  // Searches the whole subtree (depth -1) or that many levels below, in child order.
  SWindow* FindChildByName(const SStringW& name, int depth = -1) const;
  SWindow* FindChildByID(int id, int depth = -1) const;
  // The typed search: null also when the window found is not a T (logged to the debug output).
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

  // ---- Creation from XML
  // Applies the element: the tag's default attributes, then its "class", then its own
  // attributes; then creates its children.
  BOOL InitFromXml(pugi::xml_node node) override;
  // Creates a window for each child element (tags through the factories; <include src=..>
  // brings in a layout resource's children). Controls with special child elements override it.
  virtual BOOL CreateChildren(pugi::xml_node node);
  // Creates children from markup ("<window class='x'/>") as the last children; returns the last
  // window created, or null.
  SWindow* CreateChildrenFromXml(const SStringW& xml);
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  HRESULT SetAttribute(const SStringW& name, const SStringW& value) { return SetAttribute(name, value, FALSE); }
  // Applies a style class by name (also what the "class" attribute does).
  void ApplyClass(const SStringW& className);

  // ---- State
  DWORD GetState() const { return state_; }
  // Adds and removes state bits; raises on_state_changed when they change.
  DWORD ModifyState(DWORD add, DWORD remove, BOOL update = FALSE);
  BOOL IsVisible(BOOL checkParent = FALSE) const;
  void SetVisible(BOOL visible, BOOL update = FALSE);
  BOOL IsDisabled(BOOL checkParent = FALSE) const;
  void EnableWindow(BOOL enable, BOOL update = FALSE);
  BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
  virtual void SetCheck(BOOL checked);
  BOOL IsFocusable() const { return focusable_; }
  BOOL IsMsgTransparent() const { return msgTransparent_; }
  // The skin state index for the current state: 0 normal, 1 hover, 2 pushed, 3 disabled.
  int GetSkinState() const;

  // ---- Look
  SSkinObjBase* GetSkin() const { return skin_; }
  void SetSkin(SSkinObjBase* skin);
  SFont* GetFont() const;
  COLORREF GetTextColor() const;
  COLORREF GetBkgndColor() const { return colorBkgnd_; }
  UINT GetTextAlign() const;
  // Pixels of the "padding" (alias "inset") and of the non-client "margin" at the window's scale.
  RECT GetPadding() const;
  RECT GetMargin() const;
  // Draws text with the window's font and colour (DT_CALCRECT measures).
  virtual void DrawText(SRenderTarget& rt, const SStringW& text, RECT& rc, UINT format);
  // The size of a text in the window's font.
  SIZE MeasureText(const SStringW& text, int maxWidth = -1) const;

  // ---- Geometry (host client coordinates)
  void GetWindowRect(RECT* rc) const { *rc = rcWindow_; }
  RECT GetWindowRect() const { return rcWindow_; }
  // The window rectangle less the non-client margin (and the scroll bars of a panel).
  void GetClientRect(RECT* rc) const;
  virtual RECT GetClientRect() const;
  // Where the content (text, children) goes: the client rectangle less the padding.
  virtual RECT GetContentRect() const;
  SLayoutParam& GetLayoutParam() { return layoutParam_; }
  const SLayoutParam& GetLayoutParam() const { return layoutParam_; }
  LayoutKind GetLayoutKind() const { return layoutKind_; }
  int GetGravity() const { return gravity_; }
  int GetInterval() const;
  // Places the window (and lays out its children when its size changed or they asked).
  void Move(const RECT& rc);
  // The size the window wants when sized to its content, with its padding and margin.
  SIZE GetDesiredSize(int widthHint, int heightHint);
  // Content size without padding: text, picture...; children are measured by the layout.
  virtual SIZE MeasureContent(int widthHint, int heightHint);
  // Lays out the children inside the content rectangle.
  virtual void LayoutChildren();
  // Marks this window and its ancestors for layout; the host lays out before painting.
  void RequestRelayout();
  bool IsLayoutDirty() const { return layoutDirty_; }
  // Lays out now, from this window down, wherever needed.
  void UpdateLayout();
  // The deepest visible window at a point that takes mouse messages, or null.
  SWindow* SwndFromPoint(POINT pt);
  int GetScale() const;
  // Whether the window keeps its place in a linear layout: visible ones do, and hidden ones
  // too unless their "display" attribute is 0.
  bool TakesLayoutSpace() const;

  // ---- Painting
  void Invalidate();
  void InvalidateRect(const RECT& rc);
  // Paints this window and its children into the target, within the dirty rectangle.
  void PaintTree(SRenderTarget& rt, const RECT& dirty);

  // ---- Messages
  // Delivers a message to this window's message map; *handled tells whether it was taken.
  LRESULT SSendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0, BOOL* handled = nullptr);
  // The message map. Returns whether the message was handled; the handlers may clear the
  // handled flag (SetMsgHandled(FALSE)) to let the message go on.
  virtual BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }

  // ---- Events
  SEventSet* GetEventSet() { return &events_; }
  bool SubscribeEvent(int id, const Subscriber& handler) { return events_.SubscribeEvent(id, handler); }
  bool SubscribeEvent(const SStringW& name, const Subscriber& handler) { return events_.SubscribeEvent(name, handler); }
  bool UnsubscribeEvent(int id, const Subscriber& handler) { return events_.UnsubscribeEvent(id, handler); }
  // Fills in the sender's id and name, calls the subscribers, then (unless a subscriber
  // stopped it) passes the event to the owner, or else offers it to the container's hook.
  // Returns whether anyone handled it. Controls that own other windows (a combo box and its
  // drop-down list) override it to see their owned windows' events first.
  virtual BOOL FireEvent(EventArgs& evt);
  // Raises the command event (10000).
  BOOL FireCommand();

  // ---- Focus, capture, timers
  void SetFocus();
  void KillFocus();
  BOOL IsFocused() const;
  void SetCapture();
  void ReleaseCapture();
  BOOL SetTimer(UINT_PTR id, UINT elapseMs);
  void KillTimer(UINT_PTR id);

  // ---- Container
  ISwndContainer* GetContainer() const { return container_; }
  // Sets the container of this window and its subtree. Windows that lend the container to
  // windows outside their subtree (a list's rows) refine it.
  virtual void SetContainer(ISwndContainer* container);
  HWND GetHostHwnd() const { return container_ ? container_->GetHostHwnd() : nullptr; }

  // ---- Hooks that controls refine
  virtual UINT GetDialogCode() const { return 0; }
  // The tooltip text and area at a point; false when there is none.
  virtual BOOL QueryTooltip(POINT pt, SStringW& text, RECT& rc);
  // The pointer shape at a point.
  virtual BOOL UpdateCursor(POINT pt);
  virtual void ApplyScale(int scale);
  // Called when the window's accelerator key is pressed; clicks by default.
  virtual void OnAccelerator();

 protected:
  ~SWindow() override;

  // Message handlers the default message map calls.
  virtual void OnPaint(SRenderTarget& rt);
  virtual void OnEraseBkgnd(SRenderTarget& rt);
  virtual void OnNcPaint(SRenderTarget& rt);
  virtual void OnLButtonDown(UINT flags, POINT pt);
  virtual void OnLButtonUp(UINT flags, POINT pt);
  virtual void OnLButtonDblClk(UINT flags, POINT pt) { OnLButtonDown(flags, pt); }
  virtual void OnRButtonDown(UINT flags, POINT pt) {}
  virtual void OnRButtonUp(UINT flags, POINT pt);
  virtual void OnMouseMove(UINT flags, POINT pt) {}
  virtual void OnMouseHover(UINT flags, POINT pt);
  virtual void OnMouseLeave();
  virtual BOOL OnMouseWheel(UINT flags, short delta, POINT pt) { return FALSE; }
  virtual BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) { return FALSE; }
  virtual BOOL OnChar(UINT ch, UINT repeat, UINT flags) { return FALSE; }
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual void OnTimer(UINT_PTR id) {}
  virtual void OnSize(UINT type, SIZE size) {}
  virtual void OnShowWindow(BOOL show) {}
  virtual void OnDestroy();
  // A click: pressed and released inside the window. Raises the command event.
  virtual void OnClick();

  // Called once the window and its children were created from XML.
  void OnInitFinished(pugi::xml_node node) override;

 private:
  void UpdateText();
  void DestroyTree();
  SWindow* FindChild(const SStringW* name, int id, int depth) const;

  SWindow* parent_ = nullptr;
  SWindow* owner_ = nullptr;  // not owned
  std::vector<SWindow*> children_;  // each holds one reference
  ISwndContainer* container_ = nullptr;

  int id_ = 0;
  SStringW name_;
  ULONG_PTR userData_ = 0;
  SStringW textRaw_, text_, tipRaw_, tip_;
  SStringW trCtx_;  // own translation context ("" uses the container's)
  DWORD state_ = WndState_Normal;
  BOOL focusable_ = FALSE;
  BOOL msgTransparent_ = FALSE;
  BOOL display_ = TRUE;  // FALSE: hidden, it gives up its place in linear layouts
  BOOL msgHandled_ = FALSE;
  bool destroyed_ = false;

  SAutoRefPtr<SSkinObjBase> skin_;
  SAutoRefPtr<SSkinObjBase> ncSkin_;
  COLORREF colorText_[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
  COLORREF colorBkgnd_ = CR_INVALID;
  COLORREF colorBorder_ = CR_INVALID;
  POINT round_{0, 0};  // corner radii of the background colour ("round"), designer pixels
  SStringW fontDesc_;
  UINT align_ = DT_LEFT;
  UINT valign_ = DT_VCENTER;
  BOOL dotted_ = FALSE;
  BOOL multiLines_ = FALSE;
  RECT padding_{};  // designer pixels; scaled at use
  RECT margin_{};
  BYTE alpha_ = 255;
  SStringW cursor_;
  SStringW accel_;

  SLayoutParam layoutParam_;
  LayoutKind layoutKind_ = LayoutKind::Soui;
  int gravity_ = kGravityUndefined;
  SLayoutSize interval_{0.f};
  RECT rcWindow_{};
  bool layoutDirty_ = true;
  int scale_ = 0;  // 0: the container's

  SEventSet events_;
};

}  // namespace SOUI
