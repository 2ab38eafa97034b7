#include "core/web_open.h"

#include <cwctype>

#include "platform/win32/shellapi.h"

bool HasWebScheme(const std::wstring& address) {
  std::wstring head = address.substr(0, 8);
  for (auto& c : head) c = static_cast<wchar_t>(std::towlower(c));
  return head.rfind(L"http://", 0) == 0 || head.rfind(L"https://", 0) == 0;
}

bool OpenWebAddress(HWND owner, const std::wstring& address) {
  if (!HasWebScheme(address)) return false;
  const HINSTANCE result = ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success by a value above 32.
  return reinterpret_cast<INT_PTR>(result) > 32;
}
