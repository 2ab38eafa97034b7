// Keys of the program's key messages as GDK key values.
#pragma once

#include <gdk/gdk.h>

#include "platform/win32/types.h"

namespace wkegtk {

// The key value of a virtual key that is sent to a page as a key: keys without a character
// (Backspace, Tab, Enter, Escape, the cursor and editing keys, F1 to F12) always, letters and
// digits only as shortcuts (with Ctrl or Alt held; otherwise they arrive as characters).
// 0 for every other key.
guint KeyvalForVirtualKey(UINT vk, bool shortcut);

// The hardware key code the keyboard map gives a key value (0 when none has it).
guint16 HardwareKeycode(guint keyval);

}  // namespace wkegtk
