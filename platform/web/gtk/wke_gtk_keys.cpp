/*
 * Turns the program's virtual-key codes into GDK key values, and GDK key values into hardware key
 * codes, the two numbers a GDK key event is built from.
 */
#include "platform/web/gtk/wke_gtk_keys.h"

#include <map>

namespace wkegtk {

guint KeyvalForVirtualKey(UINT vk, bool shortcut) {
  // F1 to F12 run consecutively in both numberings, so VK_F1 + 3 gives GDK_KEY_F1 + 3, F4.
  if (vk >= VK_F1 && vk < VK_F1 + 12) return GDK_KEY_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK: return GDK_KEY_BackSpace;
    case VK_TAB: return GDK_KEY_Tab;
    case VK_RETURN: return GDK_KEY_Return;
    case VK_ESCAPE: return GDK_KEY_Escape;
    case VK_PRIOR: return GDK_KEY_Page_Up;
    case VK_NEXT: return GDK_KEY_Page_Down;
    case VK_END: return GDK_KEY_End;
    case VK_HOME: return GDK_KEY_Home;
    case VK_LEFT: return GDK_KEY_Left;
    case VK_UP: return GDK_KEY_Up;
    case VK_RIGHT: return GDK_KEY_Right;
    case VK_DOWN: return GDK_KEY_Down;
    case VK_INSERT: return GDK_KEY_Insert;
    case VK_DELETE: return GDK_KEY_Delete;
    default: break;
  }
  if (!shortcut) return 0;
  // Letters give the lower-case key value: 'C' becomes GDK_KEY_c, as Ctrl+C is read.
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  if (vk == VK_SPACE) return GDK_KEY_space;
  return 0;
}

guint16 HardwareKeycode(guint keyval) {
  // Each key value is looked up in the keymap once; the result, 0 included, is reused from then
  // on.
  static std::map<guint, guint16> cache;
  const auto it = cache.find(keyval);
  if (it != cache.end()) return it->second;
  guint16 code = 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (GdkDisplay* display = gdk_display_get_default()) {
    // When a key value sits on several keys, the first entry the keymap lists is used.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
      code = static_cast<guint16>(keys[0].keycode);
    // The entries array is freed whether or not the lookup found anything.
    g_free(keys);
  }
  cache[keyval] = code;
  return code;
}

}  // namespace wkegtk
