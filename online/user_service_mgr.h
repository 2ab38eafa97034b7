// CUserServiceMgr: the program's only door to the user-service library (libuserhub.so in the
// program folder, loaded by absolute path). Created on first use; when the library cannot be
// loaded, or its export is missing or returns no object, it shows the system-modal box "can't
// load userhub" ("Tip") and ends the process with exit code -1, so callers never get null.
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
  };

  static CUserServiceMgr* Instance();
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
  const Identity& GetIdentity() const { return identity_; }

  // The library file the bridge loads, by absolute path: the program folder's libuserhub.so.
  static std::string LibraryPath();

 private:
  CUserServiceMgr();
  ~CUserServiceMgr();

  void* library_ = nullptr;
  GetUserHubExportFn export_ = nullptr;
  Identity identity_;
};
