/*
 * Loads the advert library and acts as the program's side of its manager. The loader opens the
 * library from the program folder, requires all four exports and ends the program when either step
 * fails. CBLLAdvertiseUI gets the manager on Open, binds the page's "adClick" to forward clicks
 * with the signed-in user's id, and turns the library's status texts into escaped adStatus scripts
 * posted to the main window. Detach clears the host first, so later status texts are dropped, and
 * then releases the library.
 */
#include "online/advertise.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/wke_webkit.h"
#include "platform/win32/message.h"
#include "platform/win32/message_box.h"

using SOUI::SWkeWebkit;

// ---- Loader

std::string CBLLAdvertiseMgrLoader::LibraryPath() {
  std::wstring dir;
  // When the program folder is unknown the path is empty, and TryLoad reports kNoLibrary without
  // calling dlopen.
  return GetExeDir(dir) ? WideToUtf8(dir) + kAdvertLibraryName : std::string();
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() { Unload(); }

CBLLAdvertiseMgrLoader::Result CBLLAdvertiseMgrLoader::TryLoad(const std::string& path) {
  // Any library already loaded is released and closed first, so a failed attempt leaves nothing
  // loaded and all four pointers null.
  Unload();
  void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return Result::kNoLibrary;
  auto find = [library](const char* name) { return dlsym(library, name); };
  void* exports[4] = {};
  const char* names[4] = {kAdvertGetExport, kAdvertGetExport2, kAdvertReleaseExport, kAdvertReleaseExport2};
  // All four exports must be found before any pointer is stored; the first missing one closes the
  // new library.
  for (int i = 0; i < 4; ++i) {
    exports[i] = find(names[i]);
    if (!exports[i]) {
      dlclose(library);
      return Result::kNoExport;
    }
  }
  library_ = library;
  getMgr = reinterpret_cast<GetBLLAdvertiseMgrFn>(exports[0]);
  getMgr2 = reinterpret_cast<GetBLLAdvertiseMgrFn>(exports[1]);
  releaseMgr = reinterpret_cast<ReleaseBLLAdvertiseMgrFn>(exports[2]);
  releaseMgr2 = reinterpret_cast<ReleaseBLLAdvertiseMgrFn>(exports[3]);
  return Result::kLoaded;
}

void CBLLAdvertiseMgrLoader::Load() {
  const Result result = TryLoad(LibraryPath());
  if (result == Result::kLoaded) return;
  const wchar_t* text = result == Result::kNoLibrary ? L"error:can't load adpanel,please reinstall"
                                                     : L"error:can't get adpanel function,,please reinstall";
  MessageBoxW(nullptr, TranslateText(text, L"text").c_str(), TranslateText(L"提示", L"text").c_str(),
              MB_OK | MB_SYSTEMMODAL);
  // A start without its advert library is an incomplete installation, not a success.
  std::_Exit(kExitAdvertLibraryMissing);
}

void CBLLAdvertiseMgrLoader::Unload() {
  if (!library_) return;
  // Only the first release export is called before the library is closed; the manager ends before
  // its code goes away.
  if (releaseMgr) releaseMgr();
  dlclose(library_);
  library_ = nullptr;
  getMgr = getMgr2 = nullptr;
  releaseMgr = releaseMgr2 = nullptr;
}

// ---- Script strings

std::wstring EscapeScriptString(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      // Each case makes the text safe inside a single-quoted script string, e.g. It's becomes
      // It\'s and a newline becomes \n.
      case L'\\': out += L"\\\\"; break;
      case L'\'': out += L"\\'"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'<': out += L"\\x3C"; break;  // no "</script>" can close the page's script
      // The Unicode line and paragraph separators are written as escapes because a script engine
      // may treat them as line ends inside a string.
      case 0x2028: out += L"\\u2028"; break;
      case 0x2029: out += L"\\u2029"; break;
      default:
        // Other control characters become two-digit hex escapes, e.g. 0x01 becomes \x01.
        if (c < 0x20) {
          out += FormatWString(L"\\x%02X", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// ---- The program's side

CBLLAdvertiseUI::~CBLLAdvertiseUI() { Detach(); }

void CBLLAdvertiseUI::Open() {
  if (!loader_.IsLoaded()) loader_.Load();
  Register();
}

void CBLLAdvertiseUI::Register() {
  // Without a loaded library getMgr is null and manager_ stays null, so OnJsAdClick ignores clicks
  // until a later Register succeeds.
  manager_ = loader_.getMgr ? loader_.getMgr() : nullptr;
  if (manager_) manager_->SetUiInterface(this);
}

void CBLLAdvertiseUI::Attach(SOUI::SWindow* view, HWND host, IBLLAdvertiseUI* bar) {
  view_ = SOUI::sobj_cast<SWkeWebkit>(view);
  bar_ = bar;
  host_ = host;
  // The "adClick" function is bound again on each Attach.
  BindJsFunctions();
}

void CBLLAdvertiseUI::LoadPage(SOUI::SWindow* view, const std::wstring& url) {
  if (view) view->SetAttribute(L"url", url.c_str());
}

void CBLLAdvertiseUI::RunScript(SOUI::SWindow* view, const std::wstring& script) {
  auto* web = SOUI::sobj_cast<SWkeWebkit>(view);
  if (web && web->GetWebView()) wkeRunJSW(web->GetWebView(), script.c_str());
}

void CBLLAdvertiseUI::Detach() {
  host_ = nullptr;
  view_ = nullptr;
  bar_ = nullptr;
  manager_ = nullptr;
  loader_.Unload();
}

bool CBLLAdvertiseUI::BindJsFunctions() {
  wkeJsBindFunction("adClick", &CBLLAdvertiseUI::OnJsAdClick, this, 1);
  return true;
}

jsValue CBLLAdvertiseUI::OnJsAdClick(jsExecState es, void* param) {
  auto* self = static_cast<CBLLAdvertiseUI*>(param);
  // Before Register or after Detach there is no manager, and the click is ignored.
  if (!self || !self->manager_) return jsUndefined();
  const std::wstring text1 = jsToTempStringW(es, jsArg(es, 0));
  const std::wstring text2 = jsToTempStringW(es, jsArg(es, 1));
  const std::wstring text3 = jsToTempStringW(es, jsArg(es, 2));
  // The manager learns who clicked before it hears of the click.
  if (self->bar_) self->manager_->SetUserId(self->bar_->QueryUserId());
  // A click whose first text is empty still updates the user id but is not forwarded.
  if (!text1.empty()) self->manager_->OnAdClick(text1, text2, text3);
  return jsUndefined();
}

void CBLLAdvertiseUI::SetAdStatus(const std::wstring& text) {
  // host_ is atomic because this may run on any of the library's threads while Attach and Detach
  // run on the UI thread.
  const HWND host = host_.load();
  if (!host) return;  // the bar has not requested its page yet
  auto script = std::make_unique<std::wstring>(L"adStatus('" + EscapeScriptString(text) + L"')");
  // Ownership passes to the receiver only when the post succeeds; otherwise the unique_ptr frees
  // the script here.
  if (::PostMessageW(host, UM_AD_STATUS, 0, reinterpret_cast<LPARAM>(script.get()))) script.release();
}
