/*
 * Checks how ShellExecuteW turns shell requests into open requests, and how CommandLineToArgvW
 * splits command lines. While a ShellOpenRecorder is in scope, each accepted request is captured
 * as a kind, a target and an argument list, so tests can inspect it. Later in the file, a call
 * made outside any recorder's scope starts a real program. Statuses follow the Windows rule that a
 * value above 32 means success.
 */
#include "platform/win32/shellapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/win32/codepage.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using Kind = ShellOpenRequest::Kind;

namespace {

std::wstring W(const fs::path& p) { return DecodeCodePage(CP_UTF8, p.string()); }

// ShellExecuteW returns its status inside an HINSTANCE; converting it to an integer lets the tests
// compare it with 32.
intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

}  // namespace

TEST(ShellExecute, MapsOpenRequestsAndRefusesTheRest) {
  qxtest::TempDir tmp;
  tmp.Write("报告 (1).pdf", "%PDF-1.4");
  const std::wstring dir = W(tmp.path());
  const std::wstring file = dir + L"/报告 (1).pdf";
  ShellOpenRecorder recorder;

  // The URL keeps its space and its query text unchanged in the recorded target.
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"https://example.com/a b?x=1", nullptr, nullptr, SW_SHOWNORMAL)), 32);
  // A null verb counts as open, and the scheme matches regardless of case.
  EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, L"HTTP://example.com/", nullptr, nullptr, SW_SHOW)), 32);
  // Given a directory argument, explorer.exe opens that directory; given "/select," followed by a
  // quoted path, it shows that item.
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"explorer.exe", dir.c_str(), nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"explorer.exe", (L"/select,\"" + file + L"\"").c_str(), nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);

  // Refused: other schemes, other verbs, missing paths, control characters in an address.
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"file:///etc/passwd", nullptr, nullptr, 1)), 32);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"javascript://x", nullptr, nullptr, 1)), 32);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"print", file.c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", (dir + L"/missing").c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"explorer.exe", L"/select,\"/no/such\"", nullptr, 1)), 32);
  // An empty argument to explorer.exe names nothing, so the call is refused.
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"explorer.exe", L"", nullptr, 1)), 32);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"http://x/\n", nullptr, nullptr, 1)), 32);

  const auto r = recorder.Requests();
  // Only the five accepted calls are recorded; refused calls leave no entry.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, Kind::OpenUrl);
  EXPECT_EQ(r[0].target, L"https://example.com/a b?x=1");
  EXPECT_EQ(r[1].kind, Kind::OpenUrl);
  EXPECT_EQ(r[2].kind, Kind::OpenPath);
  EXPECT_EQ(r[2].target, dir);
  EXPECT_EQ(r[3].kind, Kind::ShowItem);
  EXPECT_EQ(r[3].target, file);
  EXPECT_EQ(r[4].kind, Kind::OpenPath);  // a document is opened, not run
  EXPECT_EQ(r[4].target, file);
}

TEST(ShellExecute, FailingOpenerReportsFailure) {
  // With false passed to the recorder, the open is made to fail, so even an accepted URL gives a
  // status of 32 or below.
  ShellOpenRecorder recorder(false);
  EXPECT_LE(Code(ShellExecuteW(nullptr, L"open", L"https://example.com/", nullptr, nullptr, 1)), 32);
}

TEST(ShellExecute, StartsProgramsWithSplitArgumentsAndNoShell) {
  qxtest::TempDir tmp;
  const fs::path out = tmp / "args.txt";
  // The script prints each argument in brackets, then its working directory, into $OUT.tmp, and
  // then renames that file to $OUT. The test therefore never reads a half-written file.
  const fs::path script = tmp.Write("tool.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT.tmp\"\n"
                                               "pwd >> \"$OUT.tmp\"; mv \"$OUT.tmp\" \"$OUT\"\n");
  ::chmod(script.c_str(), 0755);
  // The output path reaches the script through the environment, which the started program
  // inherits.
  setenv("OUT", out.c_str(), 1);
  {
    ShellOpenRecorder recorder;
    // The argument string is split only by command-line rules. Quotes group "x y" and are dropped,
    // $(...) and ; stay as literal words, and "" gives an empty argument.
    ShellExecuteW(nullptr, L"open", W(script).c_str(), L"/a=\"x y\" $(touch pwned) ;b \"\"", W(tmp.path()).c_str(), 5);
    const auto r = recorder.Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Kind::RunProgram);
    EXPECT_EQ(r[0].arguments, (std::vector<std::wstring>{L"/a=x y", L"$(touch", L"pwned)", L";b", L""}));
  }
  // The real opener starts the program itself.
  ASSERT_GT(Code(ShellExecuteW(nullptr, L"open", W(script).c_str(), L"\"中 文\" x", W(tmp.path()).c_str(), 5)), 32);
  // Polls for the renamed file for up to 500 × 10 ms, which is 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  unsetenv("OUT");
  // Both arguments arrive, the quoted one with its space intact, and the script's pwd equals the
  // directory passed to ShellExecuteW.
  EXPECT_EQ(qxtest::ReadFile(out), "[中 文][x]" + tmp.path().string() + "\n");
  // No shell evaluated $(touch pwned), so no such file was made.
  EXPECT_FALSE(fs::exists(tmp / "pwned"));
}

TEST(CommandLine, SplitsWithWindowsRules) {
  using V = std::vector<std::wstring>;
  // The cases cover the backslash rules. An even number of backslashes before a quote gives half
  // as many backslashes, and the quote still opens or closes quoting. An odd number gives half,
  // rounded down, plus a literal quote. Backslashes anywhere else stay as written. Inside quotes,
  // a doubled quote is one literal quote. Tabs separate arguments like spaces do.
  struct Case {
    const wchar_t* line;
    V args;
  } cases[] = {
      {L"prog a b", V{L"prog", L"a", L"b"}},
      {L"\"C:/Program Files/x.exe\" \"a b\"  c", V{L"C:/Program Files/x.exe", L"a b", L"c"}},
      {L"p a\\\\\"b c\" d", V{L"p", L"a\\b c", L"d"}},
      {L"p a\\\"b", V{L"p", L"a\"b"}},
      {L"p a\\\\b", V{L"p", L"a\\\\b"}},
      {L"p \"a\"\"b\"", V{L"p", L"a\"b"}},
      {L"p \"\"", V{L"p", L""}},
      {L"p\ta\t", V{L"p", L"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgvW(c.line), c.args) << c.line;
  EXPECT_EQ(CommandLineToArgvW(L"").size(), 1u);  // the program itself
}
