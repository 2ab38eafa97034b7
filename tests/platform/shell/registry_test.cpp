// The file-backed registry and the registrar's rules for keys that stay, go, or go with
// everything below them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/shell/registrar.h"
#include "platform/shell/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

class RegistryTest : public testing::Test {
 protected:
  // dir_ is declared before env_, so the folder exists when QXPDF_REGISTRY_DIR is pointed at its
  // reg subfolder, where the hive files are written.
  RegistryTest() : env_("QXPDF_REGISTRY_DIR", (dir_.path() / "reg").string()) {}
  std::filesystem::path Folder() const { return dir_.path() / "reg"; }

  qxtest::TempDir dir_;
  qxtest::ScopedEnv env_;
};

TEST_F(RegistryTest, KeysIgnoreCaseAndValuesSurviveTheFile) {
  CRegKey key;
  // Create makes every missing key on the path, so the export also lists Folder and
  // Folder\ShellEx.
  ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Folder\\ShellEx\\Handlers"), ERROR_SUCCESS);
  // An empty value name sets the key's default value, which the export writes as @.
  ASSERT_EQ(key.SetStringValue(L"", L"quote \" back\\slash\nnew line 中文"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetStringValue(L"ThreadingModel", L"Apartment"), ERROR_SUCCESS);
  key.Close();

  CRegKey same;
  // Key and value names match regardless of case, and each root is separate, so Folder exists only
  // under HKEY_CLASSES_ROOT.
  ASSERT_EQ(same.Open(HKEY_CLASSES_ROOT, L"FOLDER\\shellex\\handlers"), ERROR_SUCCESS);
  std::wstring value;
  ASSERT_EQ(same.QueryStringValue(L"", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, L"quote \" back\\slash\nnew line 中文");
  ASSERT_EQ(same.QueryStringValue(L"threadingmodel", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, L"Apartment");
  EXPECT_EQ(same.QueryStringValue(L"Missing", &value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(same.Open(HKEY_CURRENT_USER, L"Folder"), ERROR_FILE_NOT_FOUND);

  // The export lists keys parent first and puts the default value before named ones. Quotes and
  // backslashes in values are escaped with a backslash, and a newline is written as backslash-n.
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT),
            L"[Folder]\n[Folder\\ShellEx]\n[Folder\\ShellEx\\Handlers]\n"
            L"@=\"quote \\\" back\\\\slash\\nnew line 中文\"\n\"ThreadingModel\"=\"Apartment\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  // Only the owner may read or write: the folder has 0700, and each hive file, such as HKCR.reg
  // for the classes root, has 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((Folder() / "HKCR.reg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Writers in parallel (as separate registering processes would be) lose nothing: each
// change loads, applies and saves under the folder's lock.
TEST_F(RegistryTest, ParallelWritersLoseNoKey) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // Four threads each create 25 keys under their own W key, so every count must end at 25.
    writers.emplace_back([w] {
      for (int i = 0; i < 25; ++i) {
        CRegKey key;
        key.Create(HKEY_LOCAL_MACHINE, L"W" + std::to_wstring(w) + L"\\K" + std::to_wstring(i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (int w = 0; w < 4; ++w) {
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, L"W" + std::to_wstring(w)), ERROR_SUCCESS);
    DWORD count = 0;
    EXPECT_EQ(key.QuerySubKeyCount(&count), ERROR_SUCCESS);
    EXPECT_EQ(count, 25u);
  }
}

TEST_F(RegistryTest, DeletingKeys) {
  CRegKey root;
  ASSERT_EQ(root.Create(HKEY_LOCAL_MACHINE, L"A"), ERROR_SUCCESS);
  CRegKey child;
  ASSERT_EQ(child.Create(root, L"B\\C"), ERROR_SUCCESS);
  // DeleteSubKey removes only a key that has no subkeys, and only a direct child, not a path.
  EXPECT_EQ(root.DeleteSubKey(L"B"), ERROR_ACCESS_DENIED);  // it still has a subkey
  EXPECT_EQ(root.DeleteSubKey(L"B\\C"), ERROR_INVALID_PARAMETER);
  // RecurseDeleteKey removes B and C together and matches b regardless of case. The handle still
  // open on C then reports ERROR_KEY_DELETED.
  EXPECT_EQ(root.RecurseDeleteKey(L"b"), ERROR_SUCCESS);
  EXPECT_EQ(child.SetStringValue(L"x", L"y"), ERROR_KEY_DELETED);
  EXPECT_EQ(root.RecurseDeleteKey(L"B"), ERROR_FILE_NOT_FOUND);
  // The count is seeded with 9 to show that the call overwrites it.
  DWORD count = 9;
  EXPECT_EQ(root.QuerySubKeyCount(&count), ERROR_SUCCESS);
  EXPECT_EQ(count, 0u);
  // A doubled backslash makes an empty key name, which is refused.
  EXPECT_EQ(root.Create(HKEY_LOCAL_MACHINE, L"A\\\\B"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ADamagedFileIsReportedNotGuessed) {
  std::filesystem::create_directories(Folder());
  // A quote that never closes makes the file unreadable, and both Open and Create report
  // ERROR_BADDB rather than using part of it.
  dir_.Write("reg/HKCU.reg", "[Software]\n\"unterminated=\"x\n");
  CRegKey key;
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software"), ERROR_BADDB);
  EXPECT_EQ(key.Create(HKEY_CURRENT_USER, L"Software"), ERROR_BADDB);
}

TEST_F(RegistryTest, RegistrarKeepsSharedKeysAndForeignEntries) {
  using M = RegKeyMode;
  // Foreign content below keys the script also names.
  CRegKey foreign;
  ASSERT_EQ(foreign.Create(HKEY_CLASSES_ROOT, L"Shared\\Mine\\Stale"), ERROR_SUCCESS);
  ASSERT_EQ(foreign.Create(HKEY_CLASSES_ROOT, L"Shared\\Plain\\Keep"), ERROR_SUCCESS);
  CRegKey plain;
  ASSERT_EQ(plain.Open(HKEY_CLASSES_ROOT, L"Shared\\Plain"), ERROR_SUCCESS);
  ASSERT_EQ(plain.SetStringValue(L"W", L"theirs"), ERROR_SUCCESS);

  // Shared is kNoRemove and survives Unregister. Mine is kForceRemove: Register first clears what
  // is below it, so Stale goes, and Unregister deletes it whole. Plain and Gone are kNormal; Gone
  // is deleted, while Plain stays with the W value and Keep subkey the script never wrote.
  const RegScript script = {RegScriptRoot{
      HKEY_CLASSES_ROOT,
      {RegKey(M::kNoRemove, L"Shared", std::nullopt,
              {RegKey(M::kForceRemove, L"Mine", L"%MODULE%", {RegKey(M::kNormal, L"Sub", L"100%%")}),
               RegKey(M::kNormal, L"Plain", std::nullopt, {}, {RegScriptValue{L"V", L"%appid%"}}),
               RegKey(M::kNormal, L"Gone", L"x")})}}};
  CRegistrar registrar;
  // Replacement names match regardless of case, so %MODULE% takes Module and %appid% takes APPID,
  // and %% gives one percent sign.
  registrar.AddReplacement(L"Module", L"/opt/lib.so");
  registrar.AddReplacement(L"APPID", L"{1}");
  ASSERT_EQ(registrar.Register(script), S_OK);
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT),
            L"[Shared]\n[Shared\\Gone]\n@=\"x\"\n[Shared\\Mine]\n@=\"/opt/lib.so\"\n"
            L"[Shared\\Mine\\Sub]\n@=\"100%\"\n[Shared\\Plain]\n\"V\"=\"{1}\"\n\"W\"=\"theirs\"\n"
            L"[Shared\\Plain\\Keep]\n");

  // Unregister takes V out of Plain but leaves W and Keep.
  ASSERT_EQ(registrar.Unregister(script), S_OK);
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT),
            L"[Shared]\n[Shared\\Plain]\n\"W\"=\"theirs\"\n[Shared\\Plain\\Keep]\n");

  // An unknown replacement stops the script.
  CRegistrar bare;
  // With no replacements %MODULE% is unknown, so Register fails with E_INVALIDARG.
  EXPECT_EQ(bare.Register(script), E_INVALIDARG);

  // Per user, the classes root is the current user's.
  CRegistrar user;
  user.SetPerUser(true);
  user.AddReplacement(L"Module", L"/m");
  user.AddReplacement(L"APPID", L"{2}");
  // The key is written under Software\Classes, and both parent keys are created with it.
  ASSERT_EQ(user.Register({RegScriptRoot{HKEY_CLASSES_ROOT, {RegKey(M::kNormal, L"K", L"%Module%")}}}), S_OK);
  EXPECT_EQ(RegExportHive(HKEY_CURRENT_USER),
            L"[Software]\n[Software\\Classes]\n[Software\\Classes\\K]\n@=\"/m\"\n");
}

}  // namespace
