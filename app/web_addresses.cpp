/*
 * Fills a WebAddresses record from the "WEB" section of a settings file, using each key's built-in
 * default when the key is missing or empty. GetWebAddresses reads the global settings file once
 * and keeps the result.
 */
#include "app/web_addresses.h"

#include "core/path_util.h"
#include "platform/win32/profile.h"

namespace {

// An empty value counts as absent, so a key set to nothing also gets the fallback.
std::wstring Setting(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
  std::wstring value;
  GetPrivateProfileStringW(L"WEB", key, L"", value, file.c_str());
  return value.empty() ? fallback : value;
}

}  // namespace

WebAddresses ReadWebAddresses(const std::wstring& file) {
  WebAddresses a;
  a.productPageUrl = Setting(file, L"productPageUrl", L"https://tamblevort.example/pdf-compressor");
  // Derived from the resolved product page, with no key of its own: a product page P gives P +
  // "/help.html".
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
  // Read once, on the first call; later edits to the file are not seen.
  static const WebAddresses addresses = ReadWebAddresses(GetConfigIniPathStd());
  return addresses;
}
