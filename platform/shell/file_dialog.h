// The system's file-open dialog (IFileOpenDialog) for picking files or folders. The dialog
// object keeps the options, the start folder and the file types; Show hands them to the
// installed presenter, which shows something real (the GTK backend's file chooser) or plays
// a script (tests), and keeps the chosen paths for GetResults.
//
// Show returns S_OK with a choice, HRESULT_FROM_WIN32(ERROR_CANCELLED) when the user cancelled,
// the code given to Close when Close ended it, and E_FAIL when no presenter is installed
// (no display). GetResults fails (E_UNEXPECTED) unless the last Show returned S_OK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/shell_item.h"

using FILEOPENDIALOGOPTIONS = DWORD;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x00000008;
inline constexpr FILEOPENDIALOGOPTIONS FOS_PICKFOLDERS = 0x00000020;
inline constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x00000040;
inline constexpr FILEOPENDIALOGOPTIONS FOS_ALLOWMULTISELECT = 0x00000200;
inline constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x00000800;
inline constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x00001000;

struct COMDLG_FILTERSPEC {
  LPCWSTR pszName = nullptr;
  LPCWSTR pszSpec = nullptr;  // patterns separated by ';' ("*.pdf;*.PDF")
};

inline constexpr IID IID_IModalWindow{0xb4db1657, 0x70d7, 0x485e, {0x8e, 0x3e, 0x6f, 0xcb, 0x5a, 0x5c, 0x18, 0x02}};
inline constexpr IID IID_IFileDialog{0x42f85136, 0xdb7e, 0x439c, {0x85, 0xf1, 0xe4, 0x07, 0x5d, 0x13, 0x5f, 0xc8}};
inline constexpr IID IID_IFileOpenDialog{0xd57c7288, 0xd4ad, 0x4768, {0xbe, 0x02, 0x9d, 0x96, 0x95, 0x32, 0xd9, 0x60}};
inline constexpr CLSID CLSID_FileOpenDialog{0xdc1c5a9c, 0xe88a, 0x4dde, {0xa5, 0xa1, 0x60, 0xf8, 0x2a, 0x20, 0xae, 0xf7}};

struct IModalWindow : IUnknown {
  // Runs the dialog modally over owner (may be null).
  virtual HRESULT Show(HWND owner) = 0;

 protected:
  ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
  virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
  virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
  virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
  // The folder the dialog opens in.
  virtual HRESULT SetFolder(IShellItem* folder) = 0;
  // Ends a running Show, which then returns hr.
  virtual HRESULT Close(HRESULT hr) = 0;

 protected:
  ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog {
  virtual HRESULT GetResults(IShellItemArray** items) = 0;

 protected:
  ~IFileOpenDialog() = default;
};

// What a presenter is asked to show.
struct FileDialogRequest {
  HWND owner = nullptr;
  FILEOPENDIALOGOPTIONS options = 0;
  std::wstring folder;  // empty: the presenter's choice
  std::vector<std::pair<std::wstring, std::wstring>> fileTypes;  // (name, patterns)
  IFileOpenDialog* dialog = nullptr;  // the dialog being shown
};

struct FileDialogAnswer {
  bool accepted = false;
  std::vector<std::wstring> paths;  // whole file-system paths
};

class IFileDialogPresenter {
 public:
  virtual ~IFileDialogPresenter() = default;
  // Shows the request and returns the answer; the UI thread's messages keep being handled
  // meanwhile.
  virtual FileDialogAnswer Present(const FileDialogRequest& request) = 0;
  // Ends the Present that is running now as cancelled (it is called from a message handled
  // while Present runs).
  virtual void Dismiss() = 0;
};

// Installs the presenter used from now on (not owned; null: none) and returns the previous.
IFileDialogPresenter* SetFileDialogPresenter(IFileDialogPresenter* presenter);

HRESULT CreateFileOpenDialog(REFIID riid, void** object);

// Scripted answers for tests: installs itself while it lives, records every request and
// answers them in order from the queue (an empty queue cancels). onShow, when set, runs
// while the dialog is shown (it may call the dialog's Close).
class CScriptedFileDialog : public IFileDialogPresenter {
 public:
  CScriptedFileDialog();
  ~CScriptedFileDialog() override;

  void AnswerPaths(std::vector<std::wstring> paths);
  void AnswerCancel();
  std::function<void(const FileDialogRequest&)> onShow;
  // The requests seen, without their dialog pointers.
  const std::vector<FileDialogRequest>& Requests() const { return requests_; }

  FileDialogAnswer Present(const FileDialogRequest& request) override;
  void Dismiss() override { dismissed_ = true; }

 private:
  std::vector<FileDialogAnswer> answers_;
  std::vector<FileDialogRequest> requests_;
  IFileDialogPresenter* previous_ = nullptr;
  bool dismissed_ = false;
};
