/*
 * Maps GDK key symbols, hardware key codes and modifier masks to the values that window messages
 * carry. Each function is a stateless mapping, so calls may come in any order. DragKeyState
 * extends MouseKeyState with MK_ALT, and ControlCharForKey takes a virtual-key code like those
 * VirtualKeyFromKeyval returns.
 */
#include "platform/soui/gtk/sgtk_input.h"

#include <gdk/gdkkeysyms.h>

#include "platform/shell/drop_target.h"

namespace SOUI::gtkinput {

// Contiguous key-symbol ranges are mapped by offset before the switch handles single keys. For
// example, F5 gives VK_F1 + 4 and keypad 7 gives VK_NUMPAD0 + 7.
UINT VirtualKeyFromKeyval(guint kv) {
  // Lower- and upper-case letters both give the upper-case code, so 'a' and Shift+'A' each yield
  // 'A'.
  if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return 'A' + (kv - GDK_KEY_a);
  if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return 'A' + (kv - GDK_KEY_A);
  if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return '0' + (kv - GDK_KEY_0);
  if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F24) return VK_F1 + (kv - GDK_KEY_F1);
  if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) return VK_NUMPAD0 + (kv - GDK_KEY_KP_0);
  switch (kv) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab: return VK_TAB;
    case GDK_KEY_Clear:
    case GDK_KEY_KP_Begin: return VK_CLEAR;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    // Meta and AltGr (ISO_Level3_Shift) are reported as Alt, so a handler cannot tell them apart
    // from Alt by this code.
    case GDK_KEY_ISO_Level3_Shift: return VK_MENU;
    case GDK_KEY_Pause: return VK_PAUSE;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Print: return VK_SNAPSHOT;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Super_L: return VK_LWIN;
    case GDK_KEY_Super_R: return VK_RWIN;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Separator: return VK_SEPARATOR;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock: return VK_SCROLL;
    // OEM codes follow the unshifted symbol of a US layout; other layouts' punctuation falls
    // through to 0.
    case GDK_KEY_semicolon: return VK_OEM_1;
    case GDK_KEY_equal: return VK_OEM_PLUS;
    case GDK_KEY_comma: return VK_OEM_COMMA;
    case GDK_KEY_minus: return VK_OEM_MINUS;
    case GDK_KEY_period: return VK_OEM_PERIOD;
    case GDK_KEY_slash: return VK_OEM_2;
    case GDK_KEY_grave: return VK_OEM_3;
    case GDK_KEY_bracketleft: return VK_OEM_4;
    case GDK_KEY_backslash: return VK_OEM_5;
    case GDK_KEY_bracketright: return VK_OEM_6;
    case GDK_KEY_apostrophe: return VK_OEM_7;
    default: return 0;
  }
}

// Only the main-block key symbols are listed. Keypad navigation keys such as KP_Home are left
// unextended even though they share virtual-key codes with the main block.
bool IsExtendedKeyval(guint kv) {
  switch (kv) {
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_End:
    case GDK_KEY_Home:
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_Insert:
    case GDK_KEY_Delete:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_R:
    case GDK_KEY_ISO_Level3_Shift:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_KP_Divide:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Menu: return true;
    default: return false;
  }
}

// With hardware keycode 38, the scan code is 30 and lp starts as 1 | (30 << 16). A keycode below 8
// has no scan code and yields 0 there.
LPARAM KeyLParam(guint16 hardwareKeycode, bool extended, bool altDown, bool wasDown, bool up) {
  // X key codes are the kernel's key codes plus 8, which for the main block are the PC scan
  // codes.
  const LPARAM scan = hardwareKeycode >= 8 ? (hardwareKeycode - 8) & 0xFF : 0;
  // The low word is the repeat count, which is always 1 here because each GDK event is posted on
  // its own.
  LPARAM lp = 1 | (scan << 16);
  if (extended) lp |= KF_EXTENDED_BIT;
  if (altDown) lp |= KF_ALTDOWN_BIT;
  if (wasDown) lp |= KF_REPEAT_BIT;
  if (up) lp |= KF_UP_BIT;
  return lp;
}

// Only buttons 1 to 3, Shift and Ctrl are translated; other modifiers and buttons are dropped.
WPARAM MouseKeyState(guint state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

// GDK reports Alt in GDK_MOD1_MASK.
DWORD DragKeyState(guint state) {
  DWORD keys = static_cast<DWORD>(MouseKeyState(state));
  if (state & GDK_MOD1_MASK) keys |= MK_ALT;
  return keys;
}

wchar_t ControlCharForKey(UINT vk, bool ctrlDown) {
  switch (vk) {
    case VK_BACK: return ctrlDown ? 0x7F : 0x08;
    // Ctrl+Tab yields no character, so the key produces only its key messages.
    case VK_TAB: return ctrlDown ? 0 : 0x09;
    case VK_RETURN: return ctrlDown ? 0x0A : 0x0D;
    case VK_ESCAPE: return 0x1B;
    default: break;
  }
  // Ctrl with a letter gives its alphabet position: Ctrl+A is 1 and Ctrl+Z is 26.
  if (ctrlDown && vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(vk - 'A' + 1);
  return 0;
}

// Matching ignores case, so "Hand" and "HAND" both give "pointer".
const char* CursorCssName(const SStringW& name) {
  static const struct {
    const wchar_t* toolkit;
    const char* css;
  } kMap[] = {
      {L"arrow", "default"},       {L"hand", "pointer"},         {L"ibeam", "text"},
      {L"wait", "wait"},           {L"appstarting", "progress"}, {L"cross", "crosshair"},
      {L"help", "help"},           {L"no", "not-allowed"},       {L"size", "move"},
      {L"sizeall", "move"},        {L"sizewe", "ew-resize"},     {L"sizens", "ns-resize"},
      {L"sizenwse", "nwse-resize"}, {L"sizenesw", "nesw-resize"}, {L"uparrow", "default"},
  };
  // A linear scan suffices for fifteen entries, and the first match wins.
  for (const auto& m : kMap)
    if (name.CompareNoCase(m.toolkit) == 0) return m.css;
  // An unknown or empty name falls back to the default arrow rather than null, so callers always
  // get a usable CSS name.
  return "default";
}

}  // namespace SOUI::gtkinput
