// OLE drag and drop as the program receives it: a window registers an IDropTarget, and the
// host backend turns a drag of files over that window into DragEnter / DragOver / DragLeave /
// Drop calls on the UI thread, with screen points and a data object that offers the files as
// CF_HDROP (whole paths).
#pragma once

#include "platform/shell/data_object.h"

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;

// Key state of the drag calls: MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON
// (types.h) and the Alt key.
inline constexpr DWORD MK_ALT = 0x0020;

inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

inline constexpr IID IID_IDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IDropTarget : IUnknown {
  // effect: in, the effects the source allows; out, the one the target would take.
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

// Registers the drop target of a window (one per window; the registration holds a reference
// until RevokeDragDrop).
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// The target registered for a window, with a reference for the caller; null when none.
IDropTarget* GetRegisteredDropTarget(HWND hwnd);
