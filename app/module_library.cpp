/*
 * Builds lazy page factories for the module libraries. On its first call a factory opens its
 * library, looks up the page entry and keeps it, then makes each page through that entry. When
 * opening fails, the user sees a box with the reason and the factory returns null. Nothing is kept
 * after a failure, so the next call tries again.
 */
#include "app/module_library.h"

#include <dlfcn.h>

#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/debug_output.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

namespace {

using ModulePageEntry = IModulePart* (*)(SDlgMain*, SOUI::SCtrlPart*);

// The entry of the library, or null after the box that says why not.
ModulePageEntry OpenModuleLibrary(const std::string& programFolder, const std::string& fileName) {
  std::wstring why;
  if (programFolder.empty()) {
    why = Utf8ToWide(fileName + ": the program folder cannot be found");
  } else {
    // The folder is prefixed as given, so it must already end in a separator.
    const std::string path = programFolder + fileName;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, kModulePageEntry) : nullptr;
    if (entry) return reinterpret_cast<ModulePageEntry>(entry);
    // dlerror names the file that failed first: the module's library, or one it needs.
    const char* error = dlerror();
    why = Utf8ToWide(error ? error : path.c_str());
  }
  OutputDebugStringW(FormatWString(L"Module library failed: %s\n", why.c_str()).c_str());
  SOUI::SDlgTipChina box(TranslateText(L"提示", L"text"), TranslateText(L"确定", L"text"), SOUI::SStringW());
  box.AddLine(TranslateText(L"初始化模块失败", L"text"));
  box.AddLine(why.c_str());
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
  return nullptr;
}

}  // namespace

ModulePageFactory ModuleLibraryFactory(std::string programFolder, std::string fileName) {
  ModulePageEntry entry = nullptr;
  // Because the lambda captures entry by value and is mutable, each copy of a factory keeps its
  // own cache.
  return [programFolder = std::move(programFolder), fileName = std::move(fileName), entry](
             SDlgMain* host, SOUI::SCtrlPart* part) mutable -> IModulePart* {
    if (!entry) entry = OpenModuleLibrary(programFolder, fileName);
    return entry ? entry(host, part) : nullptr;
  };
}
