// CUserServiceMgr: the program's only door to the user-service library (libuserhub.so in the
// program folder, loaded by absolute path). Created on first use; when the library cannot be
// loaded, or its export is missing or returns no object, it shows the system-modal box "can't
// load userhub" ("Tip") and ends the process with exit code -1, so callers never get null.
//
// It also builds the addresses of the account pages (login, user centre, about, feedback): the
// page's parameters as a JSON object whose values are written as JSON strings, handed to the
// library's address builder with the page's path and the service's address.
#pragma once

#include <string>

#include "online/userhub_api.h"

class CUserServiceMgr {
 public:
  // The identity the program hands to the library once per run.
  struct Identity {
    std::wstring programId;
    std::wstring settingsPath;
    std::wstring version;
    std::wstring channel;
    std::wstring product;
    std::wstring appKey;
    std::wstring appBaseUrl;
    std::wstring webBaseUrl;
    std::wstring productPageUrl;
    std::wstring productCode;
    std::wstring appKey2;
    std::wstring reserved[3];
    std::wstring contactPageUrl;
    // Kept for the feedback page's address; not handed to the library.
    std::wstring feedbackServiceUrl;
    std::wstring accessToken;
  };

  static CUserServiceMgr* Instance();
  // The bridge when it exists, else null (it is not created): for callers that also run where
  // no library is loaded.
  static CUserServiceMgr* Existing();
  // Destroys the bridge (the tear-down): stops the reporter, releases the root, frees the
  // library. A later Instance() loads it again.
  static void Destroy();
  // Whether Init has run in this process (the flag is never cleared).
  static bool IsInitialised();

  // Sets the initialisation flag and hands the identity to the library. Returns true. Only the
  // first call in the process does anything; a repeated call (the caption bar's) leaves the
  // identity and the library as they are.
  bool Init(const Identity& identity);

  // The library's objects; the sub-objects are asked of the root at every call.
  IUserServiceRoot* GetRoot();
  IUserServiceConfig* GetConfig();
  IUserServiceUrlBuilder* GetUrlBuilder();
  IUserServiceUpdateInfo* GetUpdateInfo();
  IUserServiceUserInfo* GetUserInfo();
  IUserServiceReporter* GetReporter();
  // The identity of Init (kept for the rest of the process, like the flag).
  const Identity& GetIdentity() const;

  // The account pages' addresses; empty when the library has no address builder.
  std::wstring GetLoginPageUrl();
  std::wstring GetUserCenterPageUrl();
  std::wstring GetAboutPageUrl();
  std::wstring GetFeedbackPageUrl();

  // The library file the bridge loads, by absolute path: the program folder's libuserhub.so.
  static std::string LibraryPath();

 private:
  CUserServiceMgr();
  ~CUserServiceMgr();
  // {"u_id":..,"theme":..,"dev":"soui"} for the signed-in user (or none) and the current theme.
  std::wstring PageJson(bool withSession);
  std::wstring BuildPage(const wchar_t* path);

  void* library_ = nullptr;
  GetUserHubExportFn export_ = nullptr;
};

// Paths of the account pages under the application service address.
inline constexpr wchar_t kLoginPagePath[] = L"Index/UserLogin/DoMergeLogin?";
inline constexpr wchar_t kUserCenterPagePath[] = L"Index/UserLogin/UserCenterNew?";
inline constexpr wchar_t kAboutPagePath[] = L"Index/UserLogin/About?";
inline constexpr wchar_t kFeedbackPagePath[] = L"QuestionAdvice/questionAdvice?";
