#include "online/user_service_mgr.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/message_box.h"

namespace {

CUserServiceMgr* g_instance = nullptr;
bool g_initialised = false;

}  // namespace

std::string CUserServiceMgr::LibraryPath() {
  std::wstring dir;
  if (!GetExeDir(dir)) return {};
  return WideToUtf8(dir) + kUserHubLibraryName;
}

CUserServiceMgr* CUserServiceMgr::Instance() {
  if (!g_instance) g_instance = new CUserServiceMgr();
  return g_instance;
}

void CUserServiceMgr::Destroy() {
  delete g_instance;
  g_instance = nullptr;
}

bool CUserServiceMgr::IsInitialised() { return g_initialised; }

CUserServiceMgr::CUserServiceMgr() {
  const std::string path = LibraryPath();
  if (!path.empty()) library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    MessageBoxW(nullptr, L"can't load userhub", L"Tip", MB_OK | MB_SYSTEMMODAL);
    std::_Exit(-1);
  }
  export_ = reinterpret_cast<GetUserHubExportFn>(dlsym(library_, kUserHubExportName));
}

CUserServiceMgr::~CUserServiceMgr() {
  if (IUserHubRoot* root = GetRoot()) {
    if (IUserHubReporter* reporter = root->GetReporter()) reporter->Stop();
    root->Release();
  }
  root_ = nullptr;
  if (library_) dlclose(library_);
}

bool CUserServiceMgr::Init(const Identity& identity) {
  g_initialised = true;
  identity_ = identity;
  if (IUserHubRoot* root = GetRoot()) {
    root->SetConfigFile(identity.settingsPath);
    if (IUserHubConfig* config = root->GetConfig()) config->SetProductPage(identity.productPageUrl);
    UserHubIdentity id;
    id.version = identity.version;
    id.channel = identity.channel;
    id.product = identity.product;
    id.appKey = identity.appKey;
    id.appServiceUrl = identity.appBaseUrl;
    id.flag = 1;
    id.contactPageUrl = identity.contactPageUrl;
    root->SetIdentity(id);
  }
  return true;
}

IUserHubRoot* CUserServiceMgr::GetRoot() {
  if (!root_ && export_) root_ = export_();
  return root_;
}

IUserHubConfig* CUserServiceMgr::GetConfig() { return GetRoot() ? root_->GetConfig() : nullptr; }
IUserHubUrlBuilder* CUserServiceMgr::GetUrlBuilder() { return GetRoot() ? root_->GetUrlBuilder() : nullptr; }
IUserHubUpdateInfo* CUserServiceMgr::GetUpdateInfo() { return GetRoot() ? root_->GetUpdateInfo() : nullptr; }
IUserHubUserInfo* CUserServiceMgr::GetUserInfo() { return GetRoot() ? root_->GetUserInfo() : nullptr; }
IUserHubReporter* CUserServiceMgr::GetReporter() { return GetRoot() ? root_->GetReporter() : nullptr; }
