// The interface of the user-service library (libuserhub.so in the program folder): account
// pages, the online configuration, version information, the signed-in user and the usage-
// statistics transport. The library's one export, GetUserHubExport, returns its root object;
// every object belongs to the library and is asked for again at each use. Operations are
// listed in the order of the library's interface.
//
// Program and library are built together with one compiler and standard library, so the
// interfaces pass standard wide strings.
#pragma once

#include <string>

#include "platform/win32/types.h"

class IUserServiceUrlBuilder {
 public:
  // An opaque value the program only hands on to IUserServiceConfig::CheckStart.
  virtual LONG_PTR GetContext(int reserved) = 0;
  // The full address of a service page from its JSON parameters, its path and a base address.
  virtual std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path, const std::wstring& baseUrl) = 0;
  // Opens the service's page for a source tag ("pc_button", "pc_menu", "pc_login") in the
  // user's browser.
  virtual void OpenPage(const std::wstring& productTitle, const std::wstring& sourceTag, int reserved,
                        const std::wstring& appServiceUrl) = 0;
  virtual std::wstring BuildFeedbackUrl(const std::wstring& json, const std::wstring& path,
                                        const std::wstring& feedbackServiceUrl, const std::wstring& accessToken) = 0;
  // A description of the computer handed to web pages unchanged.
  virtual std::wstring GetSystemInfo() = 0;

 protected:
  ~IUserServiceUrlBuilder() = default;
};

class IUserServiceConfig {
 public:
  // The latest published version ("305"); empty when unknown.
  virtual std::wstring GetLatestVersion() = 0;
  // Whether the caption bar shows its account area (sign-in button, avatar).
  virtual bool IsAccountEnabled() = 0;
  // The product's web site; may be empty (the product page address is used then).
  virtual std::wstring GetHomePageUrl() = 0;
  virtual void SetProductPage(const std::wstring& url) = 0;
  // Whether the bottom bar requests its advert page.
  virtual bool IsAdvertEnabled() = 0;
  // "1" when usage statistics are on.
  virtual std::wstring GetStatisticsSwitch() = 0;
  // A configuration value by name ("ForceUpdate", "jcurl", "kfurl"); empty when unknown.
  virtual std::wstring GetValue(const std::wstring& name) = 0;
  // Given IUserServiceUrlBuilder::GetContext, asked once at start-up: whether the after-start
  // sequence (with the update check) is due.
  virtual bool CheckStart(LONG_PTR context) = 0;

 protected:
  ~IUserServiceConfig() = default;
};

class IUserServiceUpdateInfo {
 public:
  // The running version as the library knows it.
  virtual std::wstring GetCurrentVersion() = 0;
  // Handed to the updater and sent with crash reports.
  virtual std::wstring GetVersionInfo() = 0;
  virtual std::wstring GetMachineCode() = 0;

 protected:
  ~IUserServiceUpdateInfo() = default;
};

class IUserServiceUserInfo {
 public:
  virtual std::wstring GetUserId() = 0;  // empty when nobody is signed in
  // "1" once at start-up, "0" right before the login page opens.
  virtual void SetLoginFlag(const std::wstring& flag) = 0;
  virtual bool IsSignedIn() = 0;
  virtual void SetAutoSync(int on) = 0;
  virtual void SignOut() = 0;
  // The name and avatar the caption bar shows while signed in.
  virtual std::wstring GetDisplayName() = 0;
  virtual std::wstring GetAvatarUrl() = 0;
  // The account reached its limit of simultaneously signed-in devices.
  virtual bool IsDeviceLimitReached() = 0;

 protected:
  ~IUserServiceUserInfo() = default;
};

class IUserServiceReporter {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // One usage event: its code ("1", "3") and its JSON text. Returns at once.
  virtual void Send(const std::wstring& eventCode, const std::wstring& json) = 0;
  // Empty when there is no session.
  virtual std::wstring GetSessionId() = 0;
  virtual void SetAppKey(const std::wstring& key) = 0;
  virtual void SetProductCode(const std::wstring& code) = 0;
  virtual void SetMode(int mode) = 0;

 protected:
  ~IUserServiceReporter() = default;
};

class IUserServiceRoot {
 public:
  // Ends the root object (once, when the program's bridge goes away).
  virtual void Release() = 0;
  // The main window, to which the library reports with window messages.
  virtual void AttachWindow(HWND hwnd) = 0;
  // The global settings file; the library keeps its own configuration ("userhub.ini") in the
  // same folder.
  virtual void SetConfigFile(const std::wstring& path) = 0;
  virtual IUserServiceUrlBuilder* GetUrlBuilder() = 0;
  virtual IUserServiceConfig* GetConfig() = 0;
  virtual IUserServiceUpdateInfo* GetUpdateInfo() = 0;
  virtual IUserServiceUserInfo* GetUserInfo() = 0;
  virtual IUserServiceReporter* GetReporter() = 0;
  virtual void SetWebService(const std::wstring& url, int reserved) = 0;
  virtual void SetIdentity(const std::wstring& version, const std::wstring& channel, const std::wstring& product,
                           const std::wstring& appKey, const std::wstring& appServiceUrl, int flag,
                           const std::wstring& contactPageUrl) = 0;

 protected:
  ~IUserServiceRoot() = default;
};

// The library's export; the same root object on every call.
using GetUserHubExportFn = IUserServiceRoot* (*)();
inline constexpr char kUserHubExportName[] = "GetUserHubExport";
inline constexpr char kUserHubLibraryName[] = "libuserhub.so";
