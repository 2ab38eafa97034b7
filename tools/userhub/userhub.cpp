// The user-service library's objects: one root with its sub-objects, answering from the
// configuration file. Nothing leaves the computer; OpenPage opens a configured page in the
// browser.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <thread>

#include "online/userhub_api.h"
#include "tools/userhub/userhub_config.h"

extern char** environ;

namespace userhub {
namespace {

std::wstring UrlEncode(const std::wstring& text) {
  static const char* hex = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : ToUtf8(text)) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      out.push_back(L'%');
      out.push_back(static_cast<wchar_t>(hex[c >> 4]));
      out.push_back(static_cast<wchar_t>(hex[c & 15]));
    }
  }
  return out;
}

bool IsWebAddress(const std::wstring& url) { return url.rfind(L"https://", 0) == 0 || url.rfind(L"http://", 0) == 0; }

// The browser through the desktop's opener, without a shell; the child is not waited for
// beyond its start (xdg-open itself returns at once).
void OpenInBrowser(const std::wstring& url) {
  const std::string u = ToUtf8(url);
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(u.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/usr/bin/xdg-open", nullptr, nullptr, argv, environ) == 0)
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

class Root final : public IUserServiceRoot,
                   public IUserServiceConfig,
                   public IUserServiceUrlBuilder,
                   public IUserServiceUpdateInfo,
                   public IUserServiceUserInfo,
                   public IUserServiceReporter {
 public:
  // ---- Root
  void Release() override {
    std::lock_guard<std::mutex> lock(mu_);
    reporting_ = false;
    mainWnd_ = nullptr;
  }
  void AttachWindow(HWND hwnd) override { mainWnd_ = hwnd; }
  void SetConfigFile(const std::wstring& path) override {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string p = ToUtf8(path);
    const size_t slash = p.rfind('/');
    config_.Load((slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "userhub.ini");
  }
  void SetWebService(const std::wstring& url, int) override { webServiceUrl_ = url; }
  void SetIdentity(const std::wstring& version, const std::wstring&, const std::wstring&, const std::wstring& appKey,
                   const std::wstring&, int, const std::wstring&) override {
    version_ = version;
    appKey_ = appKey;
  }
  IUserServiceUrlBuilder* GetUrlBuilder() override { return this; }
  IUserServiceConfig* GetConfig() override { return this; }
  IUserServiceUpdateInfo* GetUpdateInfo() override { return this; }
  IUserServiceUserInfo* GetUserInfo() override { return this; }
  IUserServiceReporter* GetReporter() override { return this; }

  // ---- Configuration
  std::wstring GetLatestVersion() override { return Get(L"latest_version"); }
  bool IsAccountEnabled() override { return Flag(L"account_enabled"); }
  std::wstring GetHomePageUrl() override {
    const std::wstring url = Get(L"home_page_url");
    return url.empty() ? productPage_ : url;
  }
  void SetProductPage(const std::wstring& url) override { productPage_ = url; }
  bool IsAdvertEnabled() override { return Flag(L"advert_enabled"); }
  std::wstring GetStatisticsSwitch() override { return Get(L"stat_switch"); }
  std::wstring GetValue(const std::wstring& name) override { return Get(name); }
  bool CheckStart(LONG_PTR) override { return Flag(L"after_start"); }

  // ---- Addresses
  LONG_PTR GetContext(int) override { return 1; }
  std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path, const std::wstring& baseUrl) override {
    std::wstring base = baseUrl;
    if (!base.empty() && base.back() != L'/') base.push_back(L'/');
    return base + path + L"params=" + UrlEncode(json);
  }
  std::wstring BuildFeedbackUrl(const std::wstring& json, const std::wstring& path, const std::wstring& serviceUrl,
                                const std::wstring& accessToken) override {
    return BuildPageUrl(json, path, serviceUrl) + L"&token=" + UrlEncode(accessToken);
  }
  void OpenPage(const std::wstring& productTitle, const std::wstring& sourceTag, int, const std::wstring&) override {
    const std::wstring page = Get(L"page_url");
    if (!IsWebAddress(page)) return;
    OpenInBrowser(page + (page.find(L'?') == std::wstring::npos ? L"?" : L"&") + L"source=" + UrlEncode(sourceTag) +
                  L"&product=" + UrlEncode(productTitle));
  }
  std::wstring GetSystemInfo() override {
    utsname u{};
    if (uname(&u) != 0) return L"Linux";
    return FromUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
  }

  // ---- Versions
  std::wstring GetCurrentVersion() override { return version_; }
  std::wstring GetVersionInfo() override { return Get(L"version_info"); }
  std::wstring GetMachineCode() override { return Get(L"machine_code"); }

  // ---- User
  std::wstring GetUserId() override { return signedOut_ ? std::wstring() : Get(L"user_id"); }
  std::wstring GetDisplayName() override { return signedOut_ ? std::wstring() : Get(L"display_name"); }
  std::wstring GetAvatarUrl() override { return signedOut_ ? std::wstring() : Get(L"avatar_url"); }
  bool IsSignedIn() override { return !GetUserId().empty(); }
  bool IsDeviceLimitReached() override { return !signedOut_ && Flag(L"device_limit"); }
  void SetLoginFlag(const std::wstring& flag) override { loginFlag_ = flag; }
  void SetAutoSync(int on) override { autoSync_ = on; }
  void SignOut() override { signedOut_ = true; }

  // ---- Statistics: kept in the process, never sent
  void SetProductCode(const std::wstring& code) override { productCode_ = code; }
  void SetAppKey(const std::wstring& key) override { appKey_ = key; }
  void Start() override { reporting_ = true; }
  void Stop() override { reporting_ = false; }
  void SetMode(int mode) override { mode_ = mode; }
  void Send(const std::wstring&, const std::wstring&) override {}
  std::wstring GetSessionId() override { return reporting_ ? Get(L"session_id") : std::wstring(); }

 private:
  std::wstring Get(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(mu_);
    return config_.Get(key);
  }
  bool Flag(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(mu_);
    return config_.Flag(key);
  }

  std::mutex mu_;
  Config config_;
  HWND mainWnd_ = nullptr;
  std::wstring version_, webServiceUrl_, productPage_, loginFlag_, productCode_, appKey_;
  int autoSync_ = 0, mode_ = 0;
  bool signedOut_ = false;
  bool reporting_ = false;
};

}  // namespace
}  // namespace userhub

extern "C" __attribute__((visibility("default"))) IUserServiceRoot* GetUserHubExport() {
  static userhub::Root root;
  return &root;
}
