#include "app/web_addresses.h"

#include <cwctype>

#include "core/path_util.h"
#include "platform/win32/profile.h"
#include "platform/win32/shellapi.h"

namespace {

std::wstring Setting(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
  std::wstring value;
  GetPrivateProfileStringW(L"WEB", key, L"", value, file.c_str());
  return value.empty() ? fallback : value;
}

bool HasWebScheme(const std::wstring& address) {
  std::wstring head = address.substr(0, 8);
  for (auto& c : head) c = static_cast<wchar_t>(std::towlower(c));
  return head.rfind(L"http://", 0) == 0 || head.rfind(L"https://", 0) == 0;
}

}  // namespace

WebAddresses ReadWebAddresses(const std::wstring& file) {
  WebAddresses a;
  a.productPageUrl = Setting(file, L"productPageUrl", L"https://tamblevort.example/pdf-compressor");
  a.helpPageUrl = a.productPageUrl + L"/help.html";
  a.appBaseUrl = Setting(file, L"appBaseUrl", L"https://account.tamblevort.example/");
  a.webBaseUrl = Setting(file, L"webBaseUrl", L"https://web.tamblevort.example/");
  a.contactPageUrl = Setting(file, L"contactPageUrl", L"https://tamblevort.example/contact");
  a.advertBaseUrl = Setting(file, L"advertBaseUrl", L"https://ad.tamblevort.example/");
  a.feedbackServiceUrl = Setting(file, L"feedbackServiceUrl", L"https://feedback.tamblevort.example/");
  a.crashLogUrl = Setting(file, L"crashLogUrl", L"");
  a.appKey = Setting(file, L"appKey", L"");
  a.accessToken = Setting(file, L"accessToken", L"");
  return a;
}

const WebAddresses& GetWebAddresses() {
  static const WebAddresses addresses = ReadWebAddresses(GetConfigIniPathStd());
  return addresses;
}

bool OpenWebAddress(HWND owner, const std::wstring& address) {
  if (!HasWebScheme(address)) return false;
  const HINSTANCE result = ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}
