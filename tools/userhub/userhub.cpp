// The user-service library's objects: one root with its sub-objects, answering from the
// configuration file. OpenPage opens a configured page in the browser; the statistics reporter,
// once started, posts usage events to the configured address ("stat_url"); nothing else leaves
// the computer.
//
// When QXPDF_USERHUB_CALL_LOG names a file, every operation the program calls is appended to
// it as one line: its name and the arguments that are no secret (never the application key,
// and no JSON text, which may hold the user id).
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "online/userhub_api.h"
#include "tools/userhub/stat_reporter.h"
#include "tools/userhub/userhub_config.h"

// posix_spawn is handed this so that xdg-open inherits the program's own environment.
extern char** environ;

namespace userhub {
namespace {

// Percent-encodes the UTF-8 bytes of the text. Letters, digits and - _ . ~ stay as they are, and
// every other byte becomes %XX in upper-case hex. For example, a space gives %20 and é (bytes C3
// A9) gives %C3%A9.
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
  // The address is one argv entry with no shell in between, so spaces or ';' in it are not
  // interpreted.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(u.c_str()), nullptr};
  pid_t pid = 0;
  // The detached thread reaps the child with waitpid so it does not stay a zombie. A failed spawn
  // opens nothing and reports nothing.
  if (posix_spawn(&pid, "/usr/bin/xdg-open", nullptr, nullptr, argv, environ) == 0)
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

// One object implements all six interfaces, and each Get... accessor returns this same object.
// Configured values come from config_ under mu_, while the version, page, product code and window
// are stored straight from the program's calls.
class Root final : public IUserServiceRoot,
                   public IUserServiceConfig,
                   public IUserServiceUrlBuilder,
                   public IUserServiceUpdateInfo,
                   public IUserServiceUserInfo,
                   public IUserServiceReporter {
 public:
  ~Root() { reporter_.Stop(); }

  // ---- Root
  void Release() override {
    Log(L"Release");
    // Release stops statistics and forgets the window but keeps the configuration, because the
    // object lives on as a static.
    reporter_.Stop();
    std::lock_guard<std::mutex> lock(mu_);
    mainWnd_ = nullptr;
  }
  void AttachWindow(HWND hwnd) override {
    Log(hwnd ? L"AttachWindow window" : L"AttachWindow none");
    mainWnd_ = hwnd;
  }
  void SetConfigFile(const std::wstring& path) override {
    Log(L"SetConfigFile " + path);
    std::lock_guard<std::mutex> lock(mu_);
    const std::string p = ToUtf8(path);
    const size_t slash = p.rfind('/');
    // Only the folder of the given path is used, so "/a/b/settings.xml" loads "/a/b/userhub.ini".
    // A path without '/' loads "userhub.ini" from the working directory.
    config_.Load((slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "userhub.ini");
  }
  IUserServiceUrlBuilder* GetUrlBuilder() override { return this; }
  IUserServiceConfig* GetConfig() override { return this; }
  IUserServiceUpdateInfo* GetUpdateInfo() override { return this; }
  IUserServiceUserInfo* GetUserInfo() override { return this; }
  IUserServiceReporter* GetReporter() override { return this; }
  void SetWebService(const std::wstring& url, int reserved) override {
    Log(L"SetWebService " + url + L" " + std::to_wstring(reserved));
    webServiceUrl_ = url;
  }
  void SetIdentity(const std::wstring& version, const std::wstring& channel, const std::wstring& product,
                   const std::wstring& appKey, const std::wstring& appServiceUrl, int flag,
                   const std::wstring& contactPageUrl) override {
    Log(L"SetIdentity " + version + L" " + channel + L" " + product + L" " + appServiceUrl + L" " +
        std::to_wstring(flag) + L" " + contactPageUrl);
    // Only the version is kept; GetCurrentVersion falls back to it when the configuration has no
    // current_version.
    version_ = version;
  }

  // ---- Configuration
  std::wstring GetLatestVersion() override { return Get(L"latest_version"); }
  bool IsAccountEnabled() override { return Flag(L"account_enabled"); }
  std::wstring GetHomePageUrl() override {
    const std::wstring url = Get(L"home_page_url");
    // An empty or missing home_page_url falls back to the page given to SetProductPage.
    return url.empty() ? productPage_ : url;
  }
  void SetProductPage(const std::wstring& url) override {
    Log(L"SetProductPage " + url);
    productPage_ = url;
  }
  bool IsAdvertEnabled() override { return Flag(L"advert_enabled"); }
  std::wstring GetStatisticsSwitch() override {
    Log(L"GetStatisticsSwitch");
    return Get(L"stat_switch");
  }
  std::wstring GetValue(const std::wstring& name) override { return Get(name); }
  bool CheckStart(LONG_PTR context) override {
    Log(L"CheckStart " + std::to_wstring(context));
    return Flag(L"after_start");
  }

  // ---- Addresses
  LONG_PTR GetContext(int reserved) override {
    Log(L"GetContext " + std::to_wstring(reserved));
    return 1;
  }
  // base + path + "params=" and the JSON, percent-encoded.
  std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path, const std::wstring& baseUrl) override {
    Log(L"BuildPageUrl " + path + L" " + baseUrl);
    return PageUrl(json, path, baseUrl);
  }
  void OpenPage(const std::wstring& productTitle, const std::wstring& sourceTag, int, const std::wstring&) override {
    Log(L"OpenPage " + sourceTag);
    const std::wstring page = Get(L"page_url");
    // An empty page_url or one with another scheme opens nothing.
    if (!IsWebAddress(page)) return;
    // A page_url without '?' gets "?source=", and one that already has a query gets "&source=".
    // Both the tag and the title are percent-encoded.
    OpenInBrowser(page + (page.find(L'?') == std::wstring::npos ? L"?" : L"&") + L"source=" + UrlEncode(sourceTag) +
                  L"&product=" + UrlEncode(productTitle));
  }
  std::wstring BuildFeedbackUrl(const std::wstring& json, const std::wstring& path, const std::wstring& serviceUrl,
                                const std::wstring& accessToken) override {
    Log(L"BuildFeedbackUrl " + path + L" " + serviceUrl);
    // The token follows the params value as another query field, encoded the same way.
    return PageUrl(json, path, serviceUrl) + L"&token=" + UrlEncode(accessToken);
  }
  std::wstring GetSystemInfo() override {
    utsname u{};
    // A failed uname gives the bare "Linux"; otherwise sysname, release and machine are joined by
    // spaces and read as UTF-8.
    if (uname(&u) != 0) return L"Linux";
    return FromUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
  }

  // ---- Versions: "current_version" in the configuration stands in for the identity's
  std::wstring GetCurrentVersion() override {
    const std::wstring configured = Get(L"current_version");
    return configured.empty() ? version_ : configured;
  }
  std::wstring GetVersionInfo() override { return Get(L"version_info"); }
  std::wstring GetMachineCode() override { return Get(L"machine_code"); }

  // ---- User
  std::wstring GetUserId() override { return signedOut_ ? std::wstring() : Get(L"user_id"); }
  void SetLoginFlag(const std::wstring& flag) override { Log(L"SetLoginFlag " + flag); }
  bool IsSignedIn() override { return !GetUserId().empty(); }
  void SetAutoSync(int on) override { Log(L"SetAutoSync " + std::to_wstring(on)); }
  void SignOut() override {
    Log(L"SignOut");
    signedOut_ = true;
  }
  std::wstring GetDisplayName() override { return signedOut_ ? std::wstring() : Get(L"display_name"); }
  std::wstring GetAvatarUrl() override { return signedOut_ ? std::wstring() : Get(L"avatar_url"); }
  bool IsDeviceLimitReached() override { return !signedOut_ && Flag(L"device_limit"); }

  // ---- Statistics: posted to "stat_url" once started
  void Start() override {
    Log(L"Start");
    // The URL and the product code are copied here, so SetProductCode must come before Start to
    // reach the posts. An empty or non-secure stat_url leaves the reporter stopped.
    reporter_.Start(ToUtf8(Get(L"stat_url")), ToUtf8(productCode_));
  }
  void Stop() override {
    Log(L"Stop");
    reporter_.Stop();
  }
  void Send(const std::wstring& code, const std::wstring& json) override {
    Log(L"Send " + code);
    // The reporter drops the event when it is not started or when its queue is full.
    reporter_.Send(ToUtf8(code), ToUtf8(json));
  }
  std::wstring GetSessionId() override { return reporter_.Running() ? Get(L"session_id") : std::wstring(); }
  void SetAppKey(const std::wstring&) override { Log(L"SetAppKey"); }
  void SetProductCode(const std::wstring& code) override {
    Log(L"SetProductCode " + code);
    productCode_ = code;
  }
  void SetMode(int mode) override { Log(L"SetMode " + std::to_wstring(mode)); }

 private:
  // Reads hold mu_, the lock SetConfigFile holds while reloading, so no read sees a half-loaded
  // map.
  std::wstring Get(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(mu_);
    return config_.Get(key);
  }
  bool Flag(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(mu_);
    return config_.Flag(key);
  }
  static std::wstring PageUrl(const std::wstring& json, const std::wstring& path, const std::wstring& baseUrl) {
    std::wstring base = baseUrl;
    // A '/' goes between base and path unless base is empty or already ends in one. The path is
    // appended as is and "params=" follows it directly, so base "B", path "x?" and JSON "{}" give
    // "B/x?params=%7B%7D".
    if (!base.empty() && base.back() != L'/') base.push_back(L'/');
    return base + path + L"params=" + UrlEncode(json);
  }
  void Log(const std::wstring& line) { AppendLogLine("QXPDF_USERHUB_CALL_LOG", line); }

  std::mutex mu_;
  Config config_;
  HWND mainWnd_ = nullptr;
  std::wstring version_, webServiceUrl_, productPage_, productCode_;
  bool signedOut_ = false;
  StatReporter reporter_;
};

}  // namespace
}  // namespace userhub

// Exported unmangled and visible so the host can find it by name. The function-local static is
// built once on the first call and destroyed at exit, when its destructor stops the reporter.
extern "C" __attribute__((visibility("default"))) IUserServiceRoot* GetUserHubExport() {
  static userhub::Root root;
  return &root;
}
