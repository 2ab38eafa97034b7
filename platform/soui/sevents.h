// Events: arguments raised by windows, each with a numeric id and a name, and the event set
// through which handlers subscribe by id or by name.
#pragma once

#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/soui/sobject.h"

namespace SOUI {

// Event ids. Those the program tests by number keep their well-known values.
enum SEventId {
  EVT_CREATE = 8000,
  EVT_INIT = 8001,
  EVT_DESTROY = 8002,
  EVT_SIZE = 8003,
  EVT_VISIBLECHANGED = 8004,
  EVT_STATECHANGED = 8005,
  EVT_SETFOCUS = 8006,
  EVT_KILLFOCUS = 8007,
  EVT_LBUTTONDOWN = 8107,
  EVT_LBUTTONUP = 8108,
  EVT_MOUSE_HOVER = 9000,
  EVT_MOUSE_LEAVE = 9001,
  EVT_CMD = 10000,
  EVT_CTXMENU = 10001,
  EVT_SCROLL = 10002,
  EVT_OFPANEL = 10003,
  EVT_SCROLLVIEW_ORIGINCHANGED = 10004,
  EVT_SCROLLVIEW_SIZECHANGED = 10005,
  EVT_TAB_SELCHANGING = 11000,
  EVT_TAB_SELCHANGED = 11001,
  EVT_LB_SELCHANGING = 12000,
  EVT_LB_SELCHANGED = 12001,
  EVT_RE_NOTIFY = 13000,
  EVT_CB_SELCHANGE = 13100,
  EVT_CB_DROPDOWN = 13101,
  EVT_HEADER_CLICK = 14000,
  EVT_HEADER_ITEMCHANGING = 14001,
  EVT_HEADER_ITEMCHANGED = 14002,
  EVT_HEADER_ITEMSWAP = 14003,
  EVT_ITEMPANEL_CLICK = 15000,
  EVT_ITEMPANEL_RCLICK = 15001,
  EVT_ITEMPANEL_DBCLICK = 15002,
  EVT_ITEMPANEL_HOVER = 15003,
  EVT_ITEMPANEL_LEAVE = 15004,
  EVT_ITEMPANEL_CLICKUP = 15005,
  EVT_LV_SELCHANGING = 15100,
  EVT_LV_SELCHANGED = 15101,
  EVT_SLIDER_POS = 17000,
  EVT_EXTERNAL_BEGIN = 10000000,  // ids of the program's own events start here
};

class EventArgs : public SObject {
  SOUI_CLASS_NAME(EventArgs, SObject, L"eventargs", Event)
 public:
  EventArgs(SObject* sender, int id) : sender(sender), id_(id) {}
  int GetID() const { return id_; }

  SObject* sender;     // the raising object
  int idFrom = 0;      // the sender's id, when it is a window
  SStringW nameFrom;   // the sender's name, when it is a window
  BOOL bubbleUp = TRUE;  // false stops delivery to further subscribers and to the host
  UINT handled = 0;      // how many subscribers reported the event handled

 private:
  int id_;
};

// Declares an event class: its id and name (used as the tag, so MatchesTag answers to the
// name and to "eventargs").
#define SOUI_EVENT_CLASS(Class, eventId, name)                      \
  SOUI_CLASS_NAME(Class, EventArgs, name, Event)                     \
                                                                     \
 public:                                                             \
  enum { EventID = eventId };                                        \
  explicit Class(SObject* sender) : EventArgs(sender, EventID) {}

class EventCmd : public EventArgs {
  SOUI_EVENT_CLASS(EventCmd, EVT_CMD, L"on_command")
};
class EventSwndMouseHover : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndMouseHover, EVT_MOUSE_HOVER, L"on_mouse_hover")
};
class EventSwndMouseLeave : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndMouseLeave, EVT_MOUSE_LEAVE, L"on_mouse_leave")
};
class EventCtxMenu : public EventArgs {
  SOUI_EVENT_CLASS(EventCtxMenu, EVT_CTXMENU, L"on_conext_menu")
 public:
  POINT pt{};
  BOOL bCancel = FALSE;  // a handler sets it to suppress the menu
};
class EventSwndCreate : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndCreate, EVT_CREATE, L"on_create")
};
class EventSwndInitFinish : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndInitFinish, EVT_INIT, L"on_init")
};
class EventSwndDestroy : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndDestroy, EVT_DESTROY, L"on_destroy")
};
class EventSwndSize : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndSize, EVT_SIZE, L"on_size")
 public:
  SIZE szWnd{};
};
class EventSwndVisibleChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndVisibleChanged, EVT_VISIBLECHANGED, L"on_visible_changed")
};
class EventSwndStateChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventSwndStateChanged, EVT_STATECHANGED, L"on_state_changed")
 public:
  DWORD dwOldState = 0;
  DWORD dwNewState = 0;
  bool CheckState(DWORD flag) const { return (dwOldState & flag) != (dwNewState & flag); }
};
class EventSetFocus : public EventArgs {
  SOUI_EVENT_CLASS(EventSetFocus, EVT_SETFOCUS, L"on_set_focus")
};
class EventKillFocus : public EventArgs {
  SOUI_EVENT_CLASS(EventKillFocus, EVT_KILLFOCUS, L"on_kill_focus")
};
class EventLButtonDown : public EventArgs {
  SOUI_EVENT_CLASS(EventLButtonDown, EVT_LBUTTONDOWN, L"on_mouse_lbutton_down")
 public:
  POINT pt{};
};
class EventLButtonUp : public EventArgs {
  SOUI_EVENT_CLASS(EventLButtonUp, EVT_LBUTTONUP, L"on_mouse_lbutton_up")
 public:
  POINT pt{};
};
class EventTabSelChanging : public EventArgs {
  SOUI_EVENT_CLASS(EventTabSelChanging, EVT_TAB_SELCHANGING, L"on_tab_sel_changing")
 public:
  int uOldSel = -1;
  int uNewSel = -1;
  BOOL bCancel = FALSE;
};
class EventTabSelChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventTabSelChanged, EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
 public:
  int uOldSel = -1;
  int uNewSel = -1;
};

// A handler of events. Handlers made from a function or from an object's member function
// compare equal to another made from the same, so subscribing the same handler twice has no
// effect; handlers made from a lambda are always distinct.
class Subscriber {
 public:
  using Fn = std::function<bool(EventArgs*)>;

  // From a function (compared by address) or any other callable (never equal to another).
  template <class F>
  Subscriber(F fn) : fn_(fn) {  // NOLINT: callables convert implicitly
    if constexpr (std::is_pointer_v<F>) SetIdentity(nullptr, &fn, sizeof fn);
  }
  template <class T>
  Subscriber(bool (T::*fn)(EventArgs*), T* obj) : fn_([fn, obj](EventArgs* e) { return (obj->*fn)(e); }) {
    SetIdentity(obj, &fn, sizeof fn);
  }

  bool operator()(EventArgs* e) const { return fn_(e); }
  bool SameAs(const Subscriber& o) const { return !identity_.empty() && identity_ == o.identity_; }

 private:
  void SetIdentity(const void* obj, const void* fn, size_t size) {
    identity_.resize(sizeof obj + size);
    std::memcpy(identity_.data(), &obj, sizeof obj);
    std::memcpy(identity_.data() + sizeof obj, fn, size);
  }

  Fn fn_;
  std::vector<unsigned char> identity_;
};

class SEventSet {
 public:
  // Makes an event known; subscriptions need it. Adding an existing id keeps its handlers.
  void AddEvent(int id, LPCWSTR name);
  void RemoveEvent(int id);
  bool IsEventExist(int id) const { return events_.count(id) > 0; }
  // The id of a named event, or 0.
  int EventIdFromName(const SStringW& name) const;

  bool SubscribeEvent(int id, const Subscriber& handler);
  bool SubscribeEvent(const SStringW& name, const Subscriber& handler);
  bool UnsubscribeEvent(int id, const Subscriber& handler);

  // Calls the event's subscribers in subscription order; each that returns true counts as
  // having handled it. A subscriber that clears bubbleUp stops the walk.
  void FireEvent(EventArgs& args);

  // While muted, FireEvent does nothing.
  void SetMute(bool mute) { mute_ = mute; }
  bool IsMuted() const { return mute_; }

 private:
  struct Event {
    SStringW name;
    std::list<std::shared_ptr<Subscriber>> subscribers;
  };
  std::map<int, Event> events_;
  bool mute_ = false;
};

}  // namespace SOUI
