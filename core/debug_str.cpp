/*
 * Writes one timestamped line to the debug output unless disabled, and returns that line to the
 * caller.
 */
#include "core/debug_str.h"

#include "core/text_util.h"
#include "platform/win32/debug_output.h"

std::wstring CDebugStr::Write(int type, const std::wstring& text) {
  if (!enabled_) return std::wstring();
  const std::wstring line = FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + L" " +
                            FormatWString(L"Type:%d,%s", type, text.c_str());
  OutputDebugStringW(line.c_str());
  return line;
}
