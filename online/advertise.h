// The advert view of the main window's bottom bar. The advert library (online/adpanel_api.h)
// decides what the advert page shows and does; the program's side is:
//
//   - CBLLAdvertiseMgrLoader: loads the library from the program folder and looks up its four
//     exports; a missing library or export shows a box and ends the program (status 2, as an
//     incomplete installation does). Its destruction releases the manager and unloads the
//     library.
//   - CBLLAdvertiseUI: the program's side of the library's interface and the bottom bar's
//     advert layer (IAdvertLayer). It binds the page's script function "adClick" (the user id
//     goes to the manager first, then the click when its first text is not empty), loads the
//     advert page into the bar's web view, and carries the library's status texts into the
//     page as adStatus('<text>').
//
// Status texts may come from any thread of the library. Each becomes its script on the
// calling thread and is handed to the UI thread as a heap copy with the private message
// UM_AD_STATUS (lParam: std::wstring*, owned by the receiver) to the main window, whose bottom
// bar runs it in the advert view. No record carrying a pointer is ever accepted from
// WM_COPYDATA, which another process could send.
#pragma once

#include <atomic>
#include <string>

#include "online/adpanel_api.h"
#include "platform/web/wke.h"
#include "platform/win32/types.h"

namespace SOUI {
class SWindow;
class SWkeWebkit;
}  // namespace SOUI

// A status script for the advert view; lParam: std::wstring* from new, owned by the receiver.
inline constexpr UINT UM_AD_STATUS = 20002;
// The exit status of a start whose advert library is missing.
inline constexpr int kExitAdvertLibraryMissing = 2;

// The bottom bar's side of the advert layer.
class IBLLAdvertiseUI {
 public:
  // The signed-in user's id, asked before the layer forwards a script call "adClick".
  virtual std::wstring QueryUserId() = 0;

 protected:
  ~IBLLAdvertiseUI() = default;
};

// What the bottom bar needs of the advert layer.
class IAdvertLayer {
 public:
  virtual ~IAdvertLayer() = default;
  // Loads the advert library and registers with its manager (the bar's construction). A
  // missing library or export ends the program.
  virtual void Open() = 0;
  // The view, the main window and the bar; binds the script function "adClick".
  virtual void Attach(SOUI::SWindow* view, HWND host, IBLLAdvertiseUI* bar) = 0;
  // Starts loading the advert page in the view.
  virtual void LoadPage(SOUI::SWindow* view, const std::wstring& url) = 0;
  // Runs a script in the view's page.
  virtual void RunScript(SOUI::SWindow* view, const std::wstring& script) = 0;
  // Forgets the bar and the view and releases the library (the bar's destruction).
  virtual void Detach() = 0;
};

class CBLLAdvertiseMgrLoader {
 public:
  enum class Result { kLoaded, kNoLibrary, kNoExport };

  CBLLAdvertiseMgrLoader() = default;
  CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
  CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;
  // Releases the manager and unloads the library when it was loaded.
  virtual ~CBLLAdvertiseMgrLoader();

  // Loads the program folder's library; on failure shows the box ("error:can't load
  // adpanel,please reinstall" or "error:can't get adpanel function,,please reinstall",
  // titled "提示", through the language table) and ends the program with status 2.
  void Load();
  // Loads the library at path and looks up the four exports in order; nothing is kept on
  // failure.
  Result TryLoad(const std::string& path);
  // The releases and unloads at once (the destructor's work); loading again is possible.
  void Unload();
  bool IsLoaded() const { return library_ != nullptr; }

  // The program folder's advert library, by absolute path.
  static std::string LibraryPath();

  GetBLLAdvertiseMgrFn getMgr = nullptr;
  GetBLLAdvertiseMgrFn getMgr2 = nullptr;
  ReleaseBLLAdvertiseMgrFn releaseMgr = nullptr;
  ReleaseBLLAdvertiseMgrFn releaseMgr2 = nullptr;

 private:
  void* library_ = nullptr;
};

// The text as the content of a single-quoted script string: backslashes, quotes, line ends,
// "<" and the other characters that could end the string or the script are escaped.
std::wstring EscapeScriptString(const std::wstring& text);

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface, public IAdvertLayer {
 public:
  CBLLAdvertiseUI() = default;
  ~CBLLAdvertiseUI() override;

  // ---- IBLLAdvertiseMgrInterface
  // Dropped until the bar has attached its view; otherwise posted to the main window.
  void SetAdStatus(const std::wstring& text) override;
  bool BindJsFunctions() override;

  // ---- IAdvertLayer
  void Open() override;
  void Attach(SOUI::SWindow* view, HWND host, IBLLAdvertiseUI* bar) override;
  void LoadPage(SOUI::SWindow* view, const std::wstring& url) override;
  void RunScript(SOUI::SWindow* view, const std::wstring& script) override;
  void Detach() override;

  // Registers with the manager of an already loaded library (Open after the loader's Load).
  void Register();
  // The "adClick" function.
  static jsValue OnJsAdClick(jsExecState es, void* param);

  SOUI::SWkeWebkit* View() const { return view_; }
  IBLLAdvertiseMgr* Manager() const { return manager_; }
  CBLLAdvertiseMgrLoader& Loader() { return loader_; }

 private:
  SOUI::SWkeWebkit* view_ = nullptr;
  std::atomic<HWND> host_{nullptr};
  IBLLAdvertiseUI* bar_ = nullptr;
  IBLLAdvertiseMgr* manager_ = nullptr;
  CBLLAdvertiseMgrLoader loader_;
};
