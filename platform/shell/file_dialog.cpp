/*
 * One presenter pointer is shared process-wide in an atomic. CFileOpenDialog stores options, start
 * folder and file types; Show copies them into a request, runs the presenter's Present
 * synchronously and turns its answer, or a Close made while it ran, into the result and the paths
 * for GetResults. CScriptedFileDialog installs itself as presenter while it lives and answers each
 * Present from a queue.
 */
#include "platform/shell/file_dialog.h"

#include <atomic>

#include "platform/shell/com_object.h"
#include "platform/win32/debug_output.h"

namespace {

// Not owned; Show reads it once per call.
std::atomic<IFileDialogPresenter*> g_presenter{nullptr};

class CFileOpenDialog final : public IFileOpenDialog, public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  HRESULT Show(HWND owner) override {
    // A second Show while Present is still running is refused.
    if (showing_) return E_UNEXPECTED;
    IFileDialogPresenter* presenter = g_presenter.load();
    // Cleared before any failure, so GetResults fails after a failed or cancelled Show.
    shown_ = false;
    results_.clear();
    if (!presenter) {
      OutputDebugStringW(L"file dialog: no presenter (no display)\n");
      return E_FAIL;
    }
    FileDialogRequest request;
    request.owner = owner;
    request.options = options_;
    request.folder = folder_;
    request.fileTypes = fileTypes_;
    // Lets the presenter, or a message handled during Present, call Close on this dialog.
    request.dialog = this;
    showing_ = true;
    closed_ = false;
    presenter_ = presenter;
    AddRef();  // a script may drop the last outside reference while the dialog is shown
    FileDialogAnswer answer = presenter->Present(request);
    presenter_ = nullptr;
    showing_ = false;
    // Copied before Release, which may destroy this object when it held the last reference.
    const bool closed = closed_;
    const HRESULT closeCode = closeCode_;
    Release();
    // A Close made during Present wins over the presenter's answer, even an accepted one.
    if (closed) return closeCode;
    if (!answer.accepted) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    // Without FOS_ALLOWMULTISELECT only the first chosen path is kept.
    if (!(options_ & FOS_ALLOWMULTISELECT) && answer.paths.size() > 1) answer.paths.resize(1);
    results_ = std::move(answer.paths);
    shown_ = true;
    return S_OK;
  }

  HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override {
    // A count of zero with null types is allowed and just clears the list.
    if (count && !types) return E_INVALIDARG;
    fileTypes_.clear();
    for (UINT i = 0; i < count; ++i)
      fileTypes_.emplace_back(types[i].pszName ? types[i].pszName : L"", types[i].pszSpec ? types[i].pszSpec : L"");
    return S_OK;
  }

  HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override {
    options_ = options;
    return S_OK;
  }

  HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
    if (!options) return E_POINTER;
    *options = options_;
    return S_OK;
  }

  HRESULT SetFolder(IShellItem* folder) override {
    if (!folder) return E_INVALIDARG;
    LPWSTR path = nullptr;
    const HRESULT hr = folder->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr)) return hr;
    folder_ = path;
    // folder_ holds its own copy, so the string from GetDisplayName is freed at once.
    CoTaskMemFree(path);
    return S_OK;
  }

  HRESULT Close(HRESULT hr) override {
    // Only a running Show can be closed.
    if (!showing_) return E_UNEXPECTED;
    closed_ = true;
    closeCode_ = hr;
    // Dismiss makes the running Present return; Show then returns closeCode_ instead of the
    // answer.
    if (presenter_) presenter_->Dismiss();
    return S_OK;
  }

  HRESULT GetResults(IShellItemArray** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (!shown_) return E_UNEXPECTED;
    // Each call builds a new array from the stored paths.
    return CreateShellItemArrayFromPaths(results_, items);
  }

 protected:
  void* GetInterface(REFIID riid) override {
    if (IsEqualIID(riid, IID_IFileOpenDialog) || IsEqualIID(riid, IID_IFileDialog) || IsEqualIID(riid, IID_IModalWindow))
      return static_cast<IFileOpenDialog*>(this);
    return nullptr;
  }

 private:
  FILEOPENDIALOGOPTIONS options_ = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
  std::wstring folder_;
  std::vector<std::pair<std::wstring, std::wstring>> fileTypes_;
  std::vector<std::wstring> results_;
  IFileDialogPresenter* presenter_ = nullptr;
  bool showing_ = false;
  bool shown_ = false;
  bool closed_ = false;
  HRESULT closeCode_ = S_OK;
};

}  // namespace

IFileDialogPresenter* SetFileDialogPresenter(IFileDialogPresenter* presenter) { return g_presenter.exchange(presenter); }

HRESULT CreateFileOpenDialog(REFIID riid, void** object) {
  return CreateComInstance<CFileOpenDialog>(nullptr, riid, object);
}

// Keeps the presenter it replaced; destructors that run in reverse order of construction restore
// each one in turn.
CScriptedFileDialog::CScriptedFileDialog() { previous_ = SetFileDialogPresenter(this); }

CScriptedFileDialog::~CScriptedFileDialog() { SetFileDialogPresenter(previous_); }

void CScriptedFileDialog::AnswerPaths(std::vector<std::wstring> paths) {
  answers_.push_back(FileDialogAnswer{true, std::move(paths)});
}

void CScriptedFileDialog::AnswerCancel() { answers_.push_back(FileDialogAnswer{}); }

FileDialogAnswer CScriptedFileDialog::Present(const FileDialogRequest& request) {
  // Reset for each Present, so a Dismiss from an earlier show cannot cancel this one.
  dismissed_ = false;
  FileDialogRequest seen = request;
  // The recorded copy drops the dialog pointer so it is not kept past the dialog's life.
  seen.dialog = nullptr;
  requests_.push_back(seen);
  // Runs before the answer is chosen; if it calls the dialog's Close, Dismiss sets dismissed_.
  if (onShow) onShow(request);
  FileDialogAnswer answer;
  // The queued answer is taken even when the show was dismissed, so later answers stay in step
  // with later shows; an empty queue leaves the default, unaccepted answer.
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.erase(answers_.begin());
  }
  if (dismissed_) return FileDialogAnswer{};
  return answer;
}
