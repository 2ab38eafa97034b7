// Registering and unregistering both extensions, machine-wide and per user, compared as
// whole key trees of the file-backed registry.
#include <gtest/gtest.h>

#include "platform/shell/registry.h"
#include "tests/shellext/host_support.h"
#include "tests/support/scoped_env.h"

namespace {

using qxtest::ExtensionLibrary;

// Replaces every occurrence of from. The search resumes after the inserted text, so a replacement
// that contains from is not scanned again. Example: replacing "{T}" with "*" in "{T}\\{T}" gives
// "*\\*".
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The four file-system types share one layout below them; {SHELLEX} is the spelling of the
// script that created the key first and {HANDLERS} the handler entries.
std::wstring TypeKeys(const std::wstring& prefix, const std::wstring& shellex,
                      const std::wstring& handlers) {
  // For each of the four types it adds three key lines and then the handler text. The placeholders
  // are filled after that, so the handler text's own {S}, {T} and {P} are filled per type too.
  // Example with an empty prefix, type "*" and "shellex":
  // "[*]\n[*\\shellex]\n[*\\shellex\\ContextMenuHandlers]\n" followed by the handler block.
  std::wstring text;
  for (const wchar_t* type : {L"*", L"Directory", L"Drive", L"Folder"}) {
    std::wstring block = L"[{P}{T}]\n[{P}{T}\\{S}]\n[{P}{T}\\{S}\\ContextMenuHandlers]\n" + handlers;
    block = Replace(block, L"{S}", shellex);
    block = Replace(block, L"{T}", type);
    text += Replace(block, L"{P}", prefix);
  }
  return text;
}

// Handler entry templates. Each key's default value names the class the handler creates.
const wchar_t kShellHandler[] =
    L"[{P}{T}\\{S}\\ContextMenuHandlers\\QXPDFCompressExtShellOverSea]\n"
    L"@=\"{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\"\n";
const wchar_t kMenuHandler[] =
    L"[{P}{T}\\{S}\\ContextMenuHandlers\\QXPDFCompressor]\n"
    L"@=\"{C21C54D6-8947-4674-9995-E4443CBFCFF9}\"\n";

// Everything VNExtShell writes below the classes root (prefix: where that root lives).
std::wstring ExplorerCommandTree(const std::wstring& prefix, const std::wstring& module) {
  // The expected text follows the order in which the export lists keys. Because of that, the
  // class, AllFilesystemObjects and CLSID keys go after the "*" block and before "Directory".
  std::wstring types = TypeKeys(prefix, L"shellex", kShellHandler);
  // Locates the first block after "*". The prefix is included, so the search also works under the
  // per-user root.
  const size_t directory = types.find(L"[" + prefix + L"Directory]");
  std::wstring text = types.substr(0, directory);
  text +=
      L"[{P}AllFilesystemObjects]\n"
      L"[{P}AllFilesystemObjects\\shell]\n"
      L"[{P}AllFilesystemObjects\\shell\\QXPDFCompressExtShellOverSea]\n"
      L"[{P}AllFilesystemObjects\\shell\\QXPDFCompressExtShellOverSea\\ExplorerCommandHandler]\n"
      L"@=\"{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\"\n"
      L"[{P}CLSID]\n"
      L"[{P}CLSID\\{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}]\n"
      L"@=\"QXPDFCompressExtShellOverSea ExplorerShell Ext Class\"\n"
      L"[{P}CLSID\\{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\\InprocServer32]\n"
      L"@=\"{M}\"\n"
      L"\"ThreadingModel\"=\"Apartment\"\n"
      L"[{P}CLSID\\{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\\Programmable]\n"
      L"[{P}CLSID\\{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\\TypeLib]\n"
      L"@=\"{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\"\n"
      L"[{P}CLSID\\{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}\\Version]\n"
      L"@=\"1.0\"\n";
  // Appends the Directory, Drive and Folder blocks, then the Interface and TypeLib keys that sort
  // after them.
  text += types.substr(directory);
  text +=
      L"[{P}Interface]\n"
      L"[{P}Interface\\{65B3C177-DC0C-4DE5-9F6D-9886AFE506D7}]\n"
      L"@=\"IExplorerCommandExt\"\n"
      L"[{P}Interface\\{65B3C177-DC0C-4DE5-9F6D-9886AFE506D7}\\ProxyStubClsid]\n"
      L"@=\"{00020424-0000-0000-C000-000000000046}\"\n"
      L"[{P}Interface\\{65B3C177-DC0C-4DE5-9F6D-9886AFE506D7}\\ProxyStubClsid32]\n"
      L"@=\"{00020424-0000-0000-C000-000000000046}\"\n"
      L"[{P}Interface\\{65B3C177-DC0C-4DE5-9F6D-9886AFE506D7}\\TypeLib]\n"
      L"@=\"{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\"\n"
      L"\"Version\"=\"1.0\"\n"
      L"[{P}TypeLib]\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}]\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\\1.0]\n"
      L"@=\"VNExtShellLib\"\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\\1.0\\409]\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\\1.0\\409\\win64]\n"
      L"@=\"{M}\"\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\\1.0\\FLAGS]\n"
      L"@=\"0\"\n"
      L"[{P}TypeLib\\{A8452C7F-0F90-4CC7-BAE8-523EF47FD179}\\1.0\\HELPDIR]\n"
      L"@=\"{D}\"\n";
  // {M} is the module path and {D} its folder, the text before the last '/'. For "/opt/x/lib.so",
  // {D} is "/opt/x".
  text = Replace(text, L"{M}", module);
  text = Replace(text, L"{D}", module.substr(0, module.rfind(L'/')));
  // {P} is filled last, for the class part. In the type blocks TypeKeys has already filled it.
  return Replace(text, L"{P}", prefix);
}

// What stays after unregistering VNExtShell: the shared keys, empty.
std::wstring ExplorerCommandLeftovers(const std::wstring& prefix) {
  // After unregistering, the type keys and the parent keys stay behind as empty keys, in the same
  // order as in the full tree.
  std::wstring types = TypeKeys(prefix, L"shellex", L"");
  const size_t directory = types.find(L"[" + prefix + L"Directory]");
  std::wstring text = types.substr(0, directory) +
                      L"[{P}AllFilesystemObjects]\n[{P}AllFilesystemObjects\\shell]\n[{P}CLSID]\n" +
                      types.substr(directory) + L"[{P}Interface]\n[{P}TypeLib]\n";
  return Replace(text, L"{P}", prefix);
}

// Only machine-wide, so no prefix: the type keys use the "ShellEx" spelling, and nothing is
// written under AllFilesystemObjects.
std::wstring ContextMenuTree(const std::wstring& module) {
  std::wstring types = TypeKeys(L"", L"ShellEx", kMenuHandler);
  const size_t directory = types.find(L"[Directory]");
  std::wstring text = types.substr(0, directory);
  text +=
      L"[CLSID]\n"
      L"[CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}]\n"
      L"@=\"QXPDFCompressor ContextMenuExt Class\"\n"
      L"[CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}\\InprocServer32]\n"
      L"@=\"{M}\"\n"
      L"\"ThreadingModel\"=\"Apartment\"\n"
      L"[CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}\\Programmable]\n"
      L"[CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}\\TypeLib]\n"
      L"@=\"{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\"\n"
      L"[CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}\\Version]\n"
      L"@=\"1.0\"\n";
  text += types.substr(directory);
  text +=
      L"[Interface]\n"
      L"[Interface\\{3BF253D9-F707-4C63-B574-FB12A14C1D00}]\n"
      L"@=\"IContextMenuExt\"\n"
      L"[Interface\\{3BF253D9-F707-4C63-B574-FB12A14C1D00}\\ProxyStubClsid]\n"
      L"@=\"{00020424-0000-0000-C000-000000000046}\"\n"
      L"[Interface\\{3BF253D9-F707-4C63-B574-FB12A14C1D00}\\ProxyStubClsid32]\n"
      L"@=\"{00020424-0000-0000-C000-000000000046}\"\n"
      L"[Interface\\{3BF253D9-F707-4C63-B574-FB12A14C1D00}\\TypeLib]\n"
      L"@=\"{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\"\n"
      L"\"Version\"=\"1.0\"\n"
      L"[TypeLib]\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}]\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\\1.0]\n"
      L"@=\"VNExtLib\"\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\\1.0\\409]\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\\1.0\\409\\win64]\n"
      L"@=\"{M}\"\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\\1.0\\FLAGS]\n"
      L"@=\"0\"\n"
      L"[TypeLib\\{6E3F7206-4772-40F0-AFCE-D827B6600CBB}\\1.0\\HELPDIR]\n"
      L"@=\"{D}\"\n";
  text = Replace(text, L"{M}", module);
  // {D} becomes the module's folder, the text before the last '/'.
  return Replace(text, L"{D}", module.substr(0, module.rfind(L'/')));
}

class RegistrationTest : public testing::Test {
 protected:
  // dir_ is declared before registryEnv_ and so is built first, which makes its path valid here.
  // Each test gets its own empty file-backed registry inside the temporary folder.
  RegistrationTest() : registryEnv_("QXPDF_REGISTRY_DIR", (dir_.path() / "registry").string()) {}

  static std::filesystem::path LibraryPath(const char* name) {
    // The expected trees embed this path, so it is made canonical to match the module path the
    // library writes.
    return std::filesystem::canonical(qxtest::ProgramDir() / name);
  }

  qxtest::TempDir dir_;
  qxtest::ScopedEnv registryEnv_;
};

TEST_F(RegistrationTest, ExplorerCommandHandlerMachineWide) {
  const auto path = LibraryPath("libVNExtShell.so");
  ExtensionLibrary library(path);
  ASSERT_TRUE(library.loaded());
  const std::wstring module = qxtest::Wide(path);

  ASSERT_EQ(library.registerServer(), S_OK);
  // The whole class tree is compared as text. Machine-wide registration writes nothing for the
  // current user.
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ExplorerCommandTree(L"", module));
  EXPECT_EQ(RegExportHive(HKEY_CURRENT_USER), L"");
  // A second registration must leave the exported tree unchanged.
  ASSERT_EQ(library.registerServer(), S_OK);  // registering again changes nothing
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ExplorerCommandTree(L"", module));

  ASSERT_EQ(library.unregisterServer(), S_OK);
  // Only the emptied shared keys remain.
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ExplorerCommandLeftovers(L""));
}

TEST_F(RegistrationTest, ContextMenuHandlerMachineWide) {
  const auto path = LibraryPath("libVNExt.so");
  ExtensionLibrary library(path);
  ASSERT_TRUE(library.loaded());

  // install(TRUE) with no command line registers machine-wide, giving the same tree as
  // registration.
  ASSERT_EQ(library.install(TRUE, nullptr), S_OK);
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ContextMenuTree(qxtest::Wide(path)));
  ASSERT_EQ(library.install(FALSE, nullptr), S_OK);
  // The context-menu leftovers: the type keys, then CLSID placed before "Directory", then
  // Interface and TypeLib.
  std::wstring left = TypeKeys(L"", L"ShellEx", L"");
  left.insert(left.find(L"[Directory]"), L"[CLSID]\n");
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), left + L"[Interface]\n[TypeLib]\n");
}

// "user" in any case switches to the current user's classes; anything else does not.
class PerUserInstallTest : public RegistrationTest,
                           public testing::WithParamInterface<std::pair<const wchar_t*, bool>> {};

TEST_P(PerUserInstallTest, WritesBelowTheRootTheCommandLineChooses) {
  // The command line passed to install, and whether it should pick the current user's classes.
  const auto [commandLine, perUser] = GetParam();
  const auto path = LibraryPath("libVNExtShell.so");
  ExtensionLibrary library(path);
  ASSERT_TRUE(library.loaded());
  const std::wstring module = qxtest::Wide(path);

  ASSERT_EQ(library.install(TRUE, commandLine), S_OK);
  // Per-user classes live under this path in HKEY_CURRENT_USER.
  const std::wstring userPrefix = L"Software\\Classes\\";
  if (perUser) {
    EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), L"");
    // The Software and Software\Classes keys come first, then the same tree under the per-user
    // prefix.
    EXPECT_EQ(RegExportHive(HKEY_CURRENT_USER),
              L"[Software]\n[Software\\Classes]\n" + ExplorerCommandTree(userPrefix, module));
  } else {
    EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ExplorerCommandTree(L"", module));
    EXPECT_EQ(RegExportHive(HKEY_CURRENT_USER), L"");
  }
  // Once per user, the rest of the process stays per user, whatever comes next.
  ASSERT_EQ(library.install(FALSE, nullptr), S_OK);
  if (perUser) {
    EXPECT_EQ(RegExportHive(HKEY_CURRENT_USER),
              L"[Software]\n[Software\\Classes]\n" + ExplorerCommandLeftovers(userPrefix));
  } else {
    EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT), ExplorerCommandLeftovers(L""));
  }
  // HKEY_LOCAL_MACHINE is never written, whichever root was chosen.
  EXPECT_EQ(RegExportHive(HKEY_LOCAL_MACHINE), L"");
}

// Only the whole word "user", in any case, selects per-user. "users", "use" and a null command
// line stay machine-wide.
INSTANTIATE_TEST_SUITE_P(CommandLines, PerUserInstallTest,
                         testing::Values(std::make_pair(L"user", true), std::make_pair(L"USER", true),
                                         std::make_pair(L"users", false), std::make_pair(L"use", false),
                                         std::make_pair(static_cast<const wchar_t*>(nullptr), false)),
                         [](const auto& info) {
                           const wchar_t* text = info.param.first;
                           // Each character is narrowed one by one, which works for these ASCII
                           // parameters. A null parameter is named "none".
                           return text ? std::string(text, text + std::wcslen(text)) : std::string("none");
                         });

TEST_F(RegistrationTest, BothExtensionsShareTheTypeKeysAndLeaveOthersAlone) {
  // Someone else's handler and class are there first.
  CRegKey other;
  // A foreign handler written first, under the lower-case "shellex" spelling.
  ASSERT_EQ(other.Create(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\Other"), ERROR_SUCCESS);
  ASSERT_EQ(other.SetStringValue(L"", L"{11111111-2222-3333-4444-555555555555}"), ERROR_SUCCESS);
  other.Close();
  // A snapshot of the foreign keys, checked again after both extensions are removed.
  const std::wstring before = RegExportHive(HKEY_CLASSES_ROOT);

  const auto shellPath = LibraryPath("libVNExtShell.so");
  const auto menuPath = LibraryPath("libVNExt.so");
  ExtensionLibrary shell(shellPath);
  ExtensionLibrary menu(menuPath);
  ASSERT_TRUE(shell.loaded() && menu.loaded());
  ASSERT_EQ(shell.registerServer(), S_OK);
  ASSERT_EQ(menu.registerServer(), S_OK);

  // One "shellex" key per type (the spelling that came first) holds all three handlers.
  CRegKey handlers;
  // The key is opened under the other spelling, so lookups ignore case. Enumeration lists all
  // three handlers in name order.
  ASSERT_EQ(handlers.Open(HKEY_CLASSES_ROOT, L"*\\ShellEx\\ContextMenuHandlers"), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  std::wstring name;
  for (DWORD i = 0; handlers.EnumKey(i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Other", L"QXPDFCompressExtShellOverSea", L"QXPDFCompressor"}));
  // No key with the "ShellEx" spelling exists: the context-menu extension reused the key that was
  // already there.
  EXPECT_EQ(RegExportHive(HKEY_CLASSES_ROOT).find(L"[*\\ShellEx"), std::wstring::npos);

  // Removing one extension leaves the other's keys and the foreign handler intact.
  ASSERT_EQ(shell.unregisterServer(), S_OK);
  CRegKey stillThere;
  EXPECT_EQ(stillThere.Open(HKEY_CLASSES_ROOT, L"Folder\\shellex\\ContextMenuHandlers\\QXPDFCompressor"), ERROR_SUCCESS);
  EXPECT_EQ(stillThere.Open(HKEY_CLASSES_ROOT, L"CLSID\\{C21C54D6-8947-4674-9995-E4443CBFCFF9}\\InprocServer32"), ERROR_SUCCESS);
  // The explorer-command handler is gone, while the context-menu handler and class above are still
  // in place.
  EXPECT_EQ(stillThere.Open(HKEY_CLASSES_ROOT, L"Folder\\shellex\\ContextMenuHandlers\\QXPDFCompressExtShellOverSea"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(menu.unregisterServer(), S_OK);
  const std::wstring after = RegExportHive(HKEY_CLASSES_ROOT);
  // The whole earlier export must appear unbroken inside the final one.
  EXPECT_NE(after.find(before), std::wstring::npos) << "the foreign handler must survive whole";
}

TEST_F(RegistrationTest, AnUnwritableRegistryFailsAndInstallUndoes) {
  // A plain file, so no registry folder can be created below it.
  const std::filesystem::path blocker = dir_.Write("not-a-folder", "x");
  // Overrides the fixture's setting for this test only.
  qxtest::ScopedEnv env("QXPDF_REGISTRY_DIR", (blocker / "registry").string());
  ExtensionLibrary library(LibraryPath("libVNExt.so"));
  ASSERT_TRUE(library.loaded());
  // HRESULT_FROM_WIN32 wraps the Win32 code in a failure HRESULT.
  const HRESULT expected = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(library.registerServer(), expected);
  // Install reports the same error as registration.
  EXPECT_EQ(library.install(TRUE, nullptr), expected);
}

}  // namespace
