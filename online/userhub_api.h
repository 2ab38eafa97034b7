// The interface of the user-service library (libuserhub.so in the program folder): account
// pages, the online configuration, version information, the signed-in user and the usage-
// statistics transport. The library's one export, GetUserHubExport, returns its root object;
// every object belongs to the library and is asked for again at each use.
//
// Program and library are built together with one compiler and standard library, so the
// interfaces pass standard wide strings.
#pragma once

#include <string>

#include "platform/win32/types.h"

class IUserHubConfig {
 public:
  // The latest published version in the "305" form; empty when unknown.
  virtual std::wstring GetLatestVersion() = 0;
  // Whether the caption bar shows its account area (sign-in button, avatar).
  virtual bool IsAccountEnabled() = 0;
  // The product's web site; may be empty (the product page address is used then).
  virtual std::wstring GetHomePageUrl() = 0;
  virtual void SetProductPage(const std::wstring& url) = 0;
  // Whether the bottom bar loads its advert page.
  virtual bool IsAdvertEnabled() = 0;
  // "1" when usage statistics are on.
  virtual std::wstring GetStatSwitch() = 0;
  // A configuration value by key ("jcurl", "kfurl", "ForceUpdate"); empty when unknown.
  virtual std::wstring GetNamedValue(const std::wstring& key) = 0;
  // Given IUserHubUrlBuilder::GetStartValue: whether the caption bar runs its after-start work.
  virtual bool WantsAfterStart(LONG_PTR startValue) = 0;

 protected:
  ~IUserHubConfig() = default;
};

class IUserHubUrlBuilder {
 public:
  virtual LONG_PTR GetStartValue(int reserved) = 0;
  // The full address of a service page: base + path + the JSON parameters.
  virtual std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path, const std::wstring& baseUrl) = 0;
  virtual std::wstring BuildFeedbackUrl(const std::wstring& json, const std::wstring& path,
                                        const std::wstring& serviceUrl, const std::wstring& accessToken) = 0;
  // Opens the service's page for a source tag ("pc_button", "pc_login", ...) in the browser.
  virtual void OpenWebPage(const std::wstring& productTitle, const std::wstring& sourceTag, int reserved,
                           const std::wstring& appBaseUrl) = 0;
  // A description of the computer handed to web pages unchanged.
  virtual std::wstring GetSystemInfo() = 0;

 protected:
  ~IUserHubUrlBuilder() = default;
};

class IUserHubUpdateInfo {
 public:
  virtual std::wstring GetCurrentVersion() = 0;
  virtual std::wstring GetVersionInfo() = 0;
  virtual std::wstring GetMachineCode() = 0;

 protected:
  ~IUserHubUpdateInfo() = default;
};

class IUserHubUserInfo {
 public:
  virtual std::wstring GetUserId() = 0;  // empty when nobody is signed in
  virtual std::wstring GetDisplayName() = 0;
  virtual std::wstring GetAvatarUrl() = 0;
  virtual bool IsSignedIn() = 0;
  // The account reached its limit of simultaneously signed-in devices.
  virtual bool IsDeviceLimitReached() = 0;
  // Where a login starts: "1" at start-up, "0" right before the login page opens.
  virtual void SetLoginSource(const std::wstring& source) = 0;
  virtual void SetStartupFlag(int flag) = 0;
  virtual void SignOut() = 0;

 protected:
  ~IUserHubUserInfo() = default;
};

class IUserHubReporter {
 public:
  virtual void SetProductCode(const std::wstring& code) = 0;
  virtual void SetAppKey(const std::wstring& key) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SetMode(int mode) = 0;
  // One usage event.
  virtual void Send(const std::wstring& eventCode, const std::wstring& json) = 0;
  virtual std::wstring GetSessionId() = 0;

 protected:
  ~IUserHubReporter() = default;
};

// The identity the program hands to the library once per run.
struct UserHubIdentity {
  std::wstring version;
  std::wstring channel;
  std::wstring product;
  std::wstring appKey;
  std::wstring appServiceUrl;
  int flag = 1;
  std::wstring contactPageUrl;
};

class IUserHubRoot {
 public:
  // Ends the root object (once, when the program's bridge goes away).
  virtual void Release() = 0;
  // The main window, to which the library reports with window messages.
  virtual void SetMainWindow(HWND hwnd) = 0;
  // The global settings file; the library keeps its own configuration ("userhub.ini") in the
  // same folder.
  virtual void SetConfigFile(const std::wstring& path) = 0;
  virtual void SetServiceBaseUrl(const std::wstring& url, int reserved) = 0;
  virtual void SetIdentity(const UserHubIdentity& identity) = 0;
  virtual IUserHubUrlBuilder* GetUrlBuilder() = 0;
  virtual IUserHubConfig* GetConfig() = 0;
  virtual IUserHubUpdateInfo* GetUpdateInfo() = 0;
  virtual IUserHubUserInfo* GetUserInfo() = 0;
  virtual IUserHubReporter* GetReporter() = 0;

 protected:
  ~IUserHubRoot() = default;
};

// The library's export; the same root object on every call.
using GetUserHubExportFn = IUserHubRoot* (*)();
inline constexpr char kUserHubExportName[] = "GetUserHubExport";
inline constexpr char kUserHubLibraryName[] = "libuserhub.so";
