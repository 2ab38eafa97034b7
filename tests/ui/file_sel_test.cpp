// The file picker: what it hands the system dialog, the results and their folder, folder picks
// without a final separator (the root keeps it), and its place in the modal-dialog stack:
// dropped when a dialog below it ends, closed when it is recalled itself.
#include <gtest/gtest.h>

#include "ui/dlg_file_sel.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

constexpr FILEOPENDIALOGOPTIONS kFiles = FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
constexpr FILEOPENDIALOGOPTIONS kFolders = FOS_FILEMUSTEXIST | FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM |
                                           FOS_NOCHANGEDIR;

}  // namespace

using FilePicker = UiTest;

TEST_F(FilePicker, ResultsFiltersAndTheFolderOfTheLastChoice) {
  CScriptedFileDialog script;
  script.AnswerPaths({L"/data/in/a.pdf", L"/data/in/b c.pdf"});
  script.AnswerCancel();
  script.AnswerPaths({});
  CDlgFileSel picker;
  picker.options = kFiles;
  picker.AddFilter(L"PDF", L"*.pdf;*.PDF").AddFilter(L"All", L"").AddFilter(L"Images", L"*.png");
  picker.folder = L"/data";
  const HWND owner = uitest::MakePlainWindow();
  EXPECT_EQ(picker.Show(owner), 101);
  EXPECT_EQ(picker.results, (std::vector<std::wstring>{L"/data/in/a.pdf", L"/data/in/b c.pdf"}));
  EXPECT_EQ(picker.folder, L"/data/in");
  ASSERT_EQ(script.Requests().size(), 1u);
  const FileDialogRequest& first = script.Requests()[0];
  EXPECT_EQ(first.owner, owner);
  EXPECT_EQ(first.options & kFiles, kFiles);
  EXPECT_EQ(first.folder, L"/data");
  using Types = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(first.fileTypes, (Types{{L"PDF", L"*.pdf;*.PDF"}, {L"Images", L"*.png"}})) << "an empty pattern is left out";

  EXPECT_EQ(picker.Show(owner), 100) << "cancelled";
  EXPECT_TRUE(picker.results.empty());
  EXPECT_EQ(script.Requests()[1].folder, L"/data/in") << "the next picker opens where the last choice was";
  EXPECT_EQ(picker.Show(owner), 102) << "an empty selection";
  EXPECT_EQ(picker.dialog, nullptr);
  EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty());
}

TEST_F(FilePicker, PickedFoldersLoseTheirFinalSeparatorButTheRootKeepsIt) {
  CScriptedFileDialog script;
  script.AnswerPaths({L"/", L"/home/user/", L"/srv/data"});
  CDlgFileSel picker;
  picker.options = kFolders;
  EXPECT_EQ(picker.Show(nullptr), 101);
  EXPECT_EQ(picker.results, (std::vector<std::wstring>{L"/", L"/home/user", L"/srv/data"}));
  EXPECT_EQ(picker.folder, L"/srv");
  script.AnswerPaths({L"/a.pdf"});
  picker.options = kFiles;
  EXPECT_EQ(picker.Show(nullptr), 101);
  EXPECT_EQ(picker.folder, L"/") << "a file in the root: the root, not an empty folder";
}

TEST_F(FilePicker, TheStackDropsThePickerWithItsDialogButARecallClosesIt) {
  CScriptedFileDialog script;
  // The dialog below the picker ends while the picker is open: the picker leaves the stack but
  // its dialog stays and answers.
  script.AnswerPaths({L"/data/x.pdf"});
  script.onShow = [](const FileDialogRequest&) {
    auto* below = CModalDlgStack::Instance()->GetOpenDialogs().front();
    dynamic_cast<SDlgBase*>(below)->EndModal(IDOK);
    EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty());
  };
  int pickerCode = 0;
  CDlgFileSel picker;
  picker.options = kFiles;
  uitest::ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    pickerCode = picker.Show(d.m_hWnd);
    EXPECT_EQ(script.Requests()[0].owner, d.m_hWnd);
  });
  SDlgBase below(L"LAYOUT:dlg_test");
  EXPECT_EQ(below.ShowModal(nullptr), IDOK);
  EXPECT_EQ(pickerCode, 101);
  EXPECT_FALSE(picker.recalled);

  // Recalled itself: the system dialog is closed and the picker has no result.
  script.AnswerPaths({L"/data/y.pdf"});
  script.onShow = [&](const FileDialogRequest&) {
    EXPECT_EQ(CModalDlgStack::Instance()->GetOpenDialogs().back(), &picker);
    EXPECT_EQ(CModalDlgStack::Instance()->GetOwnerWindow(), GetDesktopWindow()) << "a picker never owns";
    EXPECT_EQ(picker.Recall(), 100);
  };
  EXPECT_EQ(picker.Show(nullptr), 100);
  EXPECT_TRUE(picker.recalled);
  EXPECT_TRUE(picker.results.empty());
}

TEST_F(FilePicker, NoDialogMeansNoResult) {
  CDlgFileSel picker;  // no presenter installed: the system dialog cannot be shown
  picker.options = kFiles;
  EXPECT_EQ(picker.Show(nullptr), 100);
  EXPECT_TRUE(picker.results.empty());
}
