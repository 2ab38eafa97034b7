// Translation of GDK input into the values of window messages: virtual-key codes, the lParam
// of key messages, MK_* key states, the characters of keys that no input method turns into
// text, and the pointer shapes the toolkit names.
#pragma once

#include <gdk/gdk.h>

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

namespace SOUI::gtkinput {

// The virtual-key code of a key symbol as the unshifted first level of the keyboard gives it
// (letters upper case); 0 for keys without one.
UINT VirtualKeyFromKeyval(guint keyval);
// Keys whose lParam carries the extended-key bit (the navigation block, right Ctrl and Alt,
// keypad Enter and Divide).
bool IsExtendedKeyval(guint keyval);
// lParam of WM_KEYDOWN / WM_KEYUP: repeat count 1, scan code, extended, Alt, previous state,
// transition.
LPARAM KeyLParam(guint16 hardwareKeycode, bool extended, bool altDown, bool wasDown, bool up);
// MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_SHIFT, MK_CONTROL from a modifier state.
WPARAM MouseKeyState(guint state);
// The same plus MK_ALT, as drag calls carry it.
DWORD DragKeyState(guint state);
// The WM_CHAR that a key produces by itself (Backspace, Tab, Enter, Esc, and Ctrl with a
// letter giving 1..26); 0 when the key gives no control character.
wchar_t ControlCharForKey(UINT vk, bool ctrlDown);
// The CSS cursor name for a toolkit cursor name ("arrow", "hand", "ibeam", "sizewe", ...).
const char* CursorCssName(const SStringW& toolkitName);

}  // namespace SOUI::gtkinput
