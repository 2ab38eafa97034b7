// The messages of reading a launch list: the failed-files dialog for too long paths or three
// duplicates, and the box that tells the user a list was refused.
#include <filesystem>

#include "app/launch_args.h"
#include "app_fixture.h"
#include "data_folder.h"
#include "modal_driver.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

// Adds a data folder, so tests can write list files under the names ReadLaunchFileList is given.
class LaunchListUi : public AppTest {
 protected:
  apptest::DataFolder data_;
};

}  // namespace

// Four entries with three "/a.pdf" give two duplicates and no dialog. Five entries with four
// "/a.pdf" give three duplicates plus one path that is too long. That makes 4 failures, reported
// under two title rows with numbered files.
TEST_F(LaunchListUi, DuplicatesAndTooLongPathsAreListedOnceThereAreEnough) {
  // Two duplicates alone are not reported.
  data_.WriteList("TwoDupsTwoDups12", {L"/a.pdf", L"/a.pdf", L"/a.pdf", L"/b.pdf"});
  std::unique_ptr<std::vector<std::wstring>> paths(ReadLaunchFileList(L"TwoDupsTwoDups12"));
  EXPECT_EQ(*paths, (std::vector<std::wstring>{L"/a.pdf", L"/b.pdf"}));
  EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty());

  // 1 + 200 = 201 units, one over the 200 accepted.
  const std::wstring tooLong = L"/" + std::wstring(200, L'z');
  data_.WriteList("ManyDupsManyDups", {L"/a.pdf", L"/a.pdf", L"/a.pdf", L"/a.pdf", tooLong});
  std::vector<LVAdapterErrorResultData::Row> rows;
  SStringW message;
  ModalDriver driver;
  // The script runs inside the dialog's modal loop. It must call EndModal, or ReadLaunchFileList
  // would not return.
  driver.Queue([&](SDlgBase& d) {
    auto& dialog = dynamic_cast<SDlgErrorResult&>(d);
    rows = dialog.GetAdapter()->GetRows();
    if (SWindow* text = d.FindChildByName(L"text_message")) message = text->GetWindowText(TRUE);
    d.EndModal(IDOK);
  });
  paths.reset(ReadLaunchFileList(L"ManyDupsManyDups"));
  EXPECT_EQ(*paths, std::vector<std::wstring>{L"/a.pdf"});
  std::vector<std::wstring> texts;
  // Title rows get a "# " prefix so reason headings can be told from numbered file rows in one
  // vector.
  for (const auto& r : rows) texts.push_back((r.title ? L"# " : L"") + r.text.ToStd());
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"# 不支持该文件格式", L"1. " + tooLong, L"# 已存在重复文件",
                                              L"1. /a.pdf", L"2. /a.pdf", L"3. /a.pdf"}));
  EXPECT_EQ(U8(message), "4 file(s) failed to import. Please check the reasons.");
}

// A directory under a list name is refused. The user gets a one-line tip box and the caller gets
// an empty, non-null list.
TEST_F(LaunchListUi, ARefusedListIsToldToTheUser) {
  std::filesystem::create_directory(data_.ListPath("NotAFileNotAFile"));
  std::vector<SStringW> lines;
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    lines = dynamic_cast<SDlgTipChina&>(d).GetLines();
    d.EndModal(IDOK);
  });
  std::unique_ptr<std::vector<std::wstring>> paths(ReadLaunchFileList(L"NotAFileNotAFile"));
  EXPECT_TRUE(paths->empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(U8(lines[0]), "无法读取导入的文件列表");
}
