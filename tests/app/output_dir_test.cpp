// Output folder resolution over fake drives (folders of a temporary folder with chosen free
// space): the 100 MiB and 1 GiB thresholds, every prompt road, the probe file, candidates that
// fail their own tests, and the prompts as message boxes.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "app/output_dir.h"
#include "app_fixture.h"
#include "data_folder.h"
#include "modal_driver.h"
#include "tests/support/output_checks.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_tip_china.h"

namespace fs = std::filesystem;
using uitest::ModalDriver;

namespace {

// Free space on the fake drives is given in bytes.
constexpr ULONGLONG MiB = 1024ull * 1024;

std::wstring W(const fs::path& p) { return apptest::Wide(p.string()); }

// The fake drives c, d and e are folders, each with a trailing '/', and out_ lies under c without
// a trailing separator. Space sets each drive's free bytes. Resolve passes the scripted prompts
// and these drives, and Recommended is a drive root plus the product subfolder.
class OutputDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_.path() / "c" / "out");
    fs::create_directories(tmp_.path() / "d");
    fs::create_directories(tmp_.path() / "e");
    c_ = W(tmp_.path() / "c") + L"/";
    d_ = W(tmp_.path() / "d") + L"/";
    e_ = W(tmp_.path() / "e") + L"/";
    out_ = W(tmp_.path() / "c" / "out");
    drives_.drives = {c_, d_, e_};
  }
  void Space(ULONGLONG c, ULONGLONG d, ULONGLONG e) { drives_.space = {{c_, c}, {d_, d}, {e_, e}}; }
  std::wstring Resolve(const std::wstring& folder, ULONGLONG required = kOutputSpaceRequired) {
    return ResolveOutputDir(folder, required, kOutputSubFolderName, &prompts_, drives_);
  }
  std::wstring Recommended(const std::wstring& root) const { return root + kOutputSubFolderName; }

  qxtest::TempDir tmp_{"qxout"};
  qxtest::FakeDrives drives_;
  qxtest::ScriptedPrompts prompts_;
  std::wstring c_, d_, e_, out_;
};

}  // namespace

// With enough space the folder comes back unchanged and without a prompt. The probe file does not
// overwrite an existing "test" file and leaves nothing behind, so one entry remains.
TEST_F(OutputDirTest, RoomyWritableFolderIsTakenWithoutAskingAndWithoutLeftovers) {
  Space(200 * MiB, 900 * MiB, 0);
  fs::path existing = tmp_.path() / "c" / "out" / "test";
  { std::ofstream(existing) << "keep me"; }
  EXPECT_EQ(Resolve(out_), out_);
  EXPECT_EQ(Resolve(out_ + L"/"), out_ + L"/") << "a trailing separator stays";
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_EQ(qxtest::ReadFile(existing), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path() / "c" / "out"), fs::directory_iterator()), 1)
      << "only the file that was there before";

  // A missing folder is created.
  const std::wstring fresh = out_ + L"/new/deeper";
  EXPECT_EQ(Resolve(fresh), fresh);
  EXPECT_TRUE(fs::is_directory(tmp_.path() / "c" / "out" / "new" / "deeper"));
}

// 600 MiB meets kOutputSpaceRequired but not kVideoOutputSpaceRequired, so only the second call
// asks, and it recommends d, the roomiest drive. Free space exactly equal to the requirement
// counts as enough.
TEST_F(OutputDirTest, ThresholdsAre100MiBAnd1GiB) {
  Space(600 * MiB, 5000 * MiB, 0);
  EXPECT_EQ(Resolve(out_, kOutputSpaceRequired), out_);
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_EQ(Resolve(out_, kVideoOutputSpaceRequired), out_);
  EXPECT_EQ(prompts_.asked, std::vector<std::wstring>{L"low space " + Recommended(d_)});

  Space(kOutputSpaceRequired, 0, 0);  // exactly enough
  prompts_.asked.clear();
  EXPECT_EQ(Resolve(out_), out_);
  EXPECT_TRUE(prompts_.asked.empty());
}

// c is short at 50 MiB, so d (900 MiB) is offered ahead of e (300 MiB). Answer 0 keeps the
// original folder with its separator, 1 takes the recommendation, and -1 gives an empty result.
TEST_F(OutputDirTest, LowSpaceOffersTheRoomiestDriveThatPassesItsTests) {
  Space(50 * MiB, 900 * MiB, 300 * MiB);
  struct Case {
    int answer;
    std::wstring expected;
  };
  for (const Case& c : {Case{0, out_ + L"/"}, Case{1, Recommended(d_)}, Case{-1, L""}}) {
    prompts_.asked.clear();
    prompts_.lowSpaceAnswer = c.answer;
    EXPECT_EQ(Resolve(out_ + L"/"), c.expected) << c.answer;
    EXPECT_EQ(prompts_.asked, std::vector<std::wstring>{L"low space " + Recommended(d_)});
    EXPECT_FALSE(fs::exists(tmp_.path() / "d" / "Tamblevort PDF File Compressor"))
        << "the recommended folder is only tested, not left behind";
  }

  // The roomiest drive's folder cannot be made (a file is in the way): the next one is offered.
  { std::ofstream(tmp_.path() / "d" / "Tamblevort PDF File Compressor") << "file"; }
  prompts_.asked.clear();
  prompts_.lowSpaceAnswer = 1;
  EXPECT_EQ(Resolve(out_), Recommended(e_));
  // A candidate short of space itself is no recommendation: only the short warning is left.
  Space(50 * MiB, 900 * MiB, 60 * MiB);
  prompts_.asked.clear();
  prompts_.lowSpaceAnswer = 0;
  EXPECT_EQ(Resolve(out_), out_);
  prompts_.lowSpaceAnswer = 1;
  EXPECT_EQ(Resolve(out_), L"");
  EXPECT_EQ(prompts_.asked, (std::vector<std::wstring>{L"low space ", L"low space "}));
}

// A file named blocker stands where a folder is needed, so nothing can be created below it. When
// the user agrees, c, the roomiest drive, gets the product folder; when the user declines, the
// result is empty.
TEST_F(OutputDirTest, UnwritableFolderIsReplacedOrRefused) {
  Space(900 * MiB, 600 * MiB, 0);
  { std::ofstream(tmp_.path() / "c" / "blocker") << "a file, not a folder"; }
  const std::wstring unwritable = W(tmp_.path() / "c" / "blocker" / "out");

  prompts_.cannotCreateAnswer = true;
  EXPECT_EQ(Resolve(unwritable), Recommended(c_)) << "the roomiest drive's product folder takes files";
  EXPECT_EQ(prompts_.asked, std::vector<std::wstring>{L"cannot create " + Recommended(c_)});
  prompts_.cannotCreateAnswer = false;
  EXPECT_EQ(Resolve(unwritable), L"");

  // Nothing to recommend: refused with a message, even when the drive has room.
  drives_.drives = {};
  prompts_.asked.clear();
  EXPECT_EQ(Resolve(unwritable), L"");
  EXPECT_EQ(prompts_.asked, std::vector<std::wstring>{L"cannot write " + unwritable});
}

// MakeTestFilePath returns the plain name first. Once that name exists, it adds "(1)" before the
// last dot, so a.b.pdf becomes a.b(1).pdf. A missing parent folder gives an empty string.
// DeleteDirectoryRecursive returns false for an empty path or a missing folder.
TEST_F(OutputDirTest, ProbeNamesAndFolderHelpers) {
  const std::wstring base = out_ + L"/test";
  EXPECT_EQ(MakeTestFilePath(base), base);
  EXPECT_EQ(MakeTestFilePath(base), out_ + L"/test(1)");
  EXPECT_EQ(MakeTestFilePath(out_ + L"/a.b.pdf"), out_ + L"/a.b.pdf");
  EXPECT_EQ(MakeTestFilePath(out_ + L"/a.b.pdf"), out_ + L"/a.b(1).pdf");
  EXPECT_EQ(MakeTestFilePath(out_ + L"/missing/x"), L"");

  qxtest::TempDir outside{"qxoutside"};
  outside.Write("keep", "k");
  fs::create_directories(tmp_.path() / "c" / "tree" / "sub");
  fs::create_directory_symlink(outside.path(), tmp_.path() / "c" / "tree" / "link");
  EXPECT_TRUE(DeleteDirectoryRecursive(W(tmp_.path() / "c" / "tree")));
  EXPECT_FALSE(fs::exists(tmp_.path() / "c" / "tree"));
  EXPECT_TRUE(fs::exists(outside.path() / "keep")) << "a link inside is removed, not followed";
  EXPECT_FALSE(DeleteDirectoryRecursive(L""));
  EXPECT_FALSE(DeleteDirectoryRecursive(W(tmp_.path() / "c" / "nothing")));
}

// ---- The prompts as message boxes

namespace {

struct BoxSeen {
  std::vector<std::string> lines;
  std::string ok, no;
};

// Runs a prompt with a script that reads the box and ends it by clicking the named button.
template <class Prompt>
auto RunPrompt(Prompt prompt, const wchar_t* button, BoxSeen& seen) {
  ModalDriver driver;
  driver.Queue([&seen, button](SOUI::SDlgBase& d) {
    auto& box = dynamic_cast<SOUI::SDlgTipChina&>(d);
    for (const auto& line : box.GetLines()) seen.lines.push_back(apptest::U8(line));
    if (SOUI::SWindow* ok = d.FindChildByName(L"btn_ok"); ok && ok->IsVisible(TRUE)) seen.ok = apptest::U8(ok->GetWindowText(TRUE));
    if (SOUI::SWindow* no = d.FindChildByName(L"btn_no"); no && no->IsVisible(TRUE)) seen.no = apptest::U8(no->GetWindowText(TRUE));
    uitest::PostClick(d, button);
  });
  return prompt();
}

}  // namespace

// With a folder, AskLowSpace returns 1 for switching, 0 for continuing and -1 for closing. Without
// a folder it shows a shorter two-line text, where ok continues (0), and both the second button
// and closing cancel (1). AskCannotCreate is true only for its ok button. ShowCannotWrite shows
// only its ok button.
TEST_F(AppTest, OutputFolderPromptsAreMessageBoxesWithTheirAnswers) {
  SUIShareCustom* prompts = SUIShareCustom::Instance();
  const std::wstring folder = L"/media/d/Tamblevort PDF File Compressor";
  struct Case {
    const char* what;
    std::function<int()> prompt;
    const wchar_t* button;
    int expected;
    std::vector<std::string> lines;
    std::string ok, no;
  };
  const std::string path = "/media/d/Tamblevort PDF File Compressor";
  const std::vector<std::string> lowLines = {"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至", path};
  const std::vector<std::string> shortLines = {"输出目录剩余空间不足，继续处理可能导", "致部分任务失败"};
  const std::vector<std::string> createLines = {"当前路径下无法创建文件，推荐导出至", path};
  const Case cases[] = {
      {"low space, switch", [&] { return prompts->AskLowSpace(folder); }, L"btn_ok", 1, lowLines, "更换到推荐目录", "继续处理"},
      {"low space, continue", [&] { return prompts->AskLowSpace(folder); }, L"btn_no", 0, lowLines, "更换到推荐目录", "继续处理"},
      {"low space, closed", [&] { return prompts->AskLowSpace(folder); }, L"btn_close", -1, lowLines, "更换到推荐目录", "继续处理"},
      {"short, continue", [&] { return prompts->AskLowSpace(L""); }, L"btn_ok", 0, shortLines, "继续处理", "取消处理"},
      {"short, cancel", [&] { return prompts->AskLowSpace(L""); }, L"btn_no", 1, shortLines, "继续处理", "取消处理"},
      {"short, closed", [&] { return prompts->AskLowSpace(L""); }, L"btn_close", 1, shortLines, "继续处理", "取消处理"},
      {"cannot create, switch", [&] { return int(prompts->AskCannotCreate(folder)); }, L"btn_ok", 1, createLines, "更换到推荐目录", "取消"},
      {"cannot create, cancel", [&] { return int(prompts->AskCannotCreate(folder)); }, L"btn_no", 0, createLines, "更换到推荐目录", "取消"},
      {"cannot create, closed", [&] { return int(prompts->AskCannotCreate(folder)); }, L"btn_close", 0, createLines, "更换到推荐目录", "取消"},
      {"cannot write", [&] { prompts->ShowCannotWrite(folder); return 0; }, L"btn_ok", 0,
       {"当前路径下无法创建文件，请更换输出目录", path}, "确定", ""},
  };
  for (const Case& c : cases) {
    BoxSeen seen;
    EXPECT_EQ(RunPrompt(c.prompt, c.button, seen), c.expected) << c.what;
    EXPECT_EQ(seen.lines, c.lines) << c.what;
    EXPECT_EQ(seen.ok, c.ok) << c.what;
    EXPECT_EQ(seen.no, c.no) << c.what;
  }
}
