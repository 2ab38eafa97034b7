// The user-service bridge over the program's user-service library: the identity handed over
// once, and the account pages' addresses with their JSON parameters.
#include <json/reader.h>

#include "online/version_compare.h"
#include "tests/online/online_fixture.h"

using onlinetest::UserServiceTest;
using onlinetest::W;

namespace {

// The JSON parameters the library received, read back from the address it built
// ("...?params=<percent-encoded JSON>[&token=...]").
std::string PageJson(const std::wstring& url) {
  // Converts to UTF-8 first so that the ASCII markers and PercentDecode work on bytes.
  const std::string u = WideToUtf8(url);
  const size_t start = u.find("params=");
  // With no "params=" the result is empty, and Parse then records a failure.
  if (start == std::string::npos) return {};
  // The search starts at the parameters, so an "&token=" before them is not matched. When there is
  // no token, the value runs to the end of the address.
  const size_t end = u.find("&token=", start);
  // The 7 skips "params=". For "...?params=%7B%7D&token=T", the length end - start - 7 takes
  // "%7B%7D", which decodes to "{}".
  return PercentDecode(u.substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7));
}

// A parse failure is reported through EXPECT, not ASSERT, so the test goes on with whatever value
// the reader left.
Json::Value Parse(const std::string& json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value, &errors)) << json;
  return value;
}

}  // namespace

TEST_F(UserServiceTest, InitHandsTheIdentityOverOnceWithoutTheKey) {
  // Init runs only once per process, so this test only means something when no earlier test in the
  // process has initialised the bridge.
  if (CUserServiceMgr::IsInitialised()) GTEST_SKIP() << "Init ran earlier in this process";
  dir_.Write("userhub.ini", "latest_version=306\n");
  CUserServiceMgr* bridge = CUserServiceMgr::Instance();
  bridge->Init(onlinetest::TestIdentity(Settings()));
  // A second Init with another settings path must add no calls and keep the first identity. The
  // settingsPath check below proves that.
  bridge->Init(onlinetest::TestIdentity(dir_ / "elsewhere" / "config.ini"));  // the caption bar's repeat
  // Exactly three calls, and none of them carries the app key.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "SetConfigFile " + Settings().string(),
                         "SetProductPage https://product.example/",
                         "SetIdentity 305 001 284 https://account.example/ 1 https://contact.example/",
                     }));
  EXPECT_EQ(bridge->GetIdentity().settingsPath, Settings().wstring());
  // The latest version comes from the userhub.ini written above, and the current version from the
  // identity's "305".
  EXPECT_EQ(bridge->GetConfig()->GetLatestVersion(), L"306");
  EXPECT_EQ(bridge->GetUpdateInfo()->GetCurrentVersion(), L"305");
}

TEST_F(UserServiceTest, AccountPagesCarryTheirParametersAsJsonStrings) {
  struct Case {
    const char* userhub;
    // A pointer to member, so one loop can exercise each page getter.
    std::wstring (CUserServiceMgr::*page)();
    const char* address;  // the address before the parameters
    const char* json;
  } cases[] = {
      {"", &CUserServiceMgr::GetLoginPageUrl, "https://account.example/Index/UserLogin/DoMergeLogin?",
       R"({"u_id":"","theme":"default","dev":"soui"})"},
      {"user_id=u42\n", &CUserServiceMgr::GetUserCenterPageUrl, "https://account.example/Index/UserLogin/UserCenterNew?",
       R"({"u_id":"u42","theme":"default","dev":"soui"})"},
      {"", &CUserServiceMgr::GetAboutPageUrl, "https://account.example/Index/UserLogin/About?",
       R"({"u_id":"","theme":"default","dev":"soui"})"},
      // No session: "isNothing".
      {"session_id=s-1\n", &CUserServiceMgr::GetFeedbackPageUrl,
       "https://feedback.example/QuestionAdvice/questionAdvice?",
       R"({"u_id":"","theme":"default","dev":"soui","session_id":"isNothing"})"},
      // A quote in the user id stays inside its value.
      {"user_id=a\",\"theme\":\"dark\n", &CUserServiceMgr::GetLoginPageUrl,
       "https://account.example/Index/UserLogin/DoMergeLogin?",
       R"({"u_id":"a\",\"theme\":\"dark","theme":"default","dev":"soui"})"},
  };
  // Each case writes its own userhub.ini through Start and ends with Destroy before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    CUserServiceMgr* bridge = Start(c.userhub);
    const std::wstring url = (bridge->*c.page)();
    // rfind with position 0 is a starts-with check on the address before the parameters.
    EXPECT_EQ(WideToUtf8(url).rfind(c.address, 0), 0u) << WideToUtf8(url);
    EXPECT_EQ(PageJson(url), c.json);
    const Json::Value parsed = Parse(PageJson(url));
    EXPECT_EQ(parsed["theme"].asString(), "default");
    // The u_id in the JSON must equal the user id the bridge reports, including the quoted id kept
    // as one value.
    EXPECT_EQ(W(parsed["u_id"].asString()), bridge->GetUserInfo()->GetUserId());
    CUserServiceMgr::Destroy();
  }
  // The feedback page with a session: its id; the access token goes to the builder.
  CUserServiceMgr* bridge = Start("session_id=s-1\nstat_url=http://127.0.0.1:9/\n");
  // Starting the reporter gives it a session, so the page carries "s-1" rather than the
  // "isNothing" seen in the unstarted case above.
  bridge->GetReporter()->Start();
  const std::wstring feedback = bridge->GetFeedbackPageUrl();
  EXPECT_EQ(Parse(PageJson(feedback))["session_id"].asString(), "s-1");
  EXPECT_NE(WideToUtf8(feedback).find(std::string("&token=") + onlinetest::kAccessToken), std::string::npos);
}

TEST(VersionCompare, NumbersPartByPart) {
  struct Case {
    const wchar_t* latest;
    const wchar_t* current;
    bool newer;
  } cases[] = {
      {L"306", L"305", true},     {L"305", L"305", false},   {L"304", L"305", false},
      {L"3.0.10", L"3.0.9", true}, {L"3.0.9", L"3.0.10", false}, {L"1000", L"999", true},
      {L"", L"305", false},       {L"", L"", false},         {L"306", L"", true},
      {L"3.1", L"3.0.9", true},   {L"3.0", L"3.0.0", false}, {L"3.0.0.1", L"3.0", true},
      {L"0306", L"305", true},    {L"3.0.5b", L"3.0.5", true}, {L"3.0.5", L"3.0.5b", false},
      {L"99999999999999999999999", L"99999999999999999999998", true},
  };
  // Each row pairs a latest and a current version with the expected answer. For example, "3.0.10"
  // over "3.0.9" is newer, "3.0" over "3.0.0" is not, and an empty latest is never newer.
  for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.latest, c.current), c.newer) << WideToUtf8(c.latest) << " over " << WideToUtf8(c.current);
}
