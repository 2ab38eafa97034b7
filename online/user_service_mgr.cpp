/*
 * Loads the user-service library by absolute path, keeps a single lazily created bridge object,
 * and forwards every lookup to the library's root object. Instance creates the bridge, and its
 * constructor ends the process when the library or its root cannot be had. Existing only reads the
 * pointer, and Destroy stops the reporter, releases the root and unloads the library. The
 * initialisation flag and identity live in file-level variables, not in the object, so they
 * outlive Destroy, and a bridge created again is not handed the identity a second time. Page
 * addresses come from a small JSON object passed to the library's address builder.
 */
#include "online/user_service_mgr.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/json_cpp.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/message_box.h"
#include "ui/theme_style.h"

namespace {

CUserServiceMgr* g_instance = nullptr;
bool g_initialised = false;
// Outside the object, so GetIdentity returns the same values after Destroy and re-creation.
CUserServiceMgr::Identity g_identity;

}  // namespace

std::string CUserServiceMgr::LibraryPath() {
  std::wstring dir;
  // An empty result makes the constructor skip dlopen and go straight to the failure box.
  if (!GetExeDir(dir)) return {};
  // The directory text is joined without adding a separator: a directory of /opt/app/ gives
  // /opt/app/libuserhub.so.
  return WideToUtf8(dir) + kUserHubLibraryName;
}

CUserServiceMgr* CUserServiceMgr::Instance() {
  if (!g_instance) g_instance = new CUserServiceMgr();
  return g_instance;
}

CUserServiceMgr* CUserServiceMgr::Existing() { return g_instance; }

// Deleting null does nothing, so a second Destroy has no effect.
void CUserServiceMgr::Destroy() {
  delete g_instance;
  g_instance = nullptr;
}

bool CUserServiceMgr::IsInitialised() { return g_initialised; }

CUserServiceMgr::CUserServiceMgr() {
  const std::string path = LibraryPath();
  // RTLD_NOW resolves all symbols at load, so a missing one fails here rather than at a later
  // call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
  if (!path.empty()) library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_) export_ = reinterpret_cast<GetUserHubExportFn>(dlsym(library_, kUserHubExportName));
  // A library without its export, or one whose export gives no object, is as good as missing.
  if (!export_ || !export_()) {
    // _Exit ends the process at once, without atexit handlers or static destructors, so the
    // constructor never returns a bridge without a root.
    MessageBoxW(nullptr, L"can't load userhub", L"Tip", MB_OK | MB_SYSTEMMODAL);
    std::_Exit(-1);
  }
}

CUserServiceMgr::~CUserServiceMgr() {
  // The reporter is stopped before Release, while the root it comes from still exists.
  if (IUserServiceRoot* root = GetRoot()) {
    if (IUserServiceReporter* reporter = root->GetReporter()) reporter->Stop();
    root->Release();
  }
  if (library_) dlclose(library_);
}

bool CUserServiceMgr::Init(const Identity& identity) {
  // The flag is set before any library call, so a repeated call returns true without touching the
  // library.
  if (g_initialised) return true;
  g_initialised = true;
  g_identity = identity;
  if (IUserServiceRoot* root = GetRoot()) {
    root->SetConfigFile(identity.settingsPath);
    if (IUserServiceConfig* config = root->GetConfig()) config->SetProductPage(identity.productPageUrl);
    root->SetIdentity(identity.version, identity.channel, identity.product, identity.appKey, identity.appBaseUrl, 1,
                      identity.contactPageUrl);
  }
  return true;
}

// Calls the export on each use instead of caching the root.
IUserServiceRoot* CUserServiceMgr::GetRoot() { return export_ ? export_() : nullptr; }

IUserServiceConfig* CUserServiceMgr::GetConfig() {
  IUserServiceRoot* root = GetRoot();
  return root ? root->GetConfig() : nullptr;
}
IUserServiceUrlBuilder* CUserServiceMgr::GetUrlBuilder() {
  IUserServiceRoot* root = GetRoot();
  return root ? root->GetUrlBuilder() : nullptr;
}
IUserServiceUpdateInfo* CUserServiceMgr::GetUpdateInfo() {
  IUserServiceRoot* root = GetRoot();
  return root ? root->GetUpdateInfo() : nullptr;
}
IUserServiceUserInfo* CUserServiceMgr::GetUserInfo() {
  IUserServiceRoot* root = GetRoot();
  return root ? root->GetUserInfo() : nullptr;
}
IUserServiceReporter* CUserServiceMgr::GetReporter() {
  IUserServiceRoot* root = GetRoot();
  return root ? root->GetReporter() : nullptr;
}

const CUserServiceMgr::Identity& CUserServiceMgr::GetIdentity() const { return g_identity; }

// Both branches write u_id, theme and dev; only withSession adds session_id, which only the
// feedback page uses.
std::wstring CUserServiceMgr::PageJson(bool withSession) {
  IUserServiceUserInfo* user = GetUserInfo();
  const std::wstring userId = user ? user->GetUserId() : std::wstring();
  const std::wstring theme = CurrentThemeName.c_str();
  if (!withSession) return JsonStringMembers({{L"u_id", userId}, {L"theme", theme}, {L"dev", L"soui"}});
  IUserServiceReporter* reporter = GetReporter();
  std::wstring session = reporter ? reporter->GetSessionId() : std::wstring();
  // An empty session id is sent as the literal "isNothing", so session_id is always present.
  if (session.empty()) session = L"isNothing";
  return JsonStringMembers({{L"u_id", userId}, {L"theme", theme}, {L"dev", L"soui"}, {L"session_id", session}});
}

std::wstring CUserServiceMgr::BuildPage(const wchar_t* path) {
  IUserServiceUrlBuilder* urls = GetUrlBuilder();
  // With no address builder the result is empty rather than a partial address.
  return urls ? urls->BuildPageUrl(PageJson(false), path, g_identity.appBaseUrl) : std::wstring();
}

std::wstring CUserServiceMgr::GetLoginPageUrl() { return BuildPage(kLoginPagePath); }
std::wstring CUserServiceMgr::GetUserCenterPageUrl() { return BuildPage(kUserCenterPagePath); }
std::wstring CUserServiceMgr::GetAboutPageUrl() { return BuildPage(kAboutPagePath); }

std::wstring CUserServiceMgr::GetFeedbackPageUrl() {
  IUserServiceUrlBuilder* urls = GetUrlBuilder();
  if (!urls) return {};
  // Unlike the other pages, this uses the feedback service address and the access token from the
  // identity instead of appBaseUrl.
  return urls->BuildFeedbackUrl(PageJson(true), kFeedbackPagePath, g_identity.feedbackServiceUrl,
                                g_identity.accessToken);
}
