// Synthetic input and snapshots for toolkit tests: messages sent to a host window as the host
// backend would deliver them, and the folder (in the build tree) where PNG snapshots go.
#pragma once

#include <filesystem>
#include <string>

#include "platform/soui/smsgloop.h"
#include "platform/soui/swindow.h"
#include "platform/win32/message.h"
#include "tests/support/host_input.h"

namespace soui_test {

using qxtest::At;
using qxtest::CenterOf;

inline void MoveTo(HWND hwnd, POINT pt, WPARAM keys = 0) { SendMessageW(hwnd, WM_MOUSEMOVE, keys, At(pt)); }

inline void Click(HWND hwnd, POINT pt, WPARAM keys = 0) {
  MoveTo(hwnd, pt, keys);
  SendMessageW(hwnd, WM_LBUTTONDOWN, keys | MK_LBUTTON, At(pt));
  SendMessageW(hwnd, WM_LBUTTONUP, keys, At(pt));
}

// The wheel: delta in multiples of 120 (negative scrolls down); the point is on the screen.
inline void Wheel(HWND hwnd, POINT screen, int delta) {
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), At(screen));
}

inline void Key(HWND hwnd, UINT vk) {
  SendMessageW(hwnd, WM_KEYDOWN, vk, 0);
  SendMessageW(hwnd, WM_KEYUP, vk, 0);
}

// Typed text: one WM_CHAR per character, as the backend sends for key presses.
inline void Type(HWND hwnd, const std::wstring& text) {
  for (wchar_t ch : text) SendMessageW(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 0);
}

// Handles what is queued; with a loop, its message filters see each message first, as they do
// while the loop runs.
inline void Pump(SOUI::SMessageLoop* loop = nullptr) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (loop && loop->PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline std::string SnapshotPath(const char* name) {
  std::filesystem::create_directories(SOUI_SNAPSHOT_DIR);
  return std::string(SOUI_SNAPSHOT_DIR) + "/" + name;
}

}  // namespace soui_test
