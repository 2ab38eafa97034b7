// The user-service bridge over the program's own user-service library, configured per test
// through its "userhub.ini", with the library's call log in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text_util.h"
#include "core/url_parts.h"
#include "online/user_service_mgr.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace onlinetest {

inline constexpr char kAppKey[] = "K3yK3yK3yK3yK3yK3yAB";
inline constexpr char kAccessToken[] = "T0k3nT0k3nT0k3nT0k3nT0k3nAB";

inline std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// The identity the program hands over, with the test's settings file. Init runs once per
// process, so every test uses the same identity and points the library at its own folder.
inline CUserServiceMgr::Identity TestIdentity(const std::filesystem::path& settings) {
  CUserServiceMgr::Identity id;
  id.programId = L"QXPDFCompressor";
  id.settingsPath = settings.wstring();
  id.version = L"305";
  id.channel = L"001";
  id.product = L"284";
  id.appKey = W(kAppKey);
  id.appBaseUrl = L"https://account.example/";
  id.webBaseUrl = L"https://web.example/";
  id.productPageUrl = L"https://product.example/";
  id.productCode = L"284305000";
  id.appKey2 = id.appKey;
  id.contactPageUrl = L"https://contact.example/";
  id.feedbackServiceUrl = L"https://feedback.example/";
  id.accessToken = W(kAccessToken);
  return id;
}

class UserServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { CUserServiceMgr::Destroy(); }

  // The bridge with the library answering from these lines.
  CUserServiceMgr* Start(const std::string& userhub) {
    dir_.Write("userhub.ini", userhub);
    CUserServiceMgr* bridge = CUserServiceMgr::Instance();
    if (!CUserServiceMgr::IsInitialised()) bridge->Init(TestIdentity(Settings()));
    bridge->GetRoot()->SetConfigFile(Settings().wstring());
    return bridge;
  }
  std::filesystem::path Settings() const { return dir_ / "config.ini"; }
  // The library's call log, one operation a line.
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    const std::string text = qxtest::ReadFile(dir_ / "calls.txt");
    for (size_t pos = 0; pos < text.size();) {
      const size_t end = text.find('\n', pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  qxtest::TempDir dir_{"online"};
  qxtest::ScopedEnv callLog_{"QXPDF_USERHUB_CALL_LOG", (dir_ / "calls.txt").string()};
  // libcurl would send requests for 127.0.0.1 to a proxy named in the environment.
  qxtest::ScopedEnv noProxy_[6] = {{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt},
                                   {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                   {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt}};
};

}  // namespace onlinetest
