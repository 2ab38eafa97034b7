// SItemPanel: the panel of one list row. It is the root of a small window tree built from the
// list's item template, with its own coordinates (its top-left corner is 0,0) and its own
// container: the list (the "frame") hands it mouse, key and focus messages in row coordinates
// (DoFrameEvent) and paints it at the row's place. Its children ask it for capture, focus,
// timers and repainting, which it passes on to the frame's host through the list
// (IItemContainer).
//
// The panel has its own hover and check states, set by the list (the hovered and the selected
// row); the template's root attributes "colorNormal", "colorHover" and "colorSelected" fill it
// by those states. A left press anywhere in the panel raises EventItemPanelClick before the
// window under the pointer gets it (the list selects the row there). Events its children let
// bubble reach the list, and through it the host, wrapped in EventOfPanel.
#pragma once

#include <pugixml.hpp>

#include "platform/soui/swindow.h"
#include "platform/soui/swnd_container_impl.h"

namespace SOUI {

class SItemPanel;

// What a row panel needs from the list that holds it.
class IItemContainer {
 public:
  virtual ~IItemContainer() = default;
  // A window inside the panel takes (or gives back) the mouse capture.
  virtual void SetItemCapture(SItemPanel* item, BOOL capture) = 0;
  // The panel's rectangle in the frame's host coordinates; false when it is not shown.
  virtual BOOL GetItemRect(SItemPanel* item, RECT& rc) = 0;
  // Whether repaints of rows may wait for the next frame (they always can here).
  virtual BOOL IsItemRedrawDelay() { return TRUE; }
  // Lays out the panel's children again at once.
  virtual void RelayoutItemPanel(SItemPanel* item) = 0;
};

// Events raised by a row panel (sender: the panel).
class EventItemPanelClick : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelClick, EVT_ITEMPANEL_CLICK, L"on_itempanel_click")
 public:
  POINT pt{};  // panel coordinates
};
class EventItemPanelRclick : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelRclick, EVT_ITEMPANEL_RCLICK, L"on_itempanel_rclick")
 public:
  POINT pt{};
};
class EventItemPanelDbclick : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelDbclick, EVT_ITEMPANEL_DBCLICK, L"on_itempanel_dbclick")
 public:
  POINT pt{};
};
class EventItemPanelClickUp : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelClickUp, EVT_ITEMPANEL_CLICKUP, L"on_itempanel_clickup")
 public:
  POINT pt{};
};
class EventItemPanelHover : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelHover, EVT_ITEMPANEL_HOVER, L"on_itempanel_hover")
};
class EventItemPanelLeave : public EventArgs {
  SOUI_EVENT_CLASS(EventItemPanelLeave, EVT_ITEMPANEL_LEAVE, L"on_itempanel_leave")
};

// An event of a window inside a row panel, as the list and its host see it (sender: the panel).
class EventOfPanel : public EventArgs {
  SOUI_EVENT_CLASS(EventOfPanel, EVT_OFPANEL, L"on_event_of_panel")
 public:
  SItemPanel* pPanel = nullptr;
  EventArgs* pOrgEvt = nullptr;
};

class SItemPanel : public SWindow, public SwndContainerImpl {
  SOUI_CLASS_NAME(SItemPanel, SWindow, L"itempanel", Window)
 public:
  // A new panel (one reference for the caller) of a frame window that implements
  // IItemContainer; xml, when given, builds its children at once.
  static SItemPanel* Create(SWindow* frame, pugi::xml_node xml, IItemContainer* container);
  SItemPanel(SWindow* frame, IItemContainer* container);

  SWindow* GetFrame() const { return frame_; }
  IItemContainer* GetItemContainer() const { return itemContainer_; }
  // The row the panel shows now.
  void SetItemIndex(LONG_PTR index) { index_ = index; }
  LONG_PTR GetItemIndex() const { return index_; }
  // The panel's rectangle in the frame's host coordinates (empty when not shown).
  RECT GetItemRect() const;

  // Delivers a frame message to the panel (points in panel coordinates). Returns whether a
  // window of the panel took it.
  BOOL DoFrameEvent(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result = nullptr);
  // Paints the panel at rc (frame host coordinates), within the target's current clip.
  void Draw(SRenderTarget& rt, const RECT& rc);

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;

  // ---- ISwndContainer
  HWND GetHostHwnd() const override;
  int GetScale() const override;
  SStringW GetTranslatorContext() const override;
  void OnInvalidate(const RECT& rc) override;
  void OnRelayoutRequested() override;
  BOOL OnFireEvent(EventArgs& evt) override;
  bool SetWindowTimer(SWindow* wnd, UINT_PTR id, UINT elapseMs) override;
  void KillWindowTimer(SWindow* wnd, UINT_PTR id) override;
  void RegisterAccel(SWindow* wnd, UINT vk, UINT modifiers) override {}
  void UnregisterAccel(SWindow* wnd) override {}
  void SetCursorName(const SStringW& cursor) override;
  void OnWindowDestroyed(SWindow* wnd) override;
  void SetFocus(SWindow* wnd) override;

  // Both bases name these; the panel answers to both forms.
  using SWindow::SetFocus;
  using SwndContainerImpl::SetCapture;
  using SWindow::SetCapture;
  using SwndContainerImpl::ReleaseCapture;
  using SWindow::ReleaseCapture;

 protected:
  void OnEraseBkgnd(SRenderTarget& rt) override;
  // The frame decides the panel's hover state; windows inside it do not.
  void OnMouseHover(UINT flags, POINT pt) override {}
  void OnMouseLeave() override {}
  void BeforeDispatch() override { UpdateLayout(); }
  void OnCaptureChanged(bool captured) override;

 private:
  SWindow* frame_;
  IItemContainer* itemContainer_;
  LONG_PTR index_ = -1;
  COLORREF colorNormal_ = CR_INVALID;
  COLORREF colorHover_ = CR_INVALID;
  COLORREF colorSelected_ = CR_INVALID;
  SWindow* lastFocus_ = nullptr;  // restored when the frame gets the focus back
};

}  // namespace SOUI
